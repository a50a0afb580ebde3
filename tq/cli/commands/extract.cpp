// tq extract: unpacks every member, or the ones named, into the current
// folder or the one -C names. Everything is checked before the first write;
// each member reaches its name through a temporary file (unnamed until it is
// whole, where nothing is replaced), made in its folder as reached from the
// target folder's handle, part by part, never through a symbolic link.
#include <optional>
#include <set>
#include <vector>

#include "format/stored_path.h"
#include "host/paths.h"
#include "tq/place/host_names.h"
#include "tq/cli/opening.h"
#include "tq/cli/refusing.h"
#include "tq/cli/commands.h"
#include "tq/lib/name_rules.h"
#include "tq/lib/picking.h"
#include "tq/place/standard_streams.h"
#include "tq/place/writing.h"
#include <CLI/CLI.hpp>
#include "tq/cli/options.h"
#include "tq/words/damage.h"
#include "tq/words/names.h"
#include "tq/words/picking.h"

namespace tq::cli {
namespace {

struct Planned {
  const Member* member = nullptr;
  std::string relative;  // the path below the target folder, the host's separators
  std::string target;    // the path the checks look at
  bool existed = false;  // something held the name at the check
  bool keep = false;     // -k: nothing held it, and nothing is replaced
};

// The folder parts of a relative path, each as a path: "A/B/C" gives "A" and
// "A/B".
std::vector<std::string> folderPrefixes(const std::string& relative) {
  std::vector<std::string> prefixes;
  for (std::size_t at = relative.find_first_of(format::kSeparators); at != std::string::npos;
       at = relative.find_first_of(format::kSeparators, at + 1)) {
    if (at > 0 && !format::isSeparator(relative[at - 1])) {
      prefixes.push_back(relative.substr(0, at));
    }
  }
  return prefixes;
}

std::string joined(const std::string& folder, const std::string& relative) {
  return folder.empty() ? relative : folder + "/" + relative;
}

struct Plan {
  std::vector<Planned> members;
  int status = kSucceeded;
  bool leftOut = false;  // salvage left out a member picked
};

// The members the arguments pick, every one of them when none is named,
// each with the name it is written as once --strip-components has dropped
// its first parts; those left with no part are skipped with one note, and
// those salvage leaves out are named and passed over.
int pickNamed(Context& context, const OpenedArchive& opened, const ExtractOptions& options,
              std::vector<const Member*>& picked, std::vector<std::string>& written, bool& leftOut) {
  const TqArchive& archive = opened.archive;
  const Picked taken = pickMembers(archive.members, options.members, options.excluded);
  if (reportAll(context, unpickedProblems(shownArchive(options.archive), options.members, taken)) != kSucceeded) {
    return kFailed;
  }
  std::vector<std::string_view> names;
  for (const Member& member : archive.members) {
    names.push_back(member.name);
  }
  const DotsDropped undotted = withoutLeadingDots(names, kHostNames.ignoreCase);
  std::size_t strippedAway = 0;
  std::size_t dotsDropped = 0;
  for (std::size_t k = 0; k < archive.members.size(); ++k) {
    if (!taken.taken[k]) {
      continue;
    }
    if (k < opened.leftOut.size() && opened.leftOut[k]) {
      complain(context, "left out: " + whereBytesStop(opened.archive, k));
      leftOut = true;
      continue;
    }
    dotsDropped += undotted.names[k] != archive.members[k].name ? 1U : 0U;
    const std::optional<std::string> name = strippedName(undotted.names[k], options.stripComponents);
    if (!name) {
      ++strippedAway;
      continue;
    }
    picked.push_back(&archive.members[k]);
    written.push_back(*name);
  }
  if (dotsDropped > 0) {
    note(context, leadingDotsNote(dotsDropped));
  }
  if (strippedAway > 0) {
    note(context, strippedAwayNote(strippedAway, "member", options.stripComponents));
  }
  return kSucceeded;
}

// A folder part must be a folder or missing; never a link, so no member is
// written through one. The write looks again, through the folder handles.
int checkFolderPart(Context& context, const std::string& path) {
  const auto info = host::examine(path, host::Follow::notLinks);
  if (!info.ok()) {
    return complain(context, "cannot examine " + shownPath(path) + because(info.error));
  }
  if (info.value.kind == host::PathKind::missing) {
    return kSucceeded;
  }
  if (info.value.kind != host::PathKind::folder) {
    return complain(context, "cannot create folder " + shownPath(path) + ": a file or a link is in the way");
  }
  return kSucceeded;
}

Plan makePlan(Context& context, OpenedArchive& opened, const ExtractOptions& options) {
  Plan plan;
  std::vector<const Member*> picked;
  std::vector<std::string> written;
  plan.status = pickNamed(context, opened, options, picked, written, plan.leftOut);
  if (plan.status == kSucceeded) {
    plan.status = refuseUnsafe(context, opened.archive, picked, written);
  }
  if (plan.status != kSucceeded) {
    return plan;
  }
  const auto archiveIdentity = opened.file.identity();
  std::set<std::string> takenNames;  // for --skip-old-files: a name an earlier member takes
  for (std::size_t k = 0; k < picked.size(); ++k) {
    const Member* member = picked[k];
    Planned planned{member, extractPath(written[k], kHostNames), ""};
    planned.target = joined(options.folder, planned.relative);
    for (const std::string& prefix : folderPrefixes(planned.relative)) {
      plan.status = checkFolderPart(context, joined(options.folder, prefix));
      if (plan.status != kSucceeded) {
        return plan;
      }
    }
    const auto info = host::examine(planned.target, host::Follow::notLinks);
    if (!info.ok()) {
      plan.status = complain(context, "cannot examine " + shownPath(planned.target) + because(info.error));
      return plan;
    }
    if (options.skipOld && (info.value.kind != host::PathKind::missing ||
                            !takenNames.insert(format::foldedName(planned.relative, kHostNames.ignoreCase)).second)) {
      note(context, "skipping " + shownPath(planned.target) + ": it exists (--skip-old-files)");
      continue;
    }
    // One look a member where the name is missing or a file; a link is
    // followed to see whether it leads to the archive.
    const bool known = info.value.kind == host::PathKind::regular && info.value.identity != host::FileIdentity{};
    const bool isArchive =
        archiveIdentity.ok() && info.value.kind != host::PathKind::missing &&
        (known ? info.value.identity == archiveIdentity.value : host::namesFile(planned.target, archiveIdentity.value));
    if (isArchive) {
      plan.status =
          complain(context, "refusing member " + shownName(planned.member->name) + ": it is the archive being read");
      return plan;
    }
    const Replace refused = memberReplace(info.value, options.keepExisting);
    if (refused != Replace::allowed) {
      plan.status = complain(context, "will not replace " + shownPath(planned.target) + ": " + replaceText(refused));
      return plan;
    }
    planned.existed = info.value.kind != host::PathKind::missing;
    planned.keep = options.keepExisting;
    plan.members.push_back(planned);
  }
  return plan;
}

// -C's folder and its missing parents.
int makeTargetFolder(Context& context, const std::string& folder) {
  std::vector<std::string> missing;
  std::string path = folder;
  for (;;) {
    const auto info = host::examine(path, host::Follow::links);
    if (info.ok() && info.value.kind == host::PathKind::folder) {
      break;
    }
    if (info.ok() && info.value.kind != host::PathKind::missing) {
      return complain(context, "cannot create folder " + shownPath(path) + ": a file is in the way");
    }
    missing.push_back(path);
    const std::size_t slash = path.find_last_of(format::kSeparators);
    if (slash == std::string::npos || slash == 0) {
      break;
    }
    path.resize(slash);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const host::Status made = host::makeFolder(*it);
    if (!made.ok() && made.error != EEXIST) {
      return complain(context, "cannot create folder " + shownPath(*it) + because(made.error));
    }
  }
  return kSucceeded;
}

// The folders of the member being written, each opened from the one above
// it and kept while the next member shares them: a folder swapped for a link
// after it was opened is not followed, since what was opened stays the same
// folder, wherever it has moved.
class FolderWalk {
 public:
  explicit FolderWalk(host::Folder base) : base_(std::move(base)) {}

  // The folder that holds the last part of relative, every part before it
  // opened or made as needed; nullptr once the failure is reported.
  const host::Folder* reach(Context& context, const Planned& planned, std::string& leaf) {
    const std::size_t last = planned.relative.find_last_of(format::kSeparators);
    const std::size_t start = last == std::string::npos ? 0 : last + 1;
    std::vector<std::string> parts = format::storedPathParts(std::string_view(planned.relative).substr(0, start));
    leaf = planned.relative.substr(start);
    std::size_t kept = 0;
    while (kept < parts.size() && kept < names_.size() && parts[kept] == names_[kept]) {
      ++kept;
    }
    names_.resize(kept);
    open_.resize(kept);
    std::string path;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      path = path.empty() ? parts[k] : path + "/" + parts[k];
      if (k < kept) {
        continue;
      }
      const host::Folder& parent = open_.empty() ? base_ : open_.back();
      auto below = parent.openBelow(parts[k], true);
      if (!below.ok()) {
        if (below.error == ELOOP) {
          complain(context, "refusing member " + shownName(planned.member->name) + ": folder " + shownPath(path) +
                                " is a symbolic link");
        } else if (below.error == ENOTDIR) {
          complain(context, "cannot create folder " + shownPath(path) + ": a file is in the way");
        } else {
          complain(context, "cannot create folder " + shownPath(path) + because(below.error));
        }
        return nullptr;
      }
      names_.push_back(parts[k]);
      open_.push_back(std::move(below.value));
    }
    return open_.empty() ? &base_ : &open_.back();
  }

 private:
  host::Folder base_;
  std::vector<std::string> names_;
  std::vector<host::Folder> open_;
};

int unpack(Context& context, FolderWalk& walk, const host::HeldInterrupts& held, host::CopySource archive,
           const Planned& planned, Progress& progress) {
  std::string leaf;
  const host::Folder* folder = walk.reach(context, planned, leaf);
  if (folder == nullptr) {
    return kFailed;
  }
  const Destination destination{.folder = *folder,
                                .name = leaf,
                                .path = planned.target,
                                .replacing = planned.existed,
                                .keepExisting = planned.keep};
  return writeThroughTemporary(context, held, destination, [&](host::File& out, const host::HeldInterrupts&) {
    const Span span{planned.member->dataStart, planned.member->size, archive.facts.sparse};
    const PieceCopy copy = copyInPieces(context.copier, archive, span, out, progress, held);
    if (copy.result.ok() && !copy.interrupted) {
      return FillOutcome{};  // the names are spelt for a message only
    }
    return copyOutcome(copy, "member " + shownName(planned.member->name) + " from the archive",
                       shownPath(planned.target));
  });
}

// --folder's folder: the archive's name without its extension.
std::string ownFolderName(const std::string& archive) {
  const std::size_t slash = archive.find_last_of(host::kPathSeparators);
  std::string name = slash == std::string::npos ? archive : archive.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) {
    name.resize(dot);
  }
  return name;
}

// --folder's folder must be missing or an empty folder.
int refuseOwnFolder(Context& context, const std::string& folder) {
  const auto info = host::examine(folder, host::Follow::notLinks);
  if (!info.ok()) {
    return complain(context, "cannot examine " + shownPath(folder) + because(info.error));
  }
  if (info.value.kind == host::PathKind::missing) {
    return kSucceeded;
  }
  bool empty = false;
  if (info.value.kind == host::PathKind::folder) {
    const auto opened = host::Folder::open(folder);
    const auto entries = opened.ok() ? opened.value.listAt("") : host::Result<std::vector<host::FolderEntry>>{};
    empty = opened.ok() && entries.ok() && entries.value.empty();
  }
  return empty ? kSucceeded
               : complain(context, "will not unpack into " + shownPath(folder) +
                                       ": it exists and is not an empty folder (--folder)");
}

}  // namespace

int runExtract(Context& context, const ExtractOptions& given) {
  ExtractOptions options = given;
  const std::string ownFolder = options.ownFolder ? ownFolderName(options.archive) : std::string();
  if (options.ownFolder) {
    if (isStandardStream(options.archive) || options.toStandardOutput) {
      complain(context, isStandardStream(options.archive)
                            ? "--folder names a folder after the archive, and standard input has no name"
                            : "--folder and -O cannot be given together");
      return kUsage;
    }
    // A name of dots would be the folder -C names or the one above it.
    if (ownFolder.empty() || ownFolder == "." || ownFolder == "..") {
      complain(context, "--folder names a folder after the archive, and " + shownArchive(options.archive) +
                            " leaves no name for one");
      return kUsage;
    }
    options.folder = joined(options.folder, ownFolder);
    if (refuseOwnFolder(context, options.folder) != kSucceeded) {
      return kFailed;
    }
  }
  OpenedArchive opened = openTqArchive(context, options.archive, options.layout,
                                       {.salvage = options.salvage,
                                        .codePage = options.codePage,
                                        .pageChoice = options.pageChoice,
                                        .writes = !options.toStandardOutput});
  if (opened.status != kSucceeded) {
    return opened.status;
  }
  if (options.toStandardOutput) {
    std::vector<const Member*> picked;
    std::vector<std::string> names;  // no name reaches the disk
    bool leftOut = false;
    if (pickNamed(context, opened, options, picked, names, leftOut) != kSucceeded) {
      return kFailed;
    }
    const int written = membersToStandardOutput(context, opened.file, picked, options.verbose, options.quiet);
    return leftOut ? kFailed : written;
  }
  const Plan plan = makePlan(context, opened, options);
  if (plan.status != kSucceeded || (plan.leftOut && plan.members.empty())) {
    return kFailed;
  }

  if (!given.folder.empty() && makeTargetFolder(context, given.folder) != kSucceeded) {
    return kFailed;
  }
  auto base = host::Folder::open(given.folder);
  if (base.ok() && options.ownFolder) {
    base = base.value.openBelow(ownFolder, true);
  }
  if (!base.ok()) {
    return complain(context, "cannot open folder " + shownPath(options.folder.empty() ? "." : options.folder) +
                                 because(base.error));
  }
  FolderWalk walk(std::move(base.value));
  std::uint64_t total = 0;
  for (const Planned& planned : plan.members) {
    total += planned.member->size;
  }
  Progress progress(context, !options.quiet, total);
  // Held across the members rather than for each, and the archive looked
  // at once for all of them: a small member costs its own calls only.
  const host::HeldInterrupts held;
  const host::SourceFacts facts = context.copier.look(opened.file);
  for (const Planned& planned : plan.members) {
    if (unpack(context, walk, held, {opened.file, facts}, planned, progress) != kSucceeded) {
      return kFailed;
    }
    if (options.verbose) {
      progress.finish();
      if (!say(context, shownName(planned.member->name) + "\n")) {
        return kFailed;
      }
    }
  }
  return plan.leftOut ? kFailed : kSucceeded;
}

void describeExtract(CLI::App& extract, ExtractOptions& options) {
  extract.add_option("-C", options.folder, "Unpack into this folder, created if missing")->type_name("DIR");
  extract.add_flag("--folder", options.ownFolder,
                   "Unpack into a new folder named after the archive (GAMES.TQ into GAMES), inside -C's");
  auto* keep = extract.add_flag("-k,--keep-old-files", options.keepExisting,
                                "Refuse the whole run, before any write, if a member's file exists");
  extract.add_flag("--skip-old-files", options.skipOld, "Skip each member whose file exists, unpack the rest")
      ->excludes(keep);
  addStripOption(extract, options.stripComponents);
  addExcludeOption(extract, options.excluded, "members");
  extract.add_flag("-O,--to-stdout", options.toStandardOutput,
                   "Write the members' bytes to standard output, one after another, and nothing to disk");
  extract.add_flag("-v", options.verbose, "Print each name as it is unpacked");
  extract.add_flag("-q", options.quiet, "Show no progress");
  extract.add_flag("--salvage", options.salvage, "Take what is whole from a damaged TQ file");
  addLayoutOption(extract, options.layout);
  addCodePageOption(extract, options.codePage, options.pageChoice, true);
  extract.add_option("ARCHIVE", options.archive, "The TQ file, - for standard input")->required();
  extract.add_option("MEMBER", options.members, kMemberHelp);
}

Output extractOutput(const ExtractOptions& options) {
  return {.isResult = options.toStandardOutput || options.verbose, .carriesData = options.toStandardOutput};
}

}  // namespace tq::cli
