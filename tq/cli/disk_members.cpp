#include "tq/cli/disk_members.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "format/stored_path.h"
#include "format/member_name.h"
#include "tq/lib/picking.h"
#include "tq/words/picking.h"
#include "tq/words/renaming.h"
#include "tq/place/standard_streams.h"
#include "tq/words/names.h"

namespace tq::cli::disk {

// Whether two paths end in the same last part, the part after the last
// slash of either kind; read from the end, most differ at their last byte.
bool sameLastPart(std::string_view one, std::string_view other) {
  std::size_t i = one.size();
  std::size_t j = other.size();
  while (i > 0 && j > 0 && !format::isSeparator(one[i - 1]) && one[i - 1] == other[j - 1]) {
    --i;
    --j;
  }
  return (i == 0 || format::isSeparator(one[i - 1])) && (j == 0 || format::isSeparator(other[j - 1]));
}

// Whether a path below -C's folder names the archive's path (as seen from
// where tq started), which may not exist yet; sameMemberPath reads `\` as
// `/` itself. Paths of other last parts never spell the same path: most
// are told apart so, before anything is folded.
bool namesTheArchive(const Walk& walk, const std::string& path) {
  const CreateOptions& options = walk.options;
  if (isStandardStream(options.archive) || !sameLastPart(path, options.archive)) {
    return false;
  }
  const bool absolute = !path.empty() && format::isSeparator(path[0]);
  if (options.folder.empty() || absolute) {
    return format::sameMemberPath(path, options.archive);
  }
  return format::sameMemberPath(options.folder + "/" + path, options.archive);
}

bool isTheArchive(const Walk& walk, const std::string& path, const host::FileIdentity& identity) {
  return (walk.archive != host::FileIdentity{} && identity == walk.archive) || namesTheArchive(walk, path);
}

// The name as stored: leading `./` and slashes dropped, as tar stores it.
std::string storedName(Walk& walk, const std::string& name) {
  Relative relative = storedPath(name);
  walk.rooted = walk.rooted || relative.rooted;
  return std::move(relative.path);
}

bool isExcluded(const Walk& walk, const std::string& stored) {
  const Named named{stored, stored};
  return std::any_of(walk.options.excluded.begin(), walk.options.excluded.end(),
                     [&](const std::string& pattern) { return excludes(pattern, named); });
}

// Whether what was opened is what was looked at; a host that tells no
// identity in its listing has only the kind to go by.
bool isWhatWasSeen(const host::FileIdentity& seen, const host::FileIdentity& opened) {
  return seen == host::FileIdentity{} || seen == opened;
}

int replacedMeanwhile(Context& context, const std::string& path) {
  return complain(context, "cannot read " + shownPath(path) + ": another file took its place while tq looked at it");
}

// Opens a file the walk saw, through the folder it was seen in (or -C's,
// for a file named), and keeps it for its copy while the budget allows: a
// link, a pipe or another file put in its place meanwhile is refused, and
// never waited on.
int openSeen(Context& context, Walk& walk, host::Result<host::File> opened, Found& found,
             const host::FileIdentity& seen) {
  Source& source = found.source;
  const bool swapped = !opened.ok() && opened.error == ELOOP;
  auto file = context.copier.openSource(std::move(opened), source.facts);
  if (swapped || (!file.ok() && file.error == EISDIR)) {
    return replacedMeanwhile(context, source.path);
  }
  if (!file.ok()) {
    return complain(context, "cannot open " + shownPath(source.path) + because(file.error));
  }
  if (!source.facts.regular || !isWhatWasSeen(seen, source.facts.identity)) {
    return replacedMeanwhile(context, source.path);
  }
  source.slot = walk.opened++;
  walk.held.keep(source.slot, std::move(file.value));
  return kSucceeded;
}

int gatherFolder(Context& context, Walk& walk, const host::Folder& folder, const Source& at, const std::string& stored,
                 std::vector<Found>& found);

// One entry of a folder, of the kind it is, links followed with
// --dereference; a folder or file is reached from the folder it is in, and
// must be what the listing saw there.
int gatherEntry(Context& context, Walk& walk, const host::Folder& folder, const std::string& name, Found&& entry,
                host::PathKind kind, host::FileIdentity identity, std::vector<Found>& found) {
  const std::string& path = entry.source.path;
  host::Follow follow = host::Follow::notLinks;
  if (kind == host::PathKind::symbolicLink && walk.options.dereference) {
    const auto info = folder.lookAt(name, host::Follow::links);
    if (!info.ok() || info.value.kind == host::PathKind::missing) {
      note(context, "skipping symbolic link " + shownPath(path) + ": it leads nowhere");
      return kSucceeded;
    }
    kind = info.value.kind;
    identity = info.value.identity;
    follow = host::Follow::links;
  }
  switch (kind) {
    case host::PathKind::regular:
      if (isTheArchive(walk, path, identity)) {
        note(context, "skipping " + shownPath(path) + ": it is the archive being written");
        break;
      }
      if (openSeen(context, walk, folder.openAt(name, follow), entry, identity) != kSucceeded) {
        return kFailed;
      }
      found.push_back(std::move(entry));
      break;
    case host::PathKind::folder: {
      auto below = follow == host::Follow::links ? folder.folderAt(name) : folder.openBelow(name, false);
      if (!below.ok() && below.error != ELOOP && below.error != ENOTDIR) {
        return complain(context, "cannot read folder " + shownPath(path) + because(below.error));
      }
      const auto opened = below.ok() ? below.value.lookAt(".", host::Follow::notLinks) : host::Result<host::PathInfo>{};
      if (!below.ok() || !opened.ok() || !isWhatWasSeen(identity, opened.value.identity)) {
        return replacedMeanwhile(context, path);
      }
      const host::FileIdentity held = opened.value.identity;
      if (held != host::FileIdentity{} && std::find(walk.above.begin(), walk.above.end(), held) != walk.above.end()) {
        note(context, "skipping " + shownPath(path) + ": it leads back to a folder above it");
        break;
      }
      walk.above.push_back(held);
      if (gatherFolder(context, walk, below.value, entry.source, entry.stored, found) != kSucceeded) {
        return kFailed;
      }
      walk.above.pop_back();
      break;
    }
    case host::PathKind::symbolicLink:
      note(context, "skipping symbolic link " + shownPath(path));
      break;
    default:
      note(context, "skipping " + shownPath(path) + ": not a regular file");
      break;
  }
  return kSucceeded;
}

// The regular files below a folder held open, their stored names the
// folder's and their path below it joined with `\`; links (unless followed)
// and other files are skipped, and so is the archive, as tar skips its own.
int gatherFolder(Context& context, Walk& walk, const host::Folder& folder, const Source& at, const std::string& stored,
                 std::vector<Found>& found) {
  const std::string& path = at.path;
  auto entries = folder.listAt("");
  if (!entries.ok()) {
    return complain(context, "cannot read folder " + shownPath(path) + because(entries.error));
  }
  // In the order of their names, so that the notes come in an order too.
  std::sort(entries.value.begin(), entries.value.end(),
            [](const host::FolderEntry& a, const host::FolderEntry& b) { return a.name < b.name; });
  const bool endsInSlash = path.back() == '/' || path.back() == '\\';
  for (const host::FolderEntry& entry : entries.value) {
    Found child;
    child.source.path = endsInSlash ? path + entry.name : path + "/" + entry.name;
    child.source.namedSize = at.namedSize;
    child.stored = storedName(walk, format::joinedStoredPath(stored, entry.name));
    if (isExcluded(walk, child.stored)) {
      continue;
    }
    if (gatherEntry(context, walk, folder, entry.name, std::move(child), entry.kind, entry.identity, found) !=
        kSucceeded) {
      return kFailed;
    }
  }
  return kSucceeded;
}

std::string folderPrefix(std::string argument) {
  while (argument.size() > 1 && (argument.back() == '/' || argument.back() == '\\')) {
    argument.pop_back();
  }
  return argument == "." ? std::string() : argument;
}

// The names as the renaming options leave them, encoded in the code page;
// a member -s leaves nothing of is left out. Originals keeps the names
// before, for the refusal of one still too long.
int fitAndEncode(Context& context, const Renaming& renaming, bool verbose, format::CodePage page, Gathered& gathered,
                 std::vector<std::string>& originals) {
  const auto encoded = [page](std::string_view text) { return format::encodeName(text, page); };
  for (const PackedMember& member : gathered.members) {
    originals.push_back(member.name);
  }
  const FittedNames fitted = fitNames(context, originals, renaming, encoded, verbose);
  if (fitted.status != kSucceeded) {
    return kFailed;
  }
  std::size_t kept = 0;
  for (std::size_t k = 0; k < originals.size(); ++k) {
    const RenamedName& name = fitted.outcome.names[k];
    if (name.dropped) {
      continue;
    }
    auto stored = encoded(name.name);
    if (!stored) {
      return complain(context, "cannot store " + shownPath(name.name) + ": " + notSpelledBy(page));
    }
    if (kept != k) {
      gathered.sources[kept] = std::move(gathered.sources[k]);
      gathered.members[kept].size = gathered.members[k].size;
      originals[kept] = std::move(originals[k]);
    }
    gathered.members[kept].name = name.name;
    gathered.members[kept].stored = std::move(*stored);
    ++kept;
  }
  gathered.sources.resize(kept);
  gathered.members.resize(kept);
  originals.resize(kept);
  return kSucceeded;
}

// A folder named: held, links followed as the command line follows them,
// and walked from that handle alone.
int gatherNamedFolder(Context& context, Walk& walk, const std::string& input, const std::string& stored,
                      std::vector<Found>& found) {
  auto folder = walk.base.folderAt(input);
  const auto opened = folder.ok() ? folder.value.lookAt(".", host::Follow::notLinks) : host::Result<host::PathInfo>{};
  if (!folder.ok() || !opened.ok()) {
    return complain(context,
                    "cannot read folder " + shownPath(input) + because(folder.ok() ? opened.error : folder.error));
  }
  Source at;
  at.path = input;
  at.namedSize = input.size();
  walk.above = {opened.value.identity};
  return gatherFolder(context, walk, folder.value, at, stored, found);
}

Gathered gather(Context& context, Walk& walk, const std::vector<std::string>& inputs) {
  Gathered gathered;
  gathered.sources.reserve(inputs.size());
  gathered.members.reserve(inputs.size());
  for (const std::string& input : inputs) {
    const auto info = walk.base.lookAt(input, host::Follow::links);
    if (!info.ok() || info.value.kind == host::PathKind::missing) {
      gathered.status = complain(context, "cannot find " + shownPath(input) + because(info.ok() ? ENOENT : info.error));
      return gathered;
    }
    std::string stored = storedName(walk, info.value.kind == host::PathKind::folder ? folderPrefix(input) : input);
    if (isExcluded(walk, stored)) {
      continue;
    }
    if (info.value.kind == host::PathKind::regular) {
      Found named;
      named.source.path = input;
      named.source.named = true;
      named.stored = std::move(stored);
      if (openSeen(context, walk, walk.base.openAt(input, host::Follow::links), named, info.value.identity) !=
          kSucceeded) {
        gathered.status = kFailed;
        return gathered;
      }
      gathered.add(std::move(named));
      continue;
    }
    if (info.value.kind != host::PathKind::folder) {
      gathered.status = complain(context, "cannot store " + shownPath(input) + ": not a regular file or a folder");
      return gathered;
    }
    std::vector<Found> found;
    if (gatherNamedFolder(context, walk, input, stored, found) != kSucceeded) {
      gathered.status = kFailed;
      return gathered;
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.stored < b.stored; });
    for (Found& file : found) {
      gathered.add(std::move(file));
    }
  }
  if (walk.rooted) {
    note(context, std::string(kRootDropped));
  }
  return gathered;
}

int refuseTheArchive(Context& context, const Walk& walk, const Gathered& gathered) {
  // A file found in a folder that is the archive was skipped there.
  for (std::size_t k = 0; k < gathered.sources.size(); ++k) {
    const Source& source = gathered.sources[k];
    if (source.named && (namesTheArchive(walk, source.path) ||
                         (walk.archive != host::FileIdentity{} && source.facts.identity == walk.archive))) {
      return complain(context,
                      "cannot store " + shownName(gathered.members[k].name) + ": it is the archive being written");
    }
  }
  return kSucceeded;
}

int checkNames(Context& context, const Walk& walk, const Gathered& gathered, const TooLongHint& hint) {
  if (refuseTheArchive(context, walk, gathered) != kSucceeded) {
    return kFailed;
  }
  return reportAll(context, packingProblems(gathered.members, walk.options.framed, hint));
}

// The names of a -T file, one a line, a line's end of either host; "-" is
// standard input.
int readNameList(Context& context, const std::string& list, std::vector<std::string>& names) {
  std::string text;
  if (list == "-") {
    for (int c = context.console.in.get(); c != host::kEndOfInput; c = context.console.in.get()) {
      text.push_back(static_cast<char>(c));
    }
    if (context.console.in.error() != 0) {
      return complain(context, "cannot read standard input" + because(context.console.in.error()));
    }
  } else {
    auto file = host::File::openForReading(list);
    if (!file.ok()) {
      return complain(context, "cannot open " + shownPath(list) + because(file.error));
    }
    std::uint8_t piece[4096];
    for (;;) {
      const auto got = file.value.read(piece);
      if (!got.ok()) {
        return complain(context, "cannot read " + shownPath(list) + because(got.error));
      }
      if (got.value == 0) {
        break;
      }
      text.append(reinterpret_cast<const char*>(piece), got.value);
    }
  }
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end;
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (!line.empty()) {
      names.push_back(std::move(line));
    }
    start = end + 1;
  }
  return kSucceeded;
}

}  // namespace tq::cli::disk
