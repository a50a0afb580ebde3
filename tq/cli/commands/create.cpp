// tq create: packs files, and the regular files below folders, into a new TQ
// file of either layout, byte for byte what tqmake or tqpak writes for the
// same names. Every name, size and limit is checked, and every member opened
// from the folder its walk found it in and looked at, before the archive's
// temporary file is created; a member stays open from that look to its copy
// where the budget of open files allows.
#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>
#include <vector>

#include "format/archive_layout.h"
#include "format/layout.h"
#include "format/member_name.h"
#include "format/stored_path.h"
#include "format/code_page.h"
#include "host/held_files.h"
#include "tq/cli/commands.h"
#include "tq/lib/formats.h"
#include "tq/place/tq_file_writer.h"
#include "tq/lib/picking.h"
#include "tq/place/standard_streams.h"
#include <CLI/CLI.hpp>
#include "tq/cli/options.h"
#include "tq/words/packing.h"
#include "tq/words/picking.h"
#include "tq/words/renaming.h"

namespace tq::cli {
namespace {

struct Source {
  std::string path;  // as shown, below the folder -C names
  // Named itself, not found in a folder; else how much of path is the
  // folder the command line named, the rest being what the walk found.
  bool named = false;
  std::size_t namedSize = 0;
  // Opened as the walk found it, from its own folder, and held for its copy
  // where the budget of open files allows: one open a member. Its place
  // among the files held.
  std::size_t slot = 0;
  host::SourceFacts facts;
};

// A file a walk found, and the name it is stored as, UTF-8 until encoded.
struct Found {
  Source source;
  std::string stored;
};

// The sources and, one a source, the members they become.
struct Gathered {
  std::vector<Source> sources;
  std::vector<PackedMember> members;
  int status = kSucceeded;

  // The name as text, encoded once the renaming options have had it.
  void add(Found&& found) {
    members.emplace_back().name = std::move(found.stored);
    members.back().size = found.source.facts.size;
    sources.push_back(std::move(found.source));
  }
};

// Kept for the standard streams, the archive, the folders being walked and
// the libraries' own.
constexpr std::size_t kOwnFiles = 64;

// What a walk through the files named needs: where they are found, the
// archive being written as the walk may meet it, and what to leave out.
struct Walk {
  const host::Folder& base;  // -C's folder, or the current one
  const CreateOptions& options;
  host::FileIdentity archive;  // when it exists
  bool rooted = false;         // a name lost its leading slash
  // The folders being walked, to refuse a link that leads back to one.
  std::vector<host::FileIdentity> above;
  // The files the walk opened, held for their copy while the budget of
  // open files allows, and how many it opened.
  host::HeldFiles& held;
  std::size_t opened = 0;
};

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
      return complain(context, "cannot store " + shownPath(name.name) + ": not a name code page " +
                                   std::to_string(format::codePageNumber(page)) + " can spell");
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

int checkNames(Context& context, const Walk& walk, const Gathered& gathered, const TooLongHint& hint) {
  // A file found in a folder that is the archive was skipped there.
  for (std::size_t k = 0; k < gathered.sources.size(); ++k) {
    const Source& source = gathered.sources[k];
    if (source.named && (namesTheArchive(walk, source.path) ||
                         (walk.archive != host::FileIdentity{} && source.facts.identity == walk.archive))) {
      return complain(context,
                      "cannot store " + shownName(gathered.members[k].name) + ": it is the archive being written");
    }
  }
  return reportAll(context, packingProblems(gathered.members, walk.options.framed, hint));
}

// A source past the budget of open files, opened again at its turn the way
// the walk reached it: the folder named, followed, then each folder below
// it and the file from their parents, links followed only with
// --dereference. The caller checks that it is the file the walk opened.
host::Result<host::File> reopen(const host::Folder& base, bool dereference, const Source& source) {
  if (source.named) {
    return base.openAt(source.path, host::Follow::links);
  }
  const std::string& path = source.path;
  auto folder = base.folderAt(path.substr(0, source.namedSize));
  std::size_t start = source.namedSize;
  while (folder.ok()) {
    while (start < path.size() && path[start] == '/') {
      ++start;
    }
    const std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) {
      return folder.value.openAt(path.substr(start), dereference ? host::Follow::links : host::Follow::notLinks);
    }
    const std::string part = path.substr(start, slash - start);
    folder = dereference ? folder.value.folderAt(part) : folder.value.openBelow(part, false);
    start = slash + 1;
  }
  return {host::File{}, folder.error};
}

// The files on disk, each kept open from its check to its copy where the
// budget of open files allows, else opened again at its turn.
class FilesOnDisk : public MemberSource {
 public:
  FilesOnDisk(host::Copier& copier, host::HeldFiles& held, Gathered& gathered, std::string shownArchive)
      : copier_(copier),
        held_(held),
        sources_(gathered.sources),
        shownArchive_(std::move(shownArchive)),
        members_(std::move(gathered.members)) {}
  const std::vector<PackedMember>& members() const override { return members_; }

  // Only the plain layout's rule reads a member's bytes before its copy, and
  // it stops at the first member that does not chain: most lists cost one
  // read of the first member's first four bytes.
  std::size_t readAt(std::size_t k, std::uint64_t offset, format::Bytes into) override {
    Source& source = sources_[k];
    host::File reopened;
    host::File* file = held_.held(source.slot);
    if (file == nullptr) {
      host::SourceFacts facts;
      const FillOutcome outcome = openAgain(k, reopened, facts);
      if (!outcome.done()) {
        if (readFailure_.done()) {
          readFailure_ = outcome;
        }
        return 0;
      }
      file = &reopened;
    }
    const auto got = file->readAt(offset, into);
    if (!got.ok() && readFailure_.done()) {
      readFailure_ = {Fill::cannotRead, shownPath(source.path), got.error, {}};
    }
    return got.value;
  }
  FillOutcome readFailure() const override { return readFailure_; }

  FillOutcome copy(std::size_t k, host::File& out, std::span<const std::uint8_t> head, const host::HeldInterrupts& held,
                   Progress& progress) override {
    Source& source = sources_[k];
    host::File file;
    if (host::File* kept = held_.held(source.slot)) {
      file = std::move(*kept);
    } else {
      const FillOutcome outcome = openAgain(k, file, source.facts);
      if (!outcome.done()) {
        return outcome;
      }
    }
    // A file that grew meanwhile would be stored cut at the size measured:
    // on standard output the stream could not be taken back. The copy's
    // last read tells whether it goes on.
    const host::PastCount past = source.facts.regular ? host::PastCount::told : host::PastCount::ignored;
    const Span span{0, members_[k].size, source.facts.sparse, head, past};
    const PieceCopy copy = copyInPieces(copier_, {file, source.facts}, span, out, progress, held);
    file = host::File{};  // opened for reading only: nothing to lose
    if (copy.result.ok() && !copy.interrupted) {
      if (copy.result.goesOn) {
        return {Fill::changed, shownPath(source.path), 0, {}};
      }
      return {};  // the names are spelt for a message only
    }
    return copyOutcome(copy, shownPath(source.path), shownArchive_);
  }

 private:
  host::Copier& copier_;
  host::HeldFiles& held_;
  std::vector<Source>& sources_;
  std::string shownArchive_;
  std::vector<PackedMember> members_;
  FillOutcome readFailure_;

  // Member k opened again, which must be the regular file of the size the
  // walk opened, never a file put in its place since.
  FillOutcome openAgain(std::size_t k, host::File& into, host::SourceFacts& facts) {
    const Source& source = sources_[k];
    const host::FileIdentity seen = source.facts.identity;
    auto file = held_.reopen(source.slot, copier_, facts);
    if (!file.ok()) {
      return {Fill::cannotOpen, shownPath(source.path), file.error, {}};
    }
    if (!facts.regular || facts.identity != seen || facts.size != members_[k].size) {
      return {Fill::changed, shownPath(source.path), 0, {}};
    }
    into = std::move(file.value);
    return {};
  }
};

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

}  // namespace

int runCreate(Context& context, const CreateOptions& options) {
  if (options.inputs.empty() && options.lists.empty()) {
    complain(context, "no files to store: name them, or a file that lists them with -T");
    return kUsage;
  }
  const ParsedRenaming renaming = parseRenaming(options.substitutions, options.flatten, options.shortNames);
  if (renaming.fault != SubstitutionFault::none) {
    complain(context, substitutionFaultSentence(renaming.fault, renaming.faulty));
    return kUsage;
  }
  const auto named = formatByExtension(options.archive);
  if (named && *named != Format::tq) {
    complain(context, "will not write a TQ file named " + shownPath(options.archive) +
                          ": its extension names another format (tq convert writes it from a TQ file)");
    return kUsage;
  }
  const bool toOutput = isStandardStream(options.archive);
  const Target target = toOutput ? standardOutputTarget(context)
                                 : openTarget(context, options.archive, options.force, nullptr, options.keepExisting);
  if (target.status != kSucceeded) {
    return target.status;
  }
  std::vector<std::string> inputs = options.inputs;
  for (const std::string& list : options.lists) {
    if (readNameList(context, list, inputs) != kSucceeded) {
      return kFailed;
    }
  }
  const auto base = host::Folder::open(options.folder);
  if (!base.ok()) {
    return complain(context, "cannot open folder " + shownPath(options.folder) + because(base.error));
  }
  // Each source by its place among the files held, once the walk has found
  // them all: one past the budget is opened again the way the walk reached it.
  std::vector<const Source*> bySlot;
  host::HeldFiles held(std::numeric_limits<std::size_t>::max(), kOwnFiles,
                       [&](std::size_t slot) { return reopen(base.value, options.dereference, *bySlot[slot]); });
  Walk walk{base.value,
            options,
            target.existing.kind == host::PathKind::regular ? target.existing.identity : host::FileIdentity{},
            false,
            {},
            held,
            0};
  Gathered gathered = gather(context, walk, inputs);
  std::vector<std::string> originals;
  if (gathered.status != kSucceeded ||
      fitAndEncode(context, renaming.renaming, options.verbose, options.codePage, gathered, originals) != kSucceeded) {
    return kFailed;
  }
  const Encoder encoded = [&](std::string_view text) { return format::encodeName(text, options.codePage); };
  const TooLongHint hint = [&](std::size_t k) { return tooLongHint(originals[k], renaming.renaming, encoded); };
  if (checkNames(context, walk, gathered, hint) != kSucceeded) {
    return kFailed;
  }
  bySlot.assign(walk.opened, nullptr);
  for (const Source& source : gathered.sources) {
    bySlot[source.slot] = &source;
  }
  FilesOnDisk members(context.copier, held, gathered, target.shown);
  const Destination destination = targetDestination(target);
  return writeTqFile(context,
                     {.destination = destination,
                      .framed = options.framed,
                      .verbose = options.verbose,
                      .quiet = options.quiet,
                      .namesChecked = true},
                     members, {});
}

void describeCreate(CLI::App& create, CreateOptions& options) {
  create.add_flag("--framed", options.framed, "Write tqpak's framed layout instead of the plain one");
  auto* force = create.add_flag("--force", options.force, "Replace the target even if it is not a TQ file");
  create
      .add_flag("-k,--keep-old-files", options.keepExisting,
                "Refuse the run, before any write, if the target exists; never replace it")
      ->excludes(force);
  create.add_flag("-v", options.verbose, "Print each name as its member is written");
  create.add_flag("-q", options.quiet, "Show no progress");
  create.add_option("-C", options.folder, "Find the files in this folder (ARCHIVE and -T stay where tq started)")
      ->type_name("DIR");
  create
      .add_option("-T,--files-from", options.lists,
                  "Add the files named in this file, one a line (- reads standard input)")
      ->type_name("FILE")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  addExcludeOption(create, options.excluded, "files");
  create.add_flag("--dereference", options.dereference, "Follow symbolic links, storing what they lead to");
  addRenamingOptions(create, options.substitutions, options.flatten, options.shortNames);
  addCodePageOption(create, options.codePage, options.pageChoice, false);
  create.add_option("ARCHIVE", options.archive, "The TQ file to write, - for standard output")->required();
  create.add_option("FILE", options.inputs, "Files, and folders whose files are added");
}

Output createOutput(const CreateOptions& options) {
  const bool carriesData = isStandardStream(options.archive);
  return {.isResult = carriesData || options.verbose, .carriesData = carriesData};
}

}  // namespace tq::cli
