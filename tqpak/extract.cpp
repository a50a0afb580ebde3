// tqpak's extract mode: reads the directory into the table and recreates
// every member from the frame at its own offset.
#include <string>

#include "format/layout.h"
#include "format/member_name.h"
#include "host/console.h"
#include "host/file.h"
#include "tqpak/modes.h"
#include "tqpak/raw_io.h"

namespace tq::tqpak {
namespace {

struct MemberCount {
  std::size_t count = 0;
  int status = kDone;
};

// Steps 1-2: the directory into the table, slot by slot up to and including
// its terminator, which alone decides the number of members. A directory the
// table cannot hold, or that is not there whole, stops the run before any
// file is created.
MemberCount readDirectory(host::Console& console, host::File& archive) {
  MemberCount result;
  const auto directoryBytes = readU16(archive);
  if (!directoryBytes) {
    result.status = fail(console, "Couldn't read directory\n", kRefused);
    return result;
  }
  if (*directoryBytes / format::kEntrySize > kTableEntries) {
    result.status = fail(console, "Too many files\n", kRefused);
    return result;
  }
  format::DirectoryImage directory = table();
  for (std::size_t slot = 0; slot < kTableEntries; ++slot) {
    if (!readWhole(archive, directory.entry(slot))) {
      result.status = fail(console, "Couldn't read directory\n", kRefused);
      return result;
    }
    if (!directory.name(slot)) {
      result.status = fail(console, "Name without end in directory\n", kRefused);
      return result;
    }
    if (!directory.hasName(slot)) {
      result.count = slot;
      return result;
    }
  }
  result.status = fail(console, "Directory has no end\n", kRefused);
  return result;
}

// Every name is checked before the first file is created, so a refused
// archive leaves the folder as it was. A stored name must stay inside the
// folder, and must not be the archive: creating it would cut the archive
// short while its members are still to be read.
int checkNames(host::Console& console, host::File& archive, std::size_t count) {
  const format::DirectoryImage directory = table();
  const auto archiveIdentity = archive.identity();
  for (std::size_t slot = 0; slot < count; ++slot) {
    const std::string name(directory.name(slot).value_or(""));
    if (format::checkMemberName(name, host::kDeviceNamesReserved) != format::NameProblem::none) {
      return fail(console, "Unsafe name: " + name + "\n", kCannotCreate);
    }
    if (archiveIdentity.ok() && host::namesFile(name, archiveIdentity.value)) {
      return fail(console, "Would overwrite the archive: " + name + "\n", kCannotCreate);
    }
  }
  return kDone;
}

// Step 3 for one slot.
int unpackMember(host::Console& console, host::Copier& copier, host::File& archive, std::size_t slot) {
  const format::DirectoryImage directory = table();
  const std::string name(directory.name(slot).value_or(""));

  // 3.1-3.2.
  auto member = host::File::create(name);
  if (!member.ok()) {
    return fail(console, "Couldn't open " + name, kCannotCreate);
  }
  say(console.out, name + "\n");

  // 3.3-3.4. The frame at the member's own offset. A length that is not there
  // whole is never made up from bytes that were not read.
  const std::uint64_t frameStart = directory.offset(slot);
  const auto length = readU32At(archive, frameStart);
  if (!length) {
    return giveUp(console, archive, member.value);
  }
  // A length with its top bit set is a negative count: an empty member.
  const int copied = copy(console, copier, archive, frameStart + format::kFrameLengthSize, member.value,
                          static_cast<std::int32_t>(*length));
  if (copied != kDone) {
    return copied;
  }

  // 3.5. The close decides too: it may report a write that failed late.
  if (!member.value.close().ok()) {
    return giveUp(console, archive, member.value);
  }
  return kDone;
}

}  // namespace

int extractArchive(host::Console& console, host::File& archive) {
  // 1-2. The directory.
  const MemberCount members = readDirectory(console, archive);
  if (members.status != kDone) {
    return members.status;
  }
  const int checked = checkNames(console, archive, members.count);
  if (checked != kDone) {
    return checked;
  }

  // 3. The members in directory order. The first slot is always taken: an
  // archive without members ends at its empty name, which cannot be created.
  const format::DirectoryImage directory = table();
  host::Copier copier;
  for (std::size_t slot = 0;; ++slot) {
    const int status = unpackMember(console, copier, archive, slot);
    if (status != kDone) {
      return status;
    }
    if (!directory.hasName(slot + 1)) {
      break;
    }
  }

  // 4.
  return kDone;
}

}  // namespace tq::tqpak
