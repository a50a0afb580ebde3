// tqpak's build mode: reads member names from the list file and writes the
// archive in the framed layout, every member as its 4-byte length and data.
#include <array>
#include <string>

#include "format/blueprint.h"
#include "format/layout.h"
#include "format/member_name.h"
#include "host/file.h"
#include "host/paths.h"
#include "host/held_files.h"
#include "host/names.h"
#include "text/shown.h"
#include "tqpak/modes.h"
#include "tqpak/run.h"

namespace tq::tqpak {
namespace {

constexpr std::size_t kMaxShownName = 1023;  // of a name too long, kept for its message

// A name byte is 0x21 to 0x7F; every other byte separates names.
bool isNameByte(int c) { return c >= 0x21 && c <= 0x7F; }

struct NameCount {
  std::uint32_t count = 0;
  int status = kDone;
};

// Slot k of the table receives the k-th name of the list. Every name is
// checked here, so a list that cannot be stored leaves any existing file of
// the archive's name alone. No byte below 0x21 enters a name, so a name holds
// no control character.
NameCount readNames(PakRun& run, format::DirectoryImage& table, host::File& list, const std::string& listName) {
  host::HandleInput bytes(list.handle());
  NameCount result;
  int c = bytes.get();
  for (;;) {
    while (c != host::kEndOfInput && !isNameByte(c)) {
      c = bytes.get();
    }
    if (c == host::kEndOfInput) {
      break;
    }
    if (result.count == format::kMaxFramedMembers) {
      result.status = run.fail("Too many files\n", kRefused);
      return result;
    }
    std::string name;
    bool cut = false;
    for (; isNameByte(c); c = bytes.get()) {
      if (name.size() < kMaxShownName) {
        name.push_back(static_cast<char>(c));
      } else {
        cut = true;
      }
    }
    // A cut name would be stored as, and unpack into, another file.
    if (!table.setName(result.count, name)) {
      result.status = run.fail("Name longer than " + std::to_string(format::kMaxNameLength) + " characters: " + name +
                                   (cut ? "..." : "") + "\n",
                               kRefused);
      return result;
    }
    ++result.count;
  }
  // A list that fails part way would build an archive without its last names.
  if (bytes.error() != 0) {
    result.status = run.fail("Couldn't read " + text::shown(listName, text::kDos) + "\n", kCannotRead);
  }
  return result;
}

// Creating an archive that is the list (under any name) would destroy it.
int refuseTheList(PakRun& run, const std::string& archiveName, const host::Result<host::FileIdentity>& list) {
  if (list.ok() && host::namesFile(archiveName, list.value)) {
    return run.fail("Would overwrite the list: " + text::shown(archiveName, text::kDos) + "\n", kCannotCreate);
  }
  return kDone;
}

format::BlueprintLimits limitsOf(const TqpakLimits& limits) { return {limits.maxFrameStart, limits.maxMemberSize}; }

// A frame that would start past what its offset holds, or a member whose
// length would read back as negative.
int placementFailure(PakRun& run, format::PlacementFault fault, const std::string& shownName) {
  switch (fault) {
    case format::PlacementFault::none:
      break;
    case format::PlacementFault::pastEnd:
      return run.fail("Archive too big to hold " + shownName + "\n", kRefused);
    case format::PlacementFault::tooBig:
      return run.fail("File too big: " + shownName + "\n", kRefused);
  }
  return kDone;
}

// Every name against the disk, in list order, before the archive is created:
// a member that is the archive, that cannot be found or read, or that would
// not fit its frame would otherwise be found only after the archive was
// truncated. Only regular files are stored, and each is opened and held for
// its copy; anything else is only looked at.
int checkMembers(PakRun& run, const format::DirectoryImage& table, std::uint32_t count, const std::string& archiveName,
                 const TqpakLimits& limits, host::HeldFiles& members) {
  const auto archive = host::examine(archiveName, host::Follow::links);
  format::Blueprint blueprint(count, format::NewLayout::framed, limitsOf(limits));
  for (std::uint32_t slot = 0; slot < count; ++slot) {
    const std::string name(table.name(slot).value_or(""));
    const std::string path = host::hostPath(name);
    const auto member = host::examine(path, host::Follow::links);
    if (format::sameMemberPath(name, archiveName) ||
        (archive.ok() && member.ok() && host::sameFile(member.value, archive.value))) {
      return run.fail("Would overwrite a member: " + text::shown(name, text::kDos) + "\n", kCannotCreate);
    }
    if (!member.ok() || member.value.kind != host::PathKind::regular || !members.open(slot, path).ok()) {
      return run.fail("Couldn't find " + text::shown(name, text::kDos), kCannotRead);
    }
    const int placed = placementFailure(run, blueprint.place(member.value.size), text::shown(name, text::kDos));
    if (placed != kDone) {
      return placed;
    }
  }
  return kDone;
}

// The size word and the table's first D bytes: the placeholder now, names
// filled in and all offsets 0; the same bytes become the directory at the end.
bool writePlaceholder(host::File& archive, format::ConstBytes image) {
  std::array<std::uint8_t, format::kSizeWordBytes> sizeWord{};
  format::writeU16(sizeWord, 0, static_cast<std::uint16_t>(image.size()));
  return archive.writeAll(sizeWord).ok() && archive.writeAll(image).ok();
}

// One slot: the member's frame where the blueprint places it.
int storeMember(PakRun& run, format::DirectoryImage& table, host::HeldFiles& members, host::File& archive,
                std::uint32_t slot, format::Blueprint& blueprint) {
  const std::string name(table.name(slot).value_or(""));

  // Only a regular file: the size of anything else says nothing of what a
  // read of it would give. One look serves the checks below and the copy.
  host::SourceFacts facts;
  auto member = members.take(slot, host::hostPath(name), run.copier(), facts);
  if (!member.ok() || !facts.regular) {
    return run.fail("Couldn't find " + name, kCannotRead);
  }

  run.say(name + "\n");
  // The length is fixed before the copy, so a member that grows meanwhile
  // (the archive itself, say) is still copied a bounded number of bytes.
  const std::uint64_t size = facts.size;
  const int placed = placementFailure(run, blueprint.place(size), name);
  if (placed != kDone) {
    return placed;
  }
  table.setOffset(slot, static_cast<std::uint32_t>(blueprint.offsets().back()));
  // The length goes out in one write with the member's first bytes.
  std::array<std::uint8_t, format::kFrameLengthSize> frameLength{};
  format::writeU32(frameLength, 0, static_cast<std::uint32_t>(size));
  const int copied = run.copy({member.value, facts}, 0, archive, static_cast<std::int32_t>(size), frameLength);
  if (copied != kDone) {
    return copied;
  }
  (void)member.value.close();  // opened for reading only: nothing to lose
  return kDone;
}

// The members in list order; the first slot is always taken, even when the
// list held no name, whose empty name then cannot be found.
int storeMembers(PakRun& run, format::DirectoryImage& table, host::HeldFiles& members, host::File& archive,
                 std::uint32_t count, const TqpakLimits& limits) {
  run.say("Reading:\n");
  format::Blueprint blueprint(count, format::NewLayout::framed, limitsOf(limits));
  for (std::uint32_t slot = 0;; ++slot) {
    const int status = storeMember(run, table, members, archive, slot, blueprint);
    if (status != kDone) {
      return status;
    }
    if (!table.hasName(slot + 1)) {
      return kDone;
    }
  }
}

// The finished directory over the placeholder, terminator included; the
// close decides too, as it may report a write that failed late.
bool writeDirectory(host::File& archive, format::ConstBytes image) {
  return archive.seek(format::kSizeWordBytes, host::Whence::start).ok() && archive.writeAll(image).ok() &&
         archive.close().ok();
}

}  // namespace

// From the placeholder on, every failed write takes the give-up path, so a
// full disk never passes for a finished archive.
int buildArchive(PakRun& run, host::File& list, const std::string& listName, const std::string& archiveName,
                 const TqpakLimits& limits) {
  format::DirectoryImage table = run.table();
  const NameCount names = readNames(run, table, list, listName);
  const auto listIdentity = list.identity();
  (void)list.close();  // opened for reading only: nothing to lose
  if (names.status != kDone) {
    return names.status;
  }
  if (const int refused = refuseTheList(run, archiveName, listIdentity); refused != kDone) {
    return refused;
  }
  host::HeldFiles members(names.count, host::HeldKinds::regularOnly);
  if (const int checked = checkMembers(run, table, names.count, archiveName, limits, members); checked != kDone) {
    return checked;
  }

  auto archive = host::File::create(archiveName);
  if (!archive.ok()) {
    return run.fail("Couldn't open " + text::shown(archiveName, text::kDos), kCannotCreate);
  }
  const format::ConstBytes image = table.bytes().first(format::directorySize(names.count));
  if (!writePlaceholder(archive.value, image)) {
    return run.giveUp(list, archive.value);
  }
  if (const int stored = storeMembers(run, table, members, archive.value, names.count, limits); stored != kDone) {
    return stored;
  }
  if (!writeDirectory(archive.value, image)) {
    return run.giveUp(list, archive.value);
  }
  return kDone;
}

}  // namespace tq::tqpak
