// tq identify: of each file named, or below each folder with -r, whether
// it is a TQ file and how sure tq is, another archive, or neither; from its
// head and directory alone. A file is opened only once a look without
// following links finds it regular, and judged again on the descriptor, so
// a named pipe or a device is never opened for reading.
#include <algorithm>
#include <cerrno>
#include <span>
#include <vector>
#include <nlohmann/json.hpp>

#include "host/folder.h"
#include "tq/cli/commands.h"
#include "tq/cli/hashing.h"
#include "tq/cli/options.h"
#include "tq/lib/identify.h"
#include "tq/place/host_names.h"
#include "tq/words/findings.h"
#include <CLI/CLI.hpp>

namespace tq::cli {
namespace {

// What a path is, as a line tells it.
enum class Kind { tq, other, neither, folder, link, special, unreadable };

// The length of this array sizes counts_, which is indexed by the enum's own value. A Kind added
// to the enum but not here would be counted past the end of counts_.
constexpr Kind kKinds[] = {Kind::tq,   Kind::other,   Kind::neither,   Kind::folder,
                           Kind::link, Kind::special, Kind::unreadable};

// These words are the "kind" values of the --json lines, so scripts may depend on their spelling.
// The switch has no default, and the return after it covers a value outside the enum.
std::string_view kindName(Kind kind) {
  switch (kind) {
    case Kind::tq:
      return "tq";
    case Kind::other:
      return "other";
    case Kind::neither:
      return "neither";
    case Kind::folder:
      return "folder";
    case Kind::link:
      return "link";
    case Kind::special:
      return "special";
    case Kind::unreadable:
      return "unreadable";
  }
  return "neither";
}

// The outcome for one path, built by visit and its helpers and handed to report. The kind decides
// which fields mean anything; the rest keep their defaults, so an unreadable file has size 0 and
// no hash.
struct Found {
  Kind kind = Kind::neither;
  std::uint64_t size = 0;
  Identity identity;   // of a regular file read
  std::string reason;  // of a link not followed, a folder not walked, an unreadable file
  std::string hash;    // of a regular file read, with --hash: its checksum
};

// Call named once for each path of the command line, then finish once at the end; counts and the
// failure flag carry over from path to path. The context, options and hasher are held by reference
// and must outlive the walk.
class Walk {
 public:
  Walk(Context& context, const IdentifyOptions& options, const Hasher& hasher)
      : context_(context), options_(options), hasher_(hasher) {}

  // The path as named, below the current folder or absolute.
  void named(const host::Folder& here, const std::string& path) { visit(here, path, path, true); }

  int finish() {
    std::vector<std::string> parts;
    // The total covers every path reported. A folder that was walked is not reported itself, so it
    // adds nothing here, while one passed over without -r counts as one.
    std::size_t total = 0;
    for (std::size_t k = 0; k < std::size(kKinds); ++k) {
      total += counts_[k];
    }
    // Kinds with a count of zero drop out of the summary. With 2 certain TQ files and 1 neither,
    // the total is 3 and two parts remain, the first put after ": " and the second after ", ".
    const auto add = [&](std::size_t count, const std::string& text) {
      if (count > 0) {
        parts.push_back(text);
      }
    };
    // TQ files are told in two parts, certain and likely. report raises exactly one of the two for
    // each TQ file, so together they make up count(Kind::tq).
    add(certain_, counted(certain_, "TQ file") + " certain");
    add(likely_, counted(likely_, "TQ file") + " likely");
    add(count(Kind::other), counted(count(Kind::other), "other archive"));
    add(count(Kind::neither), std::to_string(count(Kind::neither)) + " neither");
    add(count(Kind::folder), counted(count(Kind::folder), "folder") + " not walked");
    add(count(Kind::link), counted(count(Kind::link), "link") + " not followed");
    add(count(Kind::special), counted(count(Kind::special), "special file") + " not read");
    add(count(Kind::unreadable), std::to_string(count(Kind::unreadable)) + " unreadable");
    std::string summary = "identified " + counted(total, "path");
    for (std::size_t k = 0; k < parts.size(); ++k) {
      summary += (k == 0 ? ": " : ", ") + parts[k];
    }
    (void)host::writeText(context_.console.err, "tq: " + summary + "\n");
    // An unreadable path or a refused line fails the command. Finding no TQ file, or passing over
    // links, folders and special files, does not.
    return failed_ || count(Kind::unreadable) > 0 ? kFailed : kSucceeded;
  }

 private:
  std::size_t count(Kind kind) const { return counts_[static_cast<std::size_t>(kind)]; }

  // name is reached from folder; path is what the lines show.
  void visit(const host::Folder& folder, const std::string& name, const std::string& path, bool top) {
    // Once output has been refused, the loops above still run, but each visit returns here, so
    // nothing more is looked at or opened.
    if (failed_) {
      return;
    }
    // The same choice is handed to the look and to the later open of a file, so both treat a link
    // alike.
    const host::Follow follow = options_.dereference ? host::Follow::links : host::Follow::notLinks;
    const auto info = folder.lookAt(name, follow);
    // A missing path comes back as a look that succeeded and so carries no error of its own;
    // ENOENT stands in to give the line a reason.
    if (!info.ok() || info.value.kind == host::PathKind::missing) {
      report(path, unreadable(info.ok() ? ENOENT : info.error));
      return;
    }
    switch (info.value.kind) {
      case host::PathKind::regular:
        report(path, readFile(folder, name, follow));
        return;
      case host::PathKind::symbolicLink:
        report(path, said(Kind::link, "not followed (--dereference follows it)"));
        return;
      case host::PathKind::folder:
        if (!options_.recursive) {
          report(path, said(Kind::folder, "not walked (-r walks it)"));
          return;
        }
        walkFolder(folder, name, path, top, info.value.identity);
        return;
      default:
        report(path, said(Kind::special, "not a regular file, not read"));
        return;
    }
  }

  // Walks depth first, calling back into visit for each entry. A folder walked without trouble
  // gets no line of its own; one that leads back, or cannot be opened or listed, gets one line and
  // is not entered.
  void walkFolder(const host::Folder& folder, const std::string& name, const std::string& path, bool top,
                  const host::FileIdentity& identity) {
    // A link followed back to a folder being walked would walk it forever.
    if (std::find(walking_.begin(), walking_.end(), identity) != walking_.end()) {
      // Only the folders now being walked are compared. Two links side by side to one folder are
      // therefore both walked, while a link inside a folder back to that folder stops here.
      report(path, said(Kind::link, "leads back to a folder above it, not followed"));
      return;
    }
    // A path of the command line may have several parts or be absolute, and with --dereference an
    // entry may be a link. Other entries found by the walk are single names, opened strictly below
    // the folder already held.
    auto below = top || options_.dereference ? folder.folderAt(name) : folder.openBelow(name, false);
    if (!below.ok()) {
      report(path, unreadable(below.error));
      return;
    }
    auto entries = below.value.listAt("");
    if (!entries.ok()) {
      report(path, unreadable(entries.error));
      return;
    }
    // Sorting makes the order of the lines the same from run to run, whatever order the file
    // system lists its entries in.
    std::sort(entries.value.begin(), entries.value.end(),
              [](const host::FolderEntry& a, const host::FolderEntry& b) { return a.name < b.name; });
    // Pushed only after the folder has opened and listed, so the early returns above leave the
    // stack as it was. The pop after the loop must match it, or a later link to this folder would
    // be taken for a loop.
    walking_.push_back(identity);
    // Keeps a slash from being doubled: "a" and "a/" both give "a/b" for the entry b, and "/"
    // gives "/b".
    const std::string prefix = path.ends_with('/') ? path : path + "/";
    for (const host::FolderEntry& entry : entries.value) {
      visit(below.value, entry.name, prefix + entry.name, false);
    }
    walking_.pop_back();
  }

  // Opens, checks, identifies and, when asked, hashes one file through a single descriptor. A
  // failure at any step gives up what was found so far and returns only the unreadable reason.
  Found readFile(const host::Folder& folder, const std::string& name, host::Follow follow) {
    auto opened = folder.openAt(name, follow);
    if (!opened.ok()) {
      return unreadable(opened.error);
    }
    host::File& file = opened.value;
    // Swapped for something else since the look: not read.
    if (!file.isRegular()) {
      return said(Kind::special, "not a regular file, not read");
    }
    const auto size = file.size();
    if (!size.ok()) {
      return unreadable(size.error);
    }
    // The reader given to identify returns just a byte count, so a failed read leaves its error
    // here. It must be checked after identify, whose answer would otherwise rest on bytes that
    // never arrived.
    int error = 0;
    const format::ReadAt readAt = [&](std::uint64_t at, format::Bytes into) -> std::size_t {
      const auto got = file.readAt(at, into);
      if (!got.ok()) {
        error = got.error;
      }
      return got.value;
    };
    Found found;
    found.size = size.value;
    found.identity = identify(readAt, size.value, kHostNames);
    // Hashing is skipped once a read has failed. It does not depend on what identify found, so a
    // file that is neither gets its checksum too.
    if (error == 0 && hasher_.isLoaded()) {
      found.hash = hashOf(file, size.value, error);
    }
    if (error != 0) {
      return unreadable(error);
    }
    found.kind = found.identity.what == Identified::tq      ? Kind::tq
                 : found.identity.what == Identified::other ? Kind::other
                                                            : Kind::neither;
    return found;
  }

  // The whole file's checksum, read once in large pieces; "" where the
  // library would not start one or a read failed (its error set).
  std::string hashOf(host::File& file, std::uint64_t size, int& error) {
    Digest digest = hasher_.start();
    if (!digest.isStarted()) {
      error = EIO;
      return {};
    }
    // The buffer is made for the first file hashed and kept for those after it; a run without
    // --hash never allocates it.
    if (piece_.empty()) {
      piece_.resize(kHashPiece);
    }
    // Moves on by what was read, not by what was asked for, so short reads are fine. With full
    // reads, a file of 2,621,440 bytes takes two pieces of 1,048,576 and one of 524,288. An empty
    // file skips the loop and gets the checksum of no bytes.
    for (std::uint64_t at = 0; at < size;) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece_.size(), size - at));
      const auto got = file.readAt(at, std::span(piece_).first(want));
      // A read of nothing before the size is reached means the file has shrunk since it was
      // measured. It counts as an input error, as the loop would otherwise never end.
      if (!got.ok() || got.value == 0) {
        error = got.ok() ? EIO : got.error;
        return {};
      }
      digest.add(std::span(piece_).first(got.value));
      at += got.value;
    }
    std::string hash = digest.finish();
    if (hash.empty()) {
      error = EIO;  // the library failed on the bytes read
    }
    return hash;
  }

  static Found said(Kind kind, std::string reason) {
    Found found;
    found.kind = kind;
    found.reason = std::move(reason);
    return found;
  }

  static Found unreadable(int error) { return said(Kind::unreadable, host::errorText(error)); }

  // Each path that gets a line passes through here once, and the counts change nowhere else. The
  // counting comes before the writing, so a refused line is still in the summary.
  void report(const std::string& path, const Found& found) {
    ++counts_[static_cast<std::size_t>(found.kind)];
    if (found.kind == Kind::tq) {
      ++(found.identity.certainty == Certainty::certain ? certain_ : likely_);
    }
    // An unreadable path is told twice, as a complaint here and as a result line below, so output
    // read by a script still accounts for it.
    if (found.kind == Kind::unreadable) {
      complain(context_, "cannot read " + shownPath(path) + ": " + found.reason);
    }
    if (!say(context_, options_.json ? jsonLine(path, found) : textLine(path, found))) {
      failed_ = true;
    }
  }

  std::string textLine(const std::string& path, const Found& found) const {
    const Identity& identity = found.identity;
    std::string what;
    switch (found.kind) {
      case Kind::tq:
        what = "TQ file, " + std::string(identity.layout ? layoutName(*identity.layout) : "layout unknown") + ", " +
               counted(identity.members, "member") + ", " + std::string(certaintyName(identity.certainty)) + ", " +
               counted(found.size, "byte");
        if (identity.problem) {
          what += ": " + findingSentence(*identity.problem, identity.archive);
        }
        break;
      case Kind::other:
        // The format is read without a test, so identify must set it whenever it answers other;
        // the JSON line relies on the same.
        what = std::string(formatName(*identity.format)) + " archive, " + counted(found.size, "byte");
        break;
      case Kind::neither:
        what = "neither a TQ file nor an archive tq reads, " + counted(found.size, "byte");
        break;
      case Kind::folder:
        what = "folder, " + found.reason;
        break;
      case Kind::link:
        what = "symbolic link, " + found.reason;
        break;
      case Kind::special:
        what = found.reason;
        break;
      case Kind::unreadable:
        what = "cannot be read: " + found.reason;
        break;
    }
    if (!found.hash.empty()) {
      what += ", " + options_.hash + " " + found.hash;
    }
    return shownPath(path) + ": " + what + "\n";
  }

  std::string jsonLine(const std::string& path, const Found& found) const {
    const Identity& identity = found.identity;
    // The ordered form keeps keys as inserted, path and kind first. The path goes in as given,
    // where the text line passes it through shownPath.
    nlohmann::ordered_json line = {{"path", path}, {"kind", kindName(found.kind)}};
    switch (found.kind) {
      case Kind::tq:
        line["size"] = found.size;
        // An unknown layout is written as null, so the key is there for every TQ file. The problem
        // keys, in contrast, appear only when there is a problem.
        line["layout"] =
            identity.layout ? nlohmann::ordered_json(layoutName(*identity.layout)) : nlohmann::ordered_json();
        line["members"] = identity.members;
        line["certainty"] = certaintyName(identity.certainty);
        if (identity.problem) {
          line["problem"] = findingSentence(*identity.problem, identity.archive);
          line["problem_kind"] = findingKindName(*identity.problem);
        }
        break;
      case Kind::other:
        line["size"] = found.size;
        line["format"] = formatName(*identity.format);
        break;
      case Kind::neither:
        line["size"] = found.size;
        break;
      case Kind::unreadable:
        line["error"] = found.reason;
        break;
      // Folders, links and special files carry just path and kind; their reason is told in the
      // text form alone.
      default:
        break;
    }
    if (!found.hash.empty()) {
      line[options_.hash] = found.hash;
    }
    // Every character past ASCII as \u; bytes of a path that are not UTF-8
    // as U+FFFD.
    return line.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  }

  // What one read of a file to hash takes.
  static constexpr std::size_t kHashPiece = 1 << 20;

  Context& context_;
  const IdentifyOptions& options_;
  const Hasher& hasher_;
  std::vector<std::uint8_t> piece_;
  std::size_t counts_[std::size(kKinds)] = {};
  std::size_t certain_ = 0;
  std::size_t likely_ = 0;
  // The folders from the one named down to the one now being listed, outermost first; empty
  // between two paths of the command line.
  std::vector<host::FileIdentity> walking_;
  bool failed_ = false;  // standard output refused a line
};

}  // namespace

int runIdentify(Context& context, const IdentifyOptions& options) {
  Hasher hasher;
  if (!options.hash.empty() && loadHasher(context, options.hash, hasher) != kSucceeded) {
    // A tq built without hashing makes --hash a usage error; with hashing built in, a hasher that
    // will not load is a failure.
    return hashingBuilt() ? kFailed : kUsage;
  }
  auto here = host::Folder::open("");
  if (!here.ok()) {
    return complain(context, "cannot open the current folder" + because(here.error));
  }
  Walk walk(context, options, hasher);
  // One path's trouble does not stop the rest; it is counted, and finish turns it into the exit
  // status.
  for (const std::string& path : options.paths) {
    walk.named(here.value, path);
  }
  return walk.finish();
}

// The parser writes into options later, when it parses, so options must outlive the CLI::App.
void describeIdentify(CLI::App& identify, IdentifyOptions& options) {
  identify.add_flag("-r", options.recursive, "Identify the files below each folder named");
  identify.add_flag("--dereference", options.dereference, "Follow symbolic links");
  identify.add_flag("--json", options.json, "One JSON object a file");
  addHashOption(identify, options.hash, "Each file's checksum, read whole");
  identify.add_option("PATH", options.paths, "Files, and folders with -r")->required();
}

Output identifyOutput(const IdentifyOptions&) { return {.isResult = true}; }

}  // namespace tq::cli
