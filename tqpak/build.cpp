// tqpak's build mode: reads member names from the list file and writes the
// archive in the framed layout, every member as its 4-byte length and data.
#include <array>
#include <string>

#include "format/blueprint.h"
#include "format/layout.h"
#include "format/member_name.h"
#include "host/console.h"
#include "host/file.h"
#include "host/names.h"
#include "text/shown.h"
#include "tqpak/modes.h"
#include "tqpak/raw_io.h"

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
NameCount readNames(host::Console& console, host::File& list, const std::string& listName) {
  format::DirectoryImage directory = table();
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
      result.status = fail(console, "Too many files\n", kRefused);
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
    if (!directory.setName(result.count, name)) {
      result.status = fail(console, "Name longer than " + std::to_string(format::kMaxNameLength) + " characters: " + name + (cut ? "..." : "") + "\n", kRefused);
      return result;
    }
    ++result.count;
  }
  // A list that fails part way would build an archive without its last names.
  if (bytes.error() != 0) {
    result.status = fail(console, "Couldn't read " + text::shown(listName, text::kDos) + "\n", kCannotRead);
  }
  return result;
}

format::BlueprintLimits limitsOf(const TqpakLimits& limits) { return {limits.maxFrameStart, limits.maxMemberSize}; }

// A frame that would start past what its offset holds, or a member whose
// length would read back as negative.
int placementFailure(host::Console& console, format::PlacementFault fault, const std::string& shownName) {
  switch (fault) {
    case format::PlacementFault::none:
      break;
    case format::PlacementFault::pastEnd:
      return fail(console, "Archive too big to hold " + shownName + "\n", kRefused);
    case format::PlacementFault::tooBig:
      return fail(console, "File too big: " + shownName + "\n", kRefused);
  }
  return kDone;
}

// Every name against the disk, in list order, before the archive is created:
// a member that is the archive, that cannot be found or read, or that would
// not fit its frame would otherwise be found only after the archive was
// truncated. Only regular files are stored, and each is opened and closed
// again; anything else is only looked at.
int checkMembers(host::Console& console, std::uint32_t count, const std::string& archiveName,
                 const TqpakLimits& limits) {
  const format::DirectoryImage directory = table();
  const auto archive = host::lookUp(archiveName);
  format::Blueprint blueprint(count, format::NewLayout::framed, limitsOf(limits));
  for (std::uint32_t slot = 0; slot < count; ++slot) {
    const std::string name(directory.name(slot).value_or(""));
    const std::string path = host::hostPath(name);
    const auto member = host::lookUp(path);
    if (format::sameMemberPath(name, archiveName) ||
        (archive.ok() && member.ok() && host::sameFile(member.value, archive.value))) {
      return fail(console, "Would overwrite a member: " + text::shown(name, text::kDos) + "\n", kCannotCreate);
    }
    if (!member.ok() || !member.value.regular || !host::opensForReading(path).ok()) {
      return fail(console, "Couldn't find " + text::shown(name, text::kDos), kCannotRead);
    }
    const int placed = placementFailure(console, blueprint.place(member.value.size), text::shown(name, text::kDos));
    if (placed != kDone) {
      return placed;
    }
  }
  return kDone;
}

// One slot: the member's frame where the blueprint places it.
int storeMember(host::Console& console, host::Copier& copier, host::File& archive, std::size_t slot,
                format::Blueprint& blueprint) {
  format::DirectoryImage directory = table();
  const std::string name(directory.name(slot).value_or(""));

  // Only a regular file: the size of anything else says nothing of what a
  // read of it would give. One look serves the checks below and the copy.
  host::SourceFacts facts;
  auto member = copier.openSource(host::hostPath(name), facts);
  if (!member.ok() || !facts.regular) {
    return fail(console, "Couldn't find " + name, kCannotRead);
  }

  say(console.out, name + "\n");
  // The length is fixed before the copy, so a member that grows meanwhile
  // (the archive itself, say) is still copied a bounded number of bytes.
  const std::uint64_t size = facts.size;
  const int placed = placementFailure(console, blueprint.place(size), name);
  if (placed != kDone) {
    return placed;
  }
  directory.setOffset(slot, static_cast<std::uint32_t>(blueprint.offsets().back()));
  // The length goes out in one write with the member's first bytes.
  std::array<std::uint8_t, format::kFrameLengthSize> frameLength{};
  format::writeU32(frameLength, 0, static_cast<std::uint32_t>(size));
  const int copied =
      copy(console, copier, member.value, 0, archive, static_cast<std::int32_t>(size), frameLength);
  if (copied != kDone) {
    return copied;
  }

  (void)member.value.close();  // opened for reading only: nothing to lose
  return kDone;
}

}  // namespace

int buildArchive(host::Console& console, host::File& list, const std::string& listName,
                 const std::string& archiveName, const TqpakLimits& limits) {
  // The names; the list is done with then.
  const NameCount names = readNames(console, list, listName);
  const auto listIdentity = list.identity();
  (void)list.close();  // opened for reading only: nothing to lose
  if (names.status != kDone) {
    return names.status;
  }
  const format::DirectoryImage directory = table();

  // Creating an archive that is the list (under any name) would destroy it.
  if (listIdentity.ok() && host::namesFile(archiveName, listIdentity.value)) {
    return fail(console, "Would overwrite the list: " + text::shown(archiveName, text::kDos) + "\n", kCannotCreate);
  }

  const int checked = checkMembers(console, names.count, archiveName, limits);
  if (checked != kDone) {
    return checked;
  }

  auto archive = host::File::create(archiveName);
  if (!archive.ok()) {
    return fail(console, "Couldn't open " + text::shown(archiveName, text::kDos), kCannotCreate);
  }

  // The size word, then the placeholder: names filled in, all offsets 0.
  // From here on every failed write takes the give-up path, so a full disk
  // never passes for a finished archive.
  const std::uint32_t directoryBytes = format::directorySize(names.count);
  // The table's first D bytes: the placeholder now, the directory at the end.
  const format::ConstBytes image = directory.bytes().first(directoryBytes);
  if (!writeU16(archive.value, static_cast<std::uint16_t>(directoryBytes)) ||
      !writeBytes(archive.value, image)) {
    return giveUp(console, list, archive.value);
  }

  // The members in list order; the first slot is always taken, even
  // when the list held no name.
  say(console.out, "Reading:\n");
  format::Blueprint blueprint(names.count, format::NewLayout::framed, limitsOf(limits));
  host::Copier copier;
  for (std::size_t slot = 0;; ++slot) {
    const int status = storeMember(console, copier, archive.value, slot, blueprint);
    if (status != kDone) {
      return status;
    }
    if (!directory.hasName(slot + 1)) {
      break;
    }
  }

  // The finished directory over the placeholder, terminator included.
  if (!archive.value.seek(format::kSizeWordBytes, host::Whence::start).ok() ||
      !writeBytes(archive.value, image)) {
    return giveUp(console, list, archive.value);
  }

  // The close decides too: it may report a write that failed late.
  if (!archive.value.close().ok()) {
    return giveUp(console, list, archive.value);
  }
  return kDone;
}

}  // namespace tq::tqpak
