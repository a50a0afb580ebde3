// tqpak's extract mode: reads the directory into the table and recreates
// every member from the frame at its own offset.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "format/archive_reader.h"
#include "tqpak/extract_plan.h"
#include "format/layout.h"
#include "format/member_name.h"
#include "host/file.h"
#include "host/member_folders.h"
#include "host/names.h"
#include "host/paths.h"
#include "text/shown.h"
#include "tqpak/modes.h"
#include "tqpak/run.h"

namespace tq::tqpak {
namespace {

// The verdict of the plan, said: every refusal comes before any file is
// created, so a refused archive leaves the folder as it was.
int refusal(PakRun& run, const PakPlan& plan) {
  const std::string named = text::shown(run.table().name(plan.member).value_or(""), text::kDos);
  switch (plan.verdict) {
    case PakVerdict::unpacks:
      return kDone;
    case PakVerdict::unreadableDirectory:
      return run.fail("Couldn't read directory\n", kRefused);
    case PakVerdict::tooManyFiles:
      return run.fail("Too many files\n", kRefused);
    case PakVerdict::nameWithoutEnd:
      return run.fail("Name without end in directory\n", kRefused);
    case PakVerdict::noEnd:
      return run.fail("Directory has no end\n", kRefused);
    case PakVerdict::insideDirectory:
      return run.fail("Damaged directory: " + named + " points inside it\n", kRefused);
    case PakVerdict::damagedFrame:
      return run.fail("Damaged frame: " + named + "\n", kRefused);
    case PakVerdict::plain:
      return run.fail("Archive in the plain layout: unpack it with tqsplit\n", kRefused);
    case PakVerdict::unsafeName:
      break;
  }
  return run.fail("Unsafe name: " + named + "\n", kCannotCreate);
}

// The members the run may write: those before an unsafe name, and for an
// archive without members its empty name, which cannot be created.
std::vector<format::PlannedMember> toWrite(const PakPlan& plan) {
  if (plan.verdict == PakVerdict::unpacks && plan.members.empty()) {
    return {{}};
  }
  const std::size_t safe = plan.verdict == PakVerdict::unsafeName ? plan.member : plan.members.size();
  return {plan.members.begin(), plan.members.begin() + static_cast<std::ptrdiff_t>(safe)};
}

// Each member's folder, found once by the check; the members are written
// through what was found.
host::MemberFolders findFolders(const std::vector<format::PlannedMember>& members) {
  std::vector<std::string> paths;
  for (const format::PlannedMember& member : members) {
    paths.push_back(host::hostPath(member.name));
  }
  return host::MemberFolders(paths);
}

// Creating a member that is the archive would cut the archive short while
// its members are still to be read. Checked in member order, up to the first
// unsafe name, as the names are judged.
int refuseTheArchive(PakRun& run, host::File& archive, const std::vector<format::PlannedMember>& members,
                     const host::MemberFolders& folders) {
  const auto archiveIdentity = archive.identity();
  for (std::size_t k = 0; k < members.size(); ++k) {
    const std::string& name = members[k].name;
    if (archiveIdentity.ok() && folders.reaches(k, archiveIdentity.value)) {
      return run.fail("Would overwrite the archive: " + text::shown(name, text::kDos) + "\n", kCannotCreate);
    }
  }
  return kDone;
}

// One member. A name stored twice rewrites the file this run created, even
// if the umask made it read-only.
int unpackMember(PakRun& run, host::CopySource archive, const format::PlannedMember& planned,
                 host::Result<host::File> member, std::vector<host::FileIdentity>& created) {
  if (!member.ok()) {
    return run.fail("Couldn't open " + text::shown(planned.name, text::kDos), kCannotCreate);
  }
  if (const auto identity = member.value.identity(); identity.ok()) {
    created.push_back(identity.value);
  }
  run.say(text::shown(planned.name, text::kDos) + "\n");

  // The data behind the frame at the member's own offset; a length with its
  // top bit set was a negative count: an empty member.
  const int copied = run.copy(archive, planned.start, member.value, static_cast<std::int32_t>(planned.size));
  if (copied != kDone) {
    return copied;
  }

  // The close decides too: it may report a write that failed late.
  if (!member.value.close().ok()) {
    return run.giveUp(archive.file, member.value);
  }
  return kDone;
}

}  // namespace

int extractArchive(PakRun& run, host::File& archive) {
  const auto archiveSize = archive.size();
  bool readFailed = false;
  const PakPlan plan = planExtract(
      [&](std::uint64_t at, format::Bytes into) {
        const auto got = archive.readAt(at, into);
        readFailed = readFailed || !got.ok();
        return got.value;
      },
      archiveSize.ok() ? archiveSize.value : 0, run.table().bytes(), host::kDeviceNamesReserved);
  const bool directoryRead = plan.verdict != PakVerdict::unreadableDirectory &&
                             plan.verdict != PakVerdict::tooManyFiles && plan.verdict != PakVerdict::nameWithoutEnd &&
                             plan.verdict != PakVerdict::noEnd;
  if (directoryRead && !archiveSize.ok()) {
    return run.fail("Couldn't read directory\n", kRefused);
  }
  if (directoryRead && readFailed) {
    return run.giveUp(archive, archive);
  }
  const std::vector<format::PlannedMember> members = toWrite(plan);
  const host::MemberFolders folders = findFolders(members);
  const int itself = refuseTheArchive(run, archive, members, folders);
  if (itself != kDone) {
    return itself;
  }
  const int refused = refusal(run, plan);
  if (refused != kDone) {
    return refused;
  }

  // The members in directory order. An archive without members ends at its
  // empty name, which cannot be created.
  std::vector<host::FileIdentity> created;
  const host::SourceFacts facts = run.copier().look(archive);  // one look at the archive for all its members
  for (std::size_t k = 0; k < members.size(); ++k) {
    auto member = folders.create(k, created);
    const int status = unpackMember(run, {archive, facts}, members[k], std::move(member), created);
    if (status != kDone) {
      return status;
    }
  }
  return kDone;
}

}  // namespace tq::tqpak
