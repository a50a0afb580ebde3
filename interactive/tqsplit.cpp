// tqsplit: asks for a TQ file in the plain layout and a list file, writes the
// member names into the list and unpacks every member into a file of its name.
#include "interactive/tqsplit.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/archive_reader.h"
#include "format/directory.h"
#include "format/layout.h"
#include "format/member_name.h"
#include "host/about.h"
#include "host/copy.h"
#include "host/file.h"
#include "host/names.h"
#include "host/words.h"
#include "text/shown.h"

namespace tq::interactive {
namespace {

constexpr int kFailure = 255;
constexpr std::size_t kMaxAnswer = 99;  // the answer buffers hold 100 characters

int fail(host::Console& console, const std::string& message) {
  (void)host::writeText(console.out, message);
  return kFailure;
}

int damaged(host::Console& console, const std::string& archiveName) {
  return fail(console, "TQ file " + text::shown(archiveName, text::kDos) + " is damaged\n");
}

int readFailed(host::Console& console, const std::string& archiveName) {
  return fail(console, "couldn't read TQ file " + text::shown(archiveName, text::kDos) + "\n");
}

// The size word, the directory and the layout, read and judged before the
// list is created, so that a damaged archive leaves every file as it was.
// The plain layout only: a framed archive read as plain would unpack every
// member with its length glued to its front, and an archive no packer wrote
// would be cut by whatever its offsets say.
struct Reading {
  std::vector<std::uint8_t> image;  // the size word's D bytes, as stored
  format::ArchiveReading archive;
  std::uint64_t archiveSize = 0;
  int status = 0;  // kFailure once a message has been written
};

int refuseOtherLayouts(host::Console& console, const format::LayoutVerdict& verdict, const std::string& archiveName) {
  switch (verdict.layout) {
    case format::ArchiveLayout::empty:
    case format::ArchiveLayout::plain:
      return 0;
    case format::ArchiveLayout::framed:
      // Frames with gaps or out of order are no more tqpak's than plain.
      if (!verdict.chained) {
        break;
      }
      [[fallthrough]];
    case format::ArchiveLayout::framedCut:
      return fail(console, "TQ file " + text::shown(archiveName, text::kDos) + " is in the framed layout: unpack it with tqpak\n");
    case format::ArchiveLayout::insideDirectory:
    case format::ArchiveLayout::damaged:
      break;
  }
  return damaged(console, archiveName);
}

// The members as the directory describes them; the archive's size stands in
// for the terminator's offset, so member k runs from start(k) to start(k + 1).
struct Members {
  const format::DirectoryReading& directory;
  std::uint64_t archiveSize;

  std::uint32_t count() const { return directory.members; }
  std::uint64_t start(std::uint32_t k) const { return k < count() ? directory.image.offset(k) : archiveSize; }
  std::string name(std::uint32_t k) const { return std::string(directory.image.name(k).value_or("")); }
};

Reading readArchive(host::Console& console, host::File& archive, const std::string& archiveName) {
  Reading result;
  const auto archiveSize = archive.size();
  if (!archiveSize.ok()) {
    result.status = readFailed(console, archiveName);
    return result;
  }
  result.archiveSize = archiveSize.value;
  int readError = 0;
  result.archive = format::readArchive(
      [&](std::uint64_t at, format::Bytes into) {
        const auto got = archive.readAt(at, into);
        readError = got.ok() ? readError : got.error;
        return got.value;
      },
      result.archiveSize, format::kPlainReader, [&](std::size_t bytes) {
        result.image.resize(bytes);
        return format::Bytes(result.image);
      });
  if (readError != 0) {
    result.status = readFailed(console, archiveName);
  } else if (result.archive.directory.fault != format::DirectoryFault::none) {
    result.status = damaged(console, archiveName);
  } else {
    result.status = refuseOtherLayouts(console, result.archive.layout, archiveName);
  }
  return result;
}

// Whether the path reaches this open file (under any name, by identity).
bool reaches(const std::string& path, const host::Result<host::FileIdentity>& identity) {
  return identity.ok() && host::namesFile(path, identity.value);
}

// Why a stored name must not be unpacked; empty when it may.
std::string_view unsafeReason(const std::string& name) {
  const format::NameRefusal refusal = format::judgeName(name, format::NameJudge::tqsplit, host::kDeviceNamesReserved);
  switch (refusal) {
    case format::NameRefusal::none:
    case format::NameRefusal::empty:  // refused as damage before this
      return {};
    case format::NameRefusal::blank:
      // tqmake reads the list as words, and a Ctrl-Z ends it: such a name would
      // come back from the list as other names, files the archive never held.
      return "it would not read back from the list";
    default:
      return format::refusalReason(refusal);
  }
}

constexpr host::About kAbout{
    "tqsplit", "Usage: tqsplit\n",
    "Asks for a TQ file in the plain layout and a list file, writes the names into the list and unpacks the "
    "members.\n"};

}  // namespace

int runTqsplit(host::Console& console) { return runTqsplit(console, {}); }

int runTqsplit(host::Console& console, std::span<const std::string> arguments) {
  // Any other arguments are ignored, as they always were.
  if (const auto answered = host::answerAbout(console, arguments, kAbout)) {
    return *answered;
  }
  host::WordReader words(console.in);
  const host::Answers answers = host::askTwo(console.out, words, "TQ file to open? ", "list file? ", kMaxAnswer);
  if (answers.tooLong) {
    return fail(console, "answer too long (99 characters at most)\n");
  }
  const std::string& archiveName = answers.first;
  const std::string& listName = answers.second;

  auto archive = host::File::openForReading(archiveName);
  if (!archive.ok()) {
    return fail(console, "couldn't open file " + text::shown(archiveName, text::kDos) + "\n");
  }
  const auto archiveIdentity = archive.value.identity();

  const Reading reading = readArchive(console, archive.value, archiveName);
  if (reading.status != 0) {
    return reading.status;
  }
  const Members members{reading.archive.directory, reading.archiveSize};

  // Every name becomes a path: one that leaves the folder, or that is the
  // archive being read, is refused before anything is created.
  for (std::uint32_t k = 0; k < members.count(); ++k) {
    const std::string name = members.name(k);
    const std::string_view reason = unsafeReason(name);
    if (!reason.empty()) {
      return fail(console, "couldn't create file " + text::shown(name, text::kDos) + " : " + std::string(reason) + "\n");
    }
    if (reaches(host::hostPath(name), archiveIdentity)) {
      return fail(console, "couldn't create file " + text::shown(name, text::kDos) + " : it is the TQ file\n");
    }
  }

  // Creating the list must not truncate the archive.
  if (reaches(listName, archiveIdentity)) {
    return fail(console, "couldn't open list file " + text::shown(listName, text::kDos) + " : it is the TQ file\n");
  }
  auto list = host::File::create(listName);
  if (!list.ok()) {
    return fail(console, "couldn't open list file " + text::shown(listName, text::kDos) + "\n");
  }
  const auto listIdentity = list.value.identity();

  // The names as stored, one a line with the host's line end; the list is
  // complete and closed before any member is written.
  std::string lines;
  for (std::uint32_t k = 0; k < members.count(); ++k) {
    lines += members.name(k) + "\n";
  }
  host::HandleOutput listText(list.value.handle());
  if (!host::writeText(listText, lines).ok() || !list.value.close().ok()) {
    return fail(console, "couldn't write list file " + text::shown(listName, text::kDos) + "\n");
  }

  // A member of the list's name would overwrite the list just written.
  for (std::uint32_t k = 0; k < members.count(); ++k) {
    const std::string name = members.name(k);
    if (reaches(host::hostPath(name), listIdentity)) {
      return fail(console, "couldn't create file " + text::shown(name, text::kDos) + " : it is the list file\n");
    }
  }

  // The one change of position: a source without offsets (a device) is
  // read on from here, member after member.
  if (!archive.value.seek(static_cast<std::int64_t>(members.start(0)), host::Whence::start).ok()) {
    return readFailed(console, archiveName);
  }

  // Each member, cut by the difference of the offsets. A name stored twice
  // rewrites the file this run made, even if the umask made it read-only.
  std::vector<host::FileIdentity> created;
  host::Copier copier;
  (void)copier.hold(archive.value);  // one look at the archive for all its members
  for (std::uint32_t k = 0; k < members.count(); ++k) {
    const std::string name = members.name(k);
    auto member = host::File::create(host::hostPath(name), created);
    if (!member.ok()) {
      return fail(console, "couldn't create file " + text::shown(name, text::kDos) + "\n");
    }
    if (const auto identity = member.value.identity(); identity.ok()) {
      created.push_back(identity.value);
    }
    const host::CopyResult copied = copier.copy(archive.value, members.start(k), member.value,
                                                members.start(k + 1) - members.start(k));
    switch (copied.failure) {
      case host::CopyFailure::none:
        break;
      case host::CopyFailure::write:
        return fail(console, "couldn't write file " + text::shown(name, text::kDos) + "\n");
      case host::CopyFailure::read:
      case host::CopyFailure::sourceEnded:  // the archive shrank since its size was taken
      case host::CopyFailure::tooLong:      // not reported for an exact count
        return readFailed(console, archiveName);
    }
    if (!member.value.close().ok()) {
      return fail(console, "couldn't write file " + text::shown(name, text::kDos) + "\n");
    }
  }

  // The close decides the status.
  if (!archive.value.close().ok()) {
    return readFailed(console, archiveName);
  }
  return 0;
}

}  // namespace tq::interactive
