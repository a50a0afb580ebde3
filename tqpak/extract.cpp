// tqpak's extract mode: reads the directory into the table and recreates
// every member from the frame at its own offset.
#include <string>
#include <vector>

#include "format/archive_layout.h"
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

struct MemberCount {
  std::size_t count = 0;
  int status = kDone;
};

// The directory into the table, slot by slot up to and including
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

// The framed layout only, by the rule every reader shares: a failed build's
// placeholder, a plain archive (whose data would be read as lengths) and
// frames that run past the end are refused before any file is created. An
// empty archive goes on to the empty name, which cannot be created.
int refuseOtherLayouts(host::Console& console, host::File& archive, std::size_t count) {
  const format::DirectoryImage directory = table();
  const auto archiveSize = archive.size();
  if (!archiveSize.ok()) {
    return fail(console, "Couldn't read directory\n", kRefused);
  }
  bool readFailed = false;
  const format::LayoutVerdict verdict = format::classifyLayout(
      directory, static_cast<std::uint32_t>(count), format::directorySize(static_cast<std::uint32_t>(count)),
      archiveSize.value, [&](std::uint64_t at, format::Bytes into) {
        const auto got = archive.readAt(at, into);
        readFailed = readFailed || !got.ok();
        return got.value;
      });
  if (readFailed) {
    return giveUp(console, archive, archive);
  }
  const std::string named = text::shown(directory.name(verdict.member).value_or(""), text::kDos);
  switch (verdict.layout) {
    case format::ArchiveLayout::empty:
    case format::ArchiveLayout::framed:
      return kDone;
    case format::ArchiveLayout::insideDirectory:
      return fail(console, "Damaged directory: " + named + " points inside it\n", kRefused);
    case format::ArchiveLayout::framedCut:
    case format::ArchiveLayout::damaged:
      return fail(console, "Damaged frame: " + named + "\n", kRefused);
    case format::ArchiveLayout::plain:
      break;
  }
  return fail(console, "Archive in the plain layout: unpack it with tqsplit\n", kRefused);
}

// Every name is checked before the first file is created, so a refused
// archive leaves the folder as it was. A stored name must stay inside the
// folder, must hold no control character (DOS never allowed one, and it
// would reach the terminal), and must not be the archive: creating it would
// cut the archive short while its members are still to be read.
int checkNames(host::Console& console, host::File& archive, std::size_t count) {
  const format::DirectoryImage directory = table();
  const auto archiveIdentity = archive.identity();
  for (std::size_t slot = 0; slot < count; ++slot) {
    const std::string name(directory.name(slot).value_or(""));
    if (format::checkMemberName(name, host::kDeviceNamesReserved) != format::NameProblem::none ||
        format::holdsControlByte(name)) {
      return fail(console, "Unsafe name: " + text::shown(name, text::kDos) + "\n", kCannotCreate);
    }
    if (archiveIdentity.ok() && host::namesFile(host::hostPath(name), archiveIdentity.value)) {
      return fail(console, "Would overwrite the archive: " + text::shown(name, text::kDos) + "\n", kCannotCreate);
    }
  }
  return kDone;
}

// One slot. A name stored twice rewrites the file this run created, even if
// the umask made it read-only.
int unpackMember(host::Console& console, host::Copier& copier, host::File& archive, std::size_t slot,
                 std::vector<host::FileIdentity>& created) {
  const format::DirectoryImage directory = table();
  const std::string name(directory.name(slot).value_or(""));

  auto member = host::File::create(host::hostPath(name), created);
  if (!member.ok()) {
    return fail(console, "Couldn't open " + text::shown(name, text::kDos), kCannotCreate);
  }
  if (const auto identity = member.value.identity(); identity.ok()) {
    created.push_back(identity.value);
  }
  say(console.out, text::shown(name, text::kDos) + "\n");

  // The frame at the member's own offset. A length that is not there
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

  // The close decides too: it may report a write that failed late.
  if (!member.value.close().ok()) {
    return giveUp(console, archive, member.value);
  }
  return kDone;
}

}  // namespace

int extractArchive(host::Console& console, host::File& archive) {
  const MemberCount members = readDirectory(console, archive);
  if (members.status != kDone) {
    return members.status;
  }
  const int layout = refuseOtherLayouts(console, archive, members.count);
  if (layout != kDone) {
    return layout;
  }
  const int checked = checkNames(console, archive, members.count);
  if (checked != kDone) {
    return checked;
  }

  // The members in directory order. The first slot is always taken: an
  // archive without members ends at its empty name, which cannot be created.
  const format::DirectoryImage directory = table();
  std::vector<host::FileIdentity> created;
  host::Copier copier;
  (void)copier.hold(archive);  // one look at the archive for all its members
  for (std::size_t slot = 0;; ++slot) {
    const int status = unpackMember(console, copier, archive, slot, created);
    if (status != kDone) {
      return status;
    }
    if (!directory.hasName(slot + 1)) {
      break;
    }
  }

  return kDone;
}

}  // namespace tq::tqpak
