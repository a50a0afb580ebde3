// tqmake: asks for a TQ file and a list file, and packs every file the list
// names into the TQ file in the plain layout.
#include "interactive/tqmake.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "format/archive_layout.h"
#include "format/blueprint.h"
#include "format/directory.h"
#include "format/member_name.h"
#include "host/copy.h"
#include "host/file.h"
#include "host/held_files.h"
#include "host/names.h"
#include "interactive/opening.h"
#include "interactive/words.h"
#include "host/paths.h"
#include "text/shown.h"

namespace tq::interactive {
namespace {

constexpr std::size_t kMaxListWord = 1023;  // kept for a message; names are 12 at most

struct NameList {
  std::vector<std::string> names;
  int status = 0;  // kFailure once a message has been written
};

// The names up to the end of the list or the first word that begins with
// NUL. Every name is checked here, before the archive is touched: a control
// character first (no extractor would unpack it), then its length, then the
// count.
NameList readNames(host::Console& console, host::File& list, const std::string& listName) {
  NameList result;
  host::HandleInput text(list.handle());
  WordReader words(text);
  for (;;) {
    const Word word = words.next(kMaxListWord);
    if (!word.found || word.text.empty()) {
      break;
    }
    if (format::holdsControlByte(word.text) || word.controlPastKept) {
      result.status = fail(console, "name holds a control character: " + text::shown(word.text, text::kDos) +
                                        (word.tooLong ? "..." : "") + "\n");
      return result;
    }
    if (word.tooLong || word.text.size() > format::kMaxNameLength) {
      result.status = fail(console, "name too long for TQ file: " + text::shown(word.text, text::kDos) +
                                        (word.tooLong ? "..." : "") + " (" + std::to_string(format::kMaxNameLength) +
                                        " characters at most)\n");
      return result;
    }
    if (result.names.size() == format::kMaxPlainMembers) {
      result.status = fail(console, "too many files in list file " + text::shown(listName, text::kDos) + " (" +
                                        std::to_string(format::kMaxPlainMembers) + " at most)\n");
      return result;
    }
    result.names.push_back(word.text);
  }
  if (words.error() != 0) {
    result.status = fail(console, "couldn't read list file " + text::shown(listName, text::kDos) + "\n");
  }
  return result;
}

int cannotHold(host::Console& console, const std::string& archiveName, const std::string& name) {
  return fail(console, "TQ file " + text::shown(archiveName, text::kDos) + " can't hold file " +
                           text::shown(name, text::kDos) + " (" + std::to_string(format::kMaxArchiveGiB) +
                           " GiB at most) : aborting \n");
}

// Every name against the disk, in list order, before the archive is created:
// a member that is the archive, that cannot be read, or that would take the
// archive past its limit would otherwise be found only after the archive was
// truncated and gigabytes were copied. Only regular files are opened, and
// held for their copy; a pipe or a device is looked at, and counts 0 bytes.
int checkMembers(host::Console& console, const std::vector<std::string>& names, const std::string& archiveName,
                 format::Blueprint& blueprint, host::HeldFiles& members) {
  const auto archive = host::examine(archiveName, host::Follow::links);
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string& name = names[k];
    const std::string path = host::hostPath(name);
    const auto member = host::examine(path, host::Follow::links);
    if (format::sameMemberPath(name, archiveName) ||
        (archive.ok() && member.ok() && host::sameFile(member.value, archive.value))) {
      return fail(console, "Can't read file " + text::shown(name, text::kDos) + " : it is the TQ file : aborting \n");
    }
    // A folder never opens as a member; that much the look tells.
    const host::PathKind kind = member.ok() ? member.value.kind : host::PathKind::missing;
    if (kind == host::PathKind::missing || kind == host::PathKind::folder ||
        (kind == host::PathKind::regular && !members.open(k, path).ok())) {
      return fail(console, "Can't read file " + text::shown(name, text::kDos) + " : aborting \n");
    }
    if (blueprint.place(kind == host::PathKind::regular ? member.value.size : 0) != format::PlacementFault::none) {
      return cannotHold(console, archiveName, name);
    }
  }
  return 0;
}

int wouldReadFramed(host::Console& console, const std::string& archiveName) {
  return fail(console, "TQ file " + text::shown(archiveName, text::kDos) +
                           " would read as the framed layout: pack it with tqpak : aborting \n");
}

// tqmake cannot ask which reading is meant, so frames that chain up to stray
// bytes read plain, as the rule says.
bool readsFramed(const format::LayoutVerdict& verdict, std::uint32_t count) {
  return format::plainArchiveMisreads(verdict, count, format::kDosToolsStrayTail);
}

// The layout rule applied to the archive before it exists, its bytes read
// from the members: every reader would take a plain archive whose members'
// bytes chain as frames for a framed one and unpack it wrong. Most lists
// cost one read of the first member's first four bytes, from the file the
// check holds.
int refuseFramedReading(host::Console& console, const std::vector<std::string>& names, host::HeldFiles& members,
                        const format::Blueprint& blueprint, const std::string& archiveName) {
  const auto count = static_cast<std::uint32_t>(names.size());
  const std::uint32_t directoryBytes = blueprint.directoryBytes();
  const std::uint64_t archiveSize = blueprint.archiveSize();
  std::vector<std::uint8_t> storage = blueprint.head({});
  format::DirectoryImage directory(format::Bytes(storage).subspan(format::kSizeWordBytes));
  std::optional<std::uint32_t> opened;  // the one member opened here, when it is not held
  host::File openedFile;
  std::optional<std::uint32_t> unreadable;
  const auto memberFile = [&](std::uint32_t k) -> host::File* {
    if (host::File* held = members.held(k)) {
      return held;
    }
    if (opened != k) {
      auto file = host::File::openForReading(host::hostPath(names[k]));
      if (!file.ok()) {
        return nullptr;
      }
      openedFile = std::move(file.value);
      opened = k;
    }
    return &openedFile;
  };
  const format::LayoutVerdict verdict = format::classifyLayout(
      directory, count, directoryBytes, archiveSize,
      format::plannedArchive(
          directory, count, archiveSize, [&](std::uint32_t k, std::uint64_t offset, format::Bytes into) {
            host::File* member = memberFile(k);
            const auto got = member != nullptr ? member->readAt(offset, into) : host::Result<std::size_t>{0, EIO};
            if (!got.ok()) {
              unreadable = unreadable.value_or(k);
            }
            return got.value;
          }));
  if (unreadable) {
    return fail(console, "Can't read file " + text::shown(names[*unreadable], text::kDos) + " : aborting \n");
  }
  return readsFramed(verdict, count) ? wouldReadFramed(console, archiveName) : 0;
}

// The same rule applied to the archive as written, which catches a pipe or a
// device among the members and a file changed since the first look. Only a
// regular archive is read back; a device keeps nothing to read.
bool writtenReadsFramed(host::File& archive, const std::string& archiveName, const format::DirectoryImage& directory,
                        std::uint32_t count, std::uint64_t archiveSize) {
  const auto identity = archive.identity();
  if (!archive.isRegular() || !identity.ok()) {
    return false;
  }
  auto readBack = host::File::openForReading(archiveName);
  const auto readIdentity = readBack.ok() ? readBack.value.identity() : host::Result<host::FileIdentity>{};
  if (!readBack.ok() || !readIdentity.ok() || readIdentity.value != identity.value) {
    return false;
  }
  return readsFramed(format::classifyLayout(
                         directory, count, format::directorySize(count), archiveSize,
                         [&](std::uint64_t at, format::Bytes into) { return readBack.value.readAt(at, into).value; }),
                     count);
}

int writeFailed(host::Console& console, const std::string& archiveName) {
  return fail(console, "couldn't write TQ file " + text::shown(archiveName, text::kDos) + "\n");
}

// The size word, then the room for the directory, skipped unwritten.
bool writeSizeWord(host::File& archive, std::uint32_t directoryBytes) {
  std::uint8_t sizeWord[format::kSizeWordBytes];
  format::writeU16(sizeWord, 0, static_cast<std::uint16_t>(directoryBytes));
  return archive.writeAll(sizeWord).ok() &&
         archive.seek(static_cast<std::int64_t>(format::kSizeWordBytes + directoryBytes), host::Whence::start).ok();
}

// Member k at the running offset. The layout is made again as the members
// are copied: a pipe's bytes are known only then.
int copyMember(host::Console& console, host::Copier& copier, host::HeldFiles& members, std::uint32_t k,
               const std::string& name, host::File& archive, const std::string& archiveName,
               const host::Result<host::FileIdentity>& archiveIdentity, format::DirectoryImage& directory,
               format::Blueprint& layout) {
  host::SourceFacts facts;
  auto member = members.take(k, host::hostPath(name), copier, facts);
  if (!member.ok()) {
    return fail(console, "Can't read file " + text::shown(name, text::kDos) + " : aborting \n");
  }
  if (archiveIdentity.ok() && facts.identity != host::FileIdentity{} && facts.identity == archiveIdentity.value) {
    // Copying the archive into itself would never reach its end.
    return fail(console, "Can't read file " + text::shown(name, text::kDos) + " : it is the TQ file : aborting \n");
  }
  directory.setName(k, name);
  directory.setOffset(k, static_cast<std::uint32_t>(layout.next()));
  const host::CopyResult copied = copier.copyToEnd({member.value, facts}, 0, archive, layout.room());
  switch (copied.failure) {
    case host::CopyFailure::none:
      break;
    case host::CopyFailure::write:
      return writeFailed(console, archiveName);
    case host::CopyFailure::tooLong:
      return cannotHold(console, archiveName, name);
    case host::CopyFailure::read:
    case host::CopyFailure::sourceEnded:
      return fail(console, "Can't read file " + text::shown(name, text::kDos) + " : aborting \n");
  }
  (void)layout.place(copied.copied);  // the copy stopped within the room
  (void)member.value.close();         // opened for reading only: nothing to lose
  return 0;
}

// The members in list order into the archive just created, the directory
// last into its room, terminator included. The close decides the status.
int writeArchive(host::Console& console, host::File& archive, const std::string& archiveName,
                 const std::vector<std::string>& names, host::HeldFiles& members,
                 const format::BlueprintLimits& within) {
  const auto count = static_cast<std::uint32_t>(names.size());
  format::Blueprint layout(count, format::NewLayout::plain, within);
  std::vector<std::uint8_t> storage(layout.directoryBytes(), 0);
  format::DirectoryImage directory(storage);
  if (!writeSizeWord(archive, layout.directoryBytes())) {
    return writeFailed(console, archiveName);
  }
  const auto archiveIdentity = archive.identity();
  host::Copier copier;
  for (std::uint32_t k = 0; k < count; ++k) {
    const int copied =
        copyMember(console, copier, members, k, names[k], archive, archiveName, archiveIdentity, directory, layout);
    if (copied != 0) {
      return copied;
    }
  }
  if (!archive.seek(format::kSizeWordBytes, host::Whence::start).ok() || !archive.writeAll(directory.bytes()).ok()) {
    return writeFailed(console, archiveName);
  }
  if (writtenReadsFramed(archive, archiveName, directory, count, layout.archiveSize())) {
    (void)archive.close();
    (void)host::removeFile(archiveName);
    return wouldReadFramed(console, archiveName);
  }
  if (!archive.close().ok()) {
    return writeFailed(console, archiveName);
  }
  return 0;
}

constexpr Questions kQuestions{
    {"tqmake", "Usage: tqmake\n",
     "Asks for a TQ file to create and a list file, and packs the files the list names in the plain layout.\n"},
    "TQ file to create? ",
    "list file? "};

}  // namespace

int runTqmake(host::Console& console, const TqmakeLimits& limits) { return runTqmake(console, {}, limits); }

// Everything that would refuse the run is found before the archive is
// created, so a bad list or member leaves any file of the archive's name alone.
int runTqmake(host::Console& console, std::span<const std::string> arguments, const TqmakeLimits& limits) {
  const Opening opening = openRun(console, arguments, kQuestions);
  if (opening.status) {
    return *opening.status;
  }
  const std::string& archiveName = opening.first;
  const std::string& listName = opening.second;

  auto list = host::File::openForReading(listName);
  if (!list.ok()) {
    return fail(console, "couldn't open list file " + text::shown(listName, text::kDos) + "\n");
  }
  const NameList names = readNames(console, list.value, listName);
  if (names.status != 0) {
    return names.status;
  }
  const auto listIdentity = list.value.identity();
  (void)list.value.close();
  if (listIdentity.ok() && host::namesFile(archiveName, listIdentity.value)) {
    return fail(console,
                "couldn't create TQ file " + text::shown(archiveName, text::kDos) + " : it is the list file\n");
  }

  const format::BlueprintLimits within{limits.maxArchiveSize};
  format::Blueprint checked(static_cast<std::uint32_t>(names.names.size()), format::NewLayout::plain, within);
  host::HeldFiles members(names.names.size());
  if (const int refused = checkMembers(console, names.names, archiveName, checked, members); refused != 0) {
    return refused;
  }
  if (const int refused = refuseFramedReading(console, names.names, members, checked, archiveName); refused != 0) {
    return refused;
  }

  auto archive = host::File::create(archiveName);
  if (!archive.ok()) {
    return fail(console, "couldn't create TQ file " + text::shown(archiveName, text::kDos) + "\n");
  }
  return writeArchive(console, archive.value, archiveName, names.names, members, within);
}

}  // namespace tq::interactive
