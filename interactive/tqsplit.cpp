// tqsplit: asks for a TQ file in the plain layout and a list file, writes the
// member names into the list and unpacks every member into a file of its name.
#include "interactive/tqsplit.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/archive_reader.h"
#include "interactive/split_plan.h"
#include "format/directory.h"
#include "format/layout.h"
#include "format/member_name.h"
#include "host/copy.h"
#include "host/file.h"
#include "host/member_folders.h"
#include "host/names.h"
#include "host/paths.h"
#include "interactive/opening.h"
#include "text/shown.h"

namespace tq::interactive {
namespace {

int damaged(host::Console& console, const std::string& archiveName) {
  return fail(console, "TQ file " + text::shown(archiveName, text::kDos) + " is damaged\n");
}

int readFailed(host::Console& console, const std::string& archiveName) {
  return fail(console, "couldn't read TQ file " + text::shown(archiveName, text::kDos) + "\n");
}

// Whether the path reaches this open file (under any name, by identity).
bool reaches(const std::string& path, const host::Result<host::FileIdentity>& identity) {
  return identity.ok() && host::namesFile(path, identity.value);
}

// Why a stored name must not be unpacked.
std::string_view unsafeReason(format::NameRefusal refusal) {
  // tqmake reads the list as words, and a Ctrl-Z ends it: such a name would
  // come back from the list as other names, files the archive never held.
  return refusal == format::NameRefusal::blank ? "it would not read back from the list"
                                               : format::refusalReason(refusal);
}

// Reads the archive's directory, layout and names through the open archive.
struct Reading {
  SplitPlan plan;
  std::uint64_t size = 0;
  bool failed = false;
};
Reading readArchive(host::File& archive, std::vector<std::uint8_t>& image) {
  Reading reading;
  const auto size = archive.size();
  if (!size.ok()) {
    reading.failed = true;
    return reading;
  }
  reading.size = size.value;
  reading.plan = planSplit(
      [&](std::uint64_t at, format::Bytes into) {
        const auto got = archive.readAt(at, into);
        reading.failed = reading.failed || !got.ok();
        return got.value;
      },
      size.value, image, host::kDeviceNamesReserved);
  return reading;
}

// The plan's verdict said; 0 for an archive that unpacks as far as its names go.
int refusal(host::Console& console, const SplitPlan& plan, const std::string& archiveName) {
  switch (plan.verdict) {
    case SplitVerdict::unpacks:
    case SplitVerdict::unsafeName:
      break;
    case SplitVerdict::damaged:
      return damaged(console, archiveName);
    case SplitVerdict::framed:
      return fail(console, "TQ file " + text::shown(archiveName, text::kDos) +
                               " is in the framed layout: unpack it with tqpak\n");
  }
  return 0;
}

// The folders of the members a run may write: those before an unsafe name.
host::MemberFolders findFolders(const SplitPlan& plan) {
  const std::size_t safe = plan.verdict == SplitVerdict::unsafeName ? plan.member : plan.members.size();
  std::vector<std::string> paths;
  for (std::size_t k = 0; k < safe; ++k) {
    paths.push_back(host::hostPath(plan.members[k].name));
  }
  return host::MemberFolders(paths);
}

// Whether member k's path reaches this open file (under any name, by identity).
bool reaches(const host::MemberFolders& folders, std::size_t k, const host::Result<host::FileIdentity>& identity) {
  return identity.ok() && folders.reaches(k, identity.value);
}

// Every name becomes a path: one that leaves the folder, or that is the
// archive being read, is refused in member order before anything is created.
int refuseNames(host::Console& console, const SplitPlan& plan, const host::MemberFolders& folders,
                const host::Result<host::FileIdentity>& archive) {
  for (std::uint32_t k = 0; k < plan.members.size(); ++k) {
    const std::string& name = plan.members[k].name;
    if (plan.verdict == SplitVerdict::unsafeName && k == plan.member) {
      return fail(console, "couldn't create file " + text::shown(name, text::kDos) + " : " +
                               std::string(unsafeReason(plan.refusal)) + "\n");
    }
    if (reaches(folders, k, archive)) {
      return fail(console, "couldn't create file " + text::shown(name, text::kDos) + " : it is the TQ file\n");
    }
  }
  return 0;
}

// The names as stored, one a line with the host's line end; the list is
// complete and closed before any member is written, and no member of its
// name then overwrites it. Creating the list must not truncate the archive.
int writeList(host::Console& console, const std::vector<format::PlannedMember>& members,
              const host::MemberFolders& folders, const std::string& listName,
              const host::Result<host::FileIdentity>& archive) {
  if (reaches(listName, archive)) {
    return fail(console, "couldn't open list file " + text::shown(listName, text::kDos) + " : it is the TQ file\n");
  }
  auto list = host::File::create(listName);
  if (!list.ok()) {
    return fail(console, "couldn't open list file " + text::shown(listName, text::kDos) + "\n");
  }
  const auto listIdentity = list.value.identity();
  std::string lines;
  for (const format::PlannedMember& member : members) {
    lines += member.name + "\n";
  }
  host::HandleOutput listText(list.value.handle());
  if (!host::writeText(listText, lines).ok() || !list.value.close().ok()) {
    return fail(console, "couldn't write list file " + text::shown(listName, text::kDos) + "\n");
  }
  for (std::size_t k = 0; k < members.size(); ++k) {
    if (reaches(folders, k, listIdentity)) {
      return fail(console,
                  "couldn't create file " + text::shown(members[k].name, text::kDos) + " : it is the list file\n");
    }
  }
  return 0;
}

// One member, cut by the difference of the offsets, made in the folder the
// check found for it. A name stored twice rewrites the file this run made,
// even if the umask made it read-only.
int unpackMember(host::Console& console, host::Copier& copier, host::CopySource archive, const std::string& archiveName,
                 const format::PlannedMember& planned, host::Result<host::File> member,
                 std::vector<host::FileIdentity>& created) {
  const std::string& name = planned.name;
  if (!member.ok()) {
    return fail(console, "couldn't create file " + text::shown(name, text::kDos) + "\n");
  }
  if (const auto identity = member.value.identity(); identity.ok()) {
    created.push_back(identity.value);
  }
  const host::CopyResult copied = copier.copy(archive, planned.start, member.value, planned.size);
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
  return 0;
}

// The members in directory order, the archive read on from the first: the
// one change of position, so a source without offsets (a device) is read
// member after member. The close of the archive decides the status.
int unpackMembers(host::Console& console, host::File& archive, const std::string& archiveName,
                  const std::vector<format::PlannedMember>& members, const host::MemberFolders& folders,
                  std::uint64_t archiveSize) {
  const std::uint64_t first = members.empty() ? archiveSize : members.front().start;
  if (!archive.seek(static_cast<std::int64_t>(first), host::Whence::start).ok()) {
    return readFailed(console, archiveName);
  }
  std::vector<host::FileIdentity> created;
  host::Copier copier;
  const host::SourceFacts facts = copier.look(archive);  // one look at the archive for all its members
  for (std::size_t k = 0; k < members.size(); ++k) {
    auto member = folders.create(k, created);
    if (const int status =
            unpackMember(console, copier, {archive, facts}, archiveName, members[k], std::move(member), created);
        status != 0) {
      return status;
    }
  }
  if (!archive.close().ok()) {
    return readFailed(console, archiveName);
  }
  return 0;
}

constexpr Questions kQuestions{
    {"tqsplit", "Usage: tqsplit\n",
     "Asks for a TQ file in the plain layout and a list file, writes the names into the list and unpacks the "
     "members.\n"},
    "TQ file to open? ",
    "list file? "};

}  // namespace

int runTqsplit(host::Console& console) { return runTqsplit(console, {}); }

// The archive is read and judged, and every name with it, before the list is
// created, so that a refused archive leaves every file as it was.
int runTqsplit(host::Console& console, std::span<const std::string> arguments) {
  const Opening opening = openRun(console, arguments, kQuestions);
  if (opening.status) {
    return *opening.status;
  }
  const std::string& archiveName = opening.first;
  const std::string& listName = opening.second;

  auto archive = host::File::openForReading(archiveName);
  if (!archive.ok()) {
    return fail(console, "couldn't open file " + text::shown(archiveName, text::kDos) + "\n");
  }
  const auto archiveIdentity = archive.value.identity();
  std::vector<std::uint8_t> image;
  const Reading reading = readArchive(archive.value, image);
  if (reading.failed) {
    return readFailed(console, archiveName);
  }
  if (const int refused = refusal(console, reading.plan, archiveName); refused != 0) {
    return refused;
  }
  // Each member's folder is found once, here, and the members are written
  // through what was found.
  const host::MemberFolders folders = findFolders(reading.plan);
  if (const int refused = refuseNames(console, reading.plan, folders, archiveIdentity); refused != 0) {
    return refused;
  }
  if (const int written = writeList(console, reading.plan.members, folders, listName, archiveIdentity); written != 0) {
    return written;
  }
  return unpackMembers(console, archive.value, archiveName, reading.plan.members, folders, reading.size);
}

}  // namespace tq::interactive
