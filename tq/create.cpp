// tq create: packs files, and the regular files below folders, into a new TQ
// file of either layout, byte for byte what tqmake or tqpak writes for the
// same names. Every name, size and limit is checked, and every member opened
// and looked at, before the archive's temporary file is created; a member
// stays open from that look to its copy.
#include <algorithm>
#include <utility>
#include <vector>

#include "format/archive_layout.h"
#include "format/layout.h"
#include "format/member_name.h"
#include "format/code_page.h"
#include "tq/commands.h"
#include "tq/formats.h"
#include "tq/packing.h"
#include "tq/picking.h"
#include "tq/standard_streams.h"

namespace tq::cli {
namespace {

// A file a walk found: where it is and the name it is stored as, UTF-8
// until encoded.
struct Found {
  std::string path;
  std::string stored;
  std::string name;  // once encoded: the name as text
};

struct Source {
  std::string path;    // as the host opens it below the folder -C names
  bool named = false;  // named itself, not found in a folder
  // Opened when it was measured and kept for its copy, where the budget of
  // open files allows: one open a member.
  host::File file;
  host::SourceFacts facts;
};

// The sources and, one a source, the members they become.
struct Gathered {
  std::vector<Source> sources;
  std::vector<PackedMember> members;
  int status = kSucceeded;

  void add(Found&& found, bool named) {
    Source& source = sources.emplace_back();
    source.path = std::move(found.path);
    source.named = named;
    PackedMember& member = members.emplace_back();
    member.name = std::move(found.name);
    member.stored = std::move(found.stored);
  }
};

// What a walk through the files named needs: where they are found, the
// archive being written as the walk may meet it, and what to leave out.
struct Walk {
  const host::Folder& base;  // -C's folder, or the current one
  const CreateOptions& options;
  host::FileIdentity archive;  // when it exists
  bool rooted = false;         // a name lost its leading slash
  // The folders being walked, to refuse a link that leads back to one.
  std::vector<host::FileIdentity> above;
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

int gatherFolder(Context& context, Walk& walk, const std::string& path, const std::string& stored,
                 std::vector<Found>& found);

// One entry of a folder, of the kind it is, links followed with
// --dereference.
int gatherEntry(Context& context, Walk& walk, const std::string& path, const std::string& stored, host::PathKind kind,
                host::FileIdentity identity, std::vector<Found>& found) {
  if (kind == host::PathKind::symbolicLink && walk.options.dereference) {
    const auto info = walk.base.lookAt(path, host::Follow::links);
    if (!info.ok() || info.value.kind == host::PathKind::missing) {
      note(context, "skipping symbolic link " + shownPath(path) + ": it leads nowhere");
      return kSucceeded;
    }
    kind = info.value.kind;
    identity = info.value.identity;
  }
  switch (kind) {
    case host::PathKind::regular:
      if (isTheArchive(walk, path, identity)) {
        note(context, "skipping " + shownPath(path) + ": it is the archive being written");
        break;
      }
      found.push_back({path, stored, {}});
      break;
    case host::PathKind::folder:
      if (std::find(walk.above.begin(), walk.above.end(), identity) != walk.above.end()) {
        note(context, "skipping " + shownPath(path) + ": it leads back to a folder above it");
        break;
      }
      walk.above.push_back(identity);
      if (gatherFolder(context, walk, path, stored, found) != kSucceeded) {
        return kFailed;
      }
      walk.above.pop_back();
      break;
    case host::PathKind::symbolicLink:
      note(context, "skipping symbolic link " + shownPath(path));
      break;
    default:
      note(context, "skipping " + shownPath(path) + ": not a regular file");
      break;
  }
  return kSucceeded;
}

// The regular files below a folder, their stored names the folder's and
// their path below it joined with `\`; links (unless followed) and other
// files are skipped, and so is the archive, as tar skips its own.
int gatherFolder(Context& context, Walk& walk, const std::string& path, const std::string& stored,
                 std::vector<Found>& found) {
  auto entries = walk.base.listAt(path);
  if (!entries.ok()) {
    return complain(context, "cannot read folder " + shownPath(path) + because(entries.error));
  }
  // In the order of their names, so that the notes come in an order too.
  std::sort(entries.value.begin(), entries.value.end(),
            [](const host::FolderEntry& a, const host::FolderEntry& b) { return a.name < b.name; });
  const bool endsInSlash = path.back() == '/' || path.back() == '\\';
  for (const host::FolderEntry& entry : entries.value) {
    const std::string childPath = endsInSlash ? path + entry.name : path + "/" + entry.name;
    const std::string childStored = storedName(walk, stored.empty() ? entry.name : stored + "\\" + entry.name);
    if (isExcluded(walk, childStored)) {
      continue;
    }
    if (gatherEntry(context, walk, childPath, childStored, entry.kind, entry.identity, found) != kSucceeded) {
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

int encodeName(Context& context, format::CodePage page, Found& found) {
  auto encoded = format::encodeName(found.stored, page);
  if (!encoded) {
    return complain(context, "cannot store " + shownPath(found.stored) + ": not a name code page " +
                                 std::to_string(format::codePageNumber(page)) + " can spell");
  }
  found.name = std::exchange(found.stored, std::move(*encoded));
  return kSucceeded;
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
      Found named{input, std::move(stored), {}};
      if (encodeName(context, walk.options.codePage, named) != kSucceeded) {
        gathered.status = kFailed;
        return gathered;
      }
      gathered.add(std::move(named), true);
      continue;
    }
    if (info.value.kind != host::PathKind::folder) {
      gathered.status = complain(context, "cannot store " + shownPath(input) + ": not a regular file or a folder");
      return gathered;
    }
    std::vector<Found> found;
    walk.above = {info.value.identity};
    if (gatherFolder(context, walk, input, stored, found) != kSucceeded) {
      gathered.status = kFailed;
      return gathered;
    }
    for (Found& file : found) {
      if (encodeName(context, walk.options.codePage, file) != kSucceeded) {
        gathered.status = kFailed;
        return gathered;
      }
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.stored < b.stored; });
    for (Found& file : found) {
      gathered.add(std::move(file), false);
    }
  }
  if (walk.rooted) {
    note(context, std::string(kRootDropped));
  }
  return gathered;
}

int checkNames(Context& context, const Walk& walk, const Gathered& gathered) {
  // A file found in a folder that is the archive was skipped there.
  for (std::size_t k = 0; k < gathered.sources.size(); ++k) {
    if (gathered.sources[k].named && namesTheArchive(walk, gathered.sources[k].path)) {
      return complain(context,
                      "cannot store " + shownName(gathered.members[k].name) + ": it is the archive being written");
    }
  }
  return reportAll(context, packingProblems(gathered.members, walk.options.framed));
}

// Kept for the standard streams, the archive, the folders and the
// libraries' own.
constexpr std::size_t kOwnFiles = 64;

// Opens each member: its size, and that it is not the archive under
// another name. The first ones the budget
// of open files allows stay open for their copy; the rest are opened again
// then.
int measure(Context& context, const Walk& walk, Gathered& gathered) {
  const std::size_t limit = host::openFileLimit();
  const std::size_t kept = limit > kOwnFiles ? limit - kOwnFiles : 0;
  for (std::size_t k = 0; k < gathered.sources.size(); ++k) {
    Source& source = gathered.sources[k];
    PackedMember& member = gathered.members[k];
    auto file = context.copier.openSource(walk.base.openAt(source.path), source.facts);
    if (!file.ok()) {
      return complain(context, "cannot open " + shownPath(source.path) + because(file.error));
    }
    if (walk.archive != host::FileIdentity{} && source.facts.identity == walk.archive) {
      return complain(context, "cannot store " + shownName(member.name) + ": it is the archive being written");
    }
    const auto size = source.facts.regular ? host::Result<std::uint64_t>{source.facts.size, 0} : file.value.size();
    if (!size.ok()) {
      return complain(context, "cannot read " + shownPath(source.path) + because(size.error));
    }
    member.size = size.value;
    if (k < kept) {
      source.file = std::move(file.value);
    }
  }
  return kSucceeded;
}

// The files on disk, each kept open from its check to its copy where the
// budget of open files allows, else opened again at its turn.
class FilesOnDisk : public MemberSource {
 public:
  FilesOnDisk(host::Copier& copier, const host::Folder& base, Gathered& gathered, std::string shownArchive)
      : copier_(copier),
        base_(base),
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
    host::File* file = &source.file;
    if (!file->isOpen()) {
      auto opened = base_.openAt(source.path);
      if (!opened.ok()) {
        noteFailure(source, opened.error);
        return 0;
      }
      reopened = std::move(opened.value);
      file = &reopened;
    }
    const auto got = file->readAt(offset, into);
    if (!got.ok()) {
      noteFailure(source, got.error);
    }
    return got.value;
  }
  FillOutcome readFailure() const override { return readFailure_; }

  FillOutcome copy(std::size_t k, host::File& out, std::span<const std::uint8_t> head, const host::HeldInterrupts& held,
                   Progress& progress) override {
    Source& source = sources_[k];
    if (!source.file.isOpen()) {
      auto file = copier_.openSource(base_.openAt(source.path), source.facts);
      if (!file.ok()) {
        return {Fill::cannotOpen, shownPath(source.path), file.error, {}};
      }
      if (source.facts.regular && source.facts.size != members_[k].size) {
        return {Fill::changed, shownPath(source.path), 0, {}};
      }
      source.file = std::move(file.value);
    }
    // A file that grew meanwhile would be stored cut at the size measured:
    // on standard output the stream could not be taken back. The copy's
    // last read tells whether it goes on.
    const host::PastCount past = source.facts.regular ? host::PastCount::told : host::PastCount::ignored;
    const Span span{0, members_[k].size, source.facts.sparse, head, past};
    const PieceCopy copy = copyInPieces(copier_, {source.file, source.facts}, span, out, progress, held);
    source.file = host::File{};  // opened for reading only: nothing to lose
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
  const host::Folder& base_;
  std::vector<Source>& sources_;
  std::string shownArchive_;
  std::vector<PackedMember> members_;
  FillOutcome readFailure_;

  void noteFailure(const Source& source, int error) {
    if (readFailure_.done()) {
      readFailure_ = {Fill::cannotRead, shownPath(source.path), error, {}};
    }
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
  Walk walk{base.value,
            options,
            target.existing.kind == host::PathKind::regular ? target.existing.identity : host::FileIdentity{},
            false,
            {}};
  Gathered gathered = gather(context, walk, inputs);
  if (gathered.status != kSucceeded || checkNames(context, walk, gathered) != kSucceeded ||
      measure(context, walk, gathered) != kSucceeded) {
    return kFailed;
  }
  FilesOnDisk members(context.copier, base.value, gathered, target.shown);
  const Destination destination = targetDestination(target);
  return writeTqFile(context, {destination, options.framed, options.verbose, options.quiet, true}, members, {});
}

}  // namespace tq::cli
