// tq mount: the archive as a read-only folder. The archive is read and
// checked, and what the folder shows decided, before anything is mounted;
// the command returns once the mount is ready, its session going on in the
// background, or serves it in the foreground until unmounted or stopped.
#include <optional>
#include <string>

#include "host/mounts.h"
#include "host/paths.h"
#include "host/serving.h"
#include "tq/place/host_names.h"
#include "tq/cli/opening.h"
#include "tq/cli/commands.h"
#include "tq/bridges/fuse/mount_session.h"
#include "tq/lib/mount_tables.h"
#include "tq/lib/name_rules.h"
#include "tq/words/names.h"

namespace tq::cli {
namespace {

std::string leftOutSentence(const TqArchive& archive, const LeftOut& left) {
  const std::string member = "leaving out member " + shownName(archive.members[left.member].name);
  switch (left.why) {
    case LeftOutWhy::refusedName:
      return member + ": " + refusalSentence(left.refusal, format::NameJudge::tqExtract, archive.codePage);
    case LeftOutWhy::fileWhereFolder:
      return member + ": member " + shownName(archive.members[left.other].name) + " needs it as a folder";
    case LeftOutWhy::replaced:
      break;
  }
  return member + " (member " + std::to_string(left.member + 1) + "): member " + std::to_string(left.other + 1) +
         " has the same name and replaces it";
}

// The folder must be there, and a folder, and no tq mount already, before
// the mount is tried: mounting on one would stack a second on it.
int checkMountFolder(Context& context, const std::string& folder) {
  if (const auto held = host::HeldMount::hold(folder);
      held.ok() && held.value.mount() && held.value.mount()->type == "fuse.tq") {
    return complain(context, shownPath(folder) + " is already a tq mount");
  }
  const auto info = host::examine(folder, host::Follow::links);
  if (!info.ok()) {
    return complain(context, "cannot examine " + shownPath(folder) + because(info.error));
  }
  if (info.value.kind == host::PathKind::missing) {
    return complain(context, "cannot mount on " + shownPath(folder) + ": no such folder");
  }
  if (info.value.kind != host::PathKind::folder) {
    return complain(context, "cannot mount on " + shownPath(folder) + ": not a folder");
  }
  return kSucceeded;
}

}  // namespace

int mountArchive(Context& context, const MountOptions& options) {
  OpenedArchive opened =
      openTqArchive(context, options.archive, options.layout,
                    {.codePage = options.codePage, .pageChoice = options.pageChoice, .writes = true});
  if (opened.status != kSucceeded) {
    return opened.status;
  }
  if (checkMountFolder(context, options.folder) != kSucceeded) {
    return kFailed;
  }
  const std::string shown = shownPath(options.archive);
  const auto stamp = host::stampOf(opened.file);
  if (!stamp.ok()) {
    return complain(context, "cannot examine " + shown + because(stamp.error));
  }
  const MountTables tables = buildMountTables(opened.archive.members, kHostNames);
  std::string unloaded;
  const std::optional<FuseLink> fuse = FuseLink::load(unloaded);
  if (!fuse) {
    return complain(context, "cannot mount " + shown + " on " + shownPath(options.folder) +
                                 ": libfuse3 is not available (" + shownPath(unloaded) + ")");
  }
  if (tables.dotsDropped() > 0) {
    note(context, leadingDotsNote(tables.dotsDropped()));
  }
  for (const LeftOut& left : tables.leftOut()) {
    note(context, leftOutSentence(opened.archive, left));
  }
  // The mount is made by the process that serves it: in the background,
  // the caller's side returns the status it is given once it is ready.
  host::Background background;
  if (!options.foreground) {
    auto started = host::Background::start();
    if (!started.ok()) {
      return complain(context, "cannot start the mount's process" + because(started.error));
    }
    if (started.value.side() == host::Side::caller) {
      return started.value.status();
    }
    background = std::move(started.value);
  }
  // Held from before the mount, so a stop that comes as soon as the folder
  // shows the mount is answered by unmounting it.
  const host::StopSignals stops;
  const ServedArchive served{tables, opened.file, stamp.value, host::processOwner(),
                             [&] { complain(context, shown + " changed while mounted: reads that reach tq fail"); }};
  // By its absolute path: the background side's current folder is the root
  // by the time it unmounts.
  const std::string point = host::absoluteFolder(options.folder);
  int error = 0;
  const auto session =
      MountSession::mount(*fuse, served, point.empty() ? options.folder : point, options.archive, error);
  if (!session) {
    return complain(context, "cannot mount " + shown + " on " + shownPath(options.folder) +
                                 (error != 0 ? because(error) : std::string()));
  }
  if (!options.foreground) {
    if (const host::Status settled = background.settle(kSucceeded); !settled.ok()) {
      session->unmount();
      return complain(context, "cannot serve the mount in the background" + because(settled.error));
    }
  }
  session->serve(stops);
  return kSucceeded;
}

}  // namespace tq::cli
