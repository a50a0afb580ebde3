// tqpak's extract mode: reads the directory into the table and recreates
// every member from the frame at its own offset.
#include <string>
#include <vector>

#include "format/archive_reader.h"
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

// The directory into the table, entry by entry up to and including its
// terminator, which alone decides the number of members, and then the layout
// by the rule every reader shares: the framed layout only. A directory the
// table cannot hold or that is not there whole, a failed build's
// placeholder, a plain archive (whose data would be read as lengths) and
// frames that run past the end are refused before any file is created. An
// empty archive goes on to the empty name, which cannot be created.
MemberCount readArchive(host::Console& console, host::File& archive) {
  MemberCount result;
  const auto archiveSize = archive.size();
  bool readFailed = false;
  const format::ArchiveReading reading = format::readArchive(
      [&](std::uint64_t at, format::Bytes into) {
        const auto got = archive.readAt(at, into);
        readFailed = readFailed || !got.ok();
        return got.value;
      },
      archiveSize.ok() ? archiveSize.value : 0, format::kFramedReader, [](std::size_t) { return table().bytes(); });
  switch (reading.directory.fault) {
    case format::DirectoryFault::none:
      break;
    case format::DirectoryFault::tooManyEntries:
      result.status = fail(console, "Too many files\n", kRefused);
      return result;
    case format::DirectoryFault::nameWithoutEnd:
      result.status = fail(console, "Name without end in directory\n", kRefused);
      return result;
    case format::DirectoryFault::noEnd:
      result.status = fail(console, "Directory has no end\n", kRefused);
      return result;
    case format::DirectoryFault::noSizeWord:
    case format::DirectoryFault::sizeWordTooSmall:  // not a fault when the count comes from the entries
    case format::DirectoryFault::cutShort:
    case format::DirectoryFault::unnamedMember:
      result.status = fail(console, "Couldn't read directory\n", kRefused);
      return result;
  }
  if (!archiveSize.ok()) {
    result.status = fail(console, "Couldn't read directory\n", kRefused);
    return result;
  }
  if (readFailed) {
    result.status = giveUp(console, archive, archive);
    return result;
  }
  result.count = reading.directory.members;
  const std::string named = text::shown(reading.directory.image.name(reading.layout.member).value_or(""), text::kDos);
  switch (reading.layout.layout) {
    case format::ArchiveLayout::empty:
    case format::ArchiveLayout::framed:
      return result;
    case format::ArchiveLayout::insideDirectory:
      result.status = fail(console, "Damaged directory: " + named + " points inside it\n", kRefused);
      return result;
    case format::ArchiveLayout::framedCut:
    case format::ArchiveLayout::damaged:
      result.status = fail(console, "Damaged frame: " + named + "\n", kRefused);
      return result;
    case format::ArchiveLayout::plain:
      break;
  }
  result.status = fail(console, "Archive in the plain layout: unpack it with tqsplit\n", kRefused);
  return result;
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
    if (format::judgeName(name, format::NameJudge::tqpak, host::kDeviceNamesReserved) != format::NameRefusal::none) {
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
  const auto length = format::frameLengthAt(
      [&](std::uint64_t at, format::Bytes into) { return archive.readAt(at, into).value; }, frameStart);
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
  const MemberCount members = readArchive(console, archive);
  if (members.status != kDone) {
    return members.status;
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
