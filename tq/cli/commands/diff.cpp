// tq diff: a TQ file against a folder (each member against the file where
// extract would write it), or against another TQ file (members by name).
// As diff does: nothing and status 0 when all is the same, a line a
// difference and status 1, status 2 for trouble.
#include <algorithm>
#include <cerrno>
#include <set>

#include <nlohmann/json.hpp>

#include "format/stored_path.h"
#include "host/paths.h"
#include "tq/place/host_names.h"
#include "tq/cli/commands.h"
#include "tq/cli/refusing.h"
#include "tq/cli/opening.h"
#include "tq/lib/comparing.h"
#include "tq/lib/name_rules.h"
#include "tq/place/standard_streams.h"
#include <CLI/CLI.hpp>
#include "tq/cli/options.h"

namespace tq::cli {
namespace {

constexpr int kTrouble = 2;

// One difference found, with what its line names.
struct Found {
  Compared compared;
  std::string name;  // as shown: a member's name, or a path below the folder
  std::uint64_t size = 0;
  std::uint64_t otherSize = 0;
  std::string raw;  // the name or path as it is, for JSON
};

std::string_view jsonKind(Difference difference) {
  switch (difference) {
    case Difference::same:
      return "same";
    case Difference::differs:
      return "differs";
    case Difference::missing:
      return "missing";
    case Difference::notRegular:
      return "not_regular";
    case Difference::notInArchive:
      return "not_in_archive";
    case Difference::onlyInFirst:
      return "only_in_first";
    case Difference::onlyInSecond:
      return "only_in_second";
  }
  return {};
}

// The line for a difference; first and second name the two sides.
std::string lineOf(const Found& found, const std::string& first, const std::string& second) {
  switch (found.compared.difference) {
    case Difference::same:
      break;
    case Difference::differs:
      return found.name + ": differs from byte " + std::to_string(found.compared.at + 1) + " (" +
             counted(found.size, "byte") + " in " + first + ", " + std::to_string(found.otherSize) + " in " + second +
             ")";
    case Difference::missing:
      return found.name + ": missing from " + second;
    case Difference::notRegular:
      return found.name + ": not a regular file in " + second;
    case Difference::notInArchive:
      return found.name + ": not in " + first;
    case Difference::onlyInFirst:
      return found.name + ": only in " + first;
    case Difference::onlyInSecond:
      return found.name + ": only in " + second;
  }
  return {};
}

int report(Context& context, const DiffOptions& options, const std::vector<Found>& found, const std::string& first,
           const std::string& second) {
  std::string text;
  if (options.json) {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const Found& one : found) {
      nlohmann::ordered_json entry = {{"name", one.raw}, {"difference", jsonKind(one.compared.difference)}};
      if (one.compared.difference == Difference::differs) {
        entry["size"] = one.size;
        entry["other_size"] = one.otherSize;
        entry["first_different_byte"] = one.compared.at + 1;
      }
      all.push_back(std::move(entry));
    }
    // Every character past ASCII as \u, as list --json writes names.
    text = all.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  } else {
    for (const Found& one : found) {
      text += lineOf(one, first, second) + "\n";
    }
  }
  if (!text.empty() && !say(context, text)) {
    return kTrouble;
  }
  return found.empty() ? kSucceeded : kFailed;
}

// A member's bytes in its archive, a failed read kept.
format::ReadAt bytesOf(host::File& file, std::uint64_t start, int& error) {
  return [&file, start, &error](std::uint64_t at, format::Bytes into) -> std::size_t {
    const auto got = file.readAt(start + at, into);
    if (!got.ok() && error == 0) {
      error = got.error;
    }
    return got.value;
  };
}

// The files below the folder that no member names, their paths below it.
int unnamedFiles(Context& context, const host::Folder& folder, const std::string& below,
                 const std::set<std::string>& named, const std::string& shownFolder, std::vector<Found>& found) {
  auto entries = folder.listAt(below.empty() ? "" : below);
  if (!entries.ok()) {
    return complain(context,
                    "cannot read folder " + shownPath(below.empty() ? shownFolder : below) + because(entries.error));
  }
  std::sort(entries.value.begin(), entries.value.end(),
            [](const host::FolderEntry& a, const host::FolderEntry& b) { return a.name < b.name; });
  for (const host::FolderEntry& entry : entries.value) {
    const std::string path = below.empty() ? entry.name : below + "/" + entry.name;
    if (entry.kind == host::PathKind::folder) {
      if (unnamedFiles(context, folder, path, named, shownFolder, found) != kSucceeded) {
        return kFailed;
      }
    } else if (named.count(format::foldedName(path, kHostNames.ignoreCase)) == 0) {
      found.push_back({{Difference::notInArchive, 0}, shownPath(path), 0, 0, path});
    }
  }
  return kSucceeded;
}

// Where a member's path leads below the folder: the folder that holds its
// last part and what that part is, each folder part opened from the one
// above without following a link. A folder part that is missing, or is a
// file or a link, leaves the member's file missing, or not a regular file.
struct Reached {
  host::Folder below;  // the folder of the last part, unless it is the top
  bool atTop = true;
  std::string leaf;
  host::PathKind kind = host::PathKind::missing;
  int error = 0;  // a look that failed otherwise
};

Reached reach(const host::Folder& top, const std::string& path) {
  Reached reached;
  // Its parts between separators of either kind, as extract makes folders.
  std::vector<std::string> parts = format::storedPathParts(path);
  if (parts.empty()) {
    return reached;
  }
  reached.leaf = parts.back();
  parts.pop_back();
  const host::Folder* at = &top;
  host::Folder below;
  for (const std::string& part : parts) {
    const auto info = at->look(part);
    if (!info.ok()) {
      reached.error = info.error;
      return reached;
    }
    if (info.value.kind != host::PathKind::folder) {
      reached.kind = info.value.kind == host::PathKind::missing ? host::PathKind::missing : host::PathKind::other;
      return reached;
    }
    auto opened = at->openBelow(part, false);
    if (!opened.ok()) {
      reached.error = opened.error;
      return reached;
    }
    below = std::move(opened.value);
    at = &below;
  }
  const auto info = at->look(reached.leaf);
  if (!info.ok()) {
    reached.error = info.error;
    return reached;
  }
  reached.kind = info.value.kind;
  reached.atTop = parts.empty();
  reached.below = std::move(below);
  return reached;
}

int againstFolder(Context& context, const DiffOptions& options, OpenedArchive& opened) {
  const std::string shownFolder = shownPath(options.other);
  const auto folder = host::Folder::open(options.other);
  if (!folder.ok()) {
    complain(context, "cannot open folder " + shownFolder + because(folder.error));
    return kTrouble;
  }
  const TqArchive& archive = opened.archive;
  std::vector<std::string_view> names;
  for (const Member& member : archive.members) {
    names.push_back(member.name);
  }
  const DotsDropped undotted = withoutLeadingDots(names, kHostNames.ignoreCase);
  // The names extract would refuse are refused here too: their files would
  // lie outside the folder, or nowhere.
  std::vector<const Member*> all;
  for (const Member& member : archive.members) {
    all.push_back(&member);
  }
  if (refuseUnsafe(context, archive, all, undotted.names) != kSucceeded) {
    return kTrouble;
  }
  std::vector<Found> found;
  std::set<std::string> named;
  ByteComparer comparer;
  for (std::size_t k = 0; k < archive.members.size(); ++k) {
    const Member& member = archive.members[k];
    const std::string path = extractPath(undotted.names[k], kHostNames);
    named.insert(format::foldedName(path, kHostNames.ignoreCase));
    Found one{{}, shownName(member.name), member.size, 0, member.name};
    // Reached as extract writes it: through each folder part, never a link.
    const Reached reached = reach(folder.value, path);
    if (reached.error != 0) {
      complain(context, "cannot examine " + shownPath(options.other + "/" + path) + because(reached.error));
      return kTrouble;
    }
    if (reached.kind != host::PathKind::regular) {
      one.compared.difference = reached.kind == host::PathKind::missing ? Difference::missing : Difference::notRegular;
      found.push_back(std::move(one));
      continue;
    }
    const host::Folder& holding = reached.atTop ? folder.value : reached.below;
    auto file = holding.openAt(reached.leaf, host::Follow::notLinks);
    if (!file.ok()) {
      complain(context, "cannot open " + shownPath(options.other + "/" + path) + because(file.error));
      return kTrouble;
    }
    // Judged again on the file opened: one swapped in since the look (a
    // named pipe, say) is not read.
    const auto facts = context.copier.look(file.value);
    if (!facts.regular) {
      one.compared.difference = Difference::notRegular;
      found.push_back(std::move(one));
      continue;
    }
    one.otherSize = facts.size;
    int archiveError = 0;
    int fileError = 0;
    one.compared = comparer.compare(bytesOf(opened.file, member.dataStart, archiveError), member.size,
                                    bytesOf(file.value, 0, fileError), one.otherSize);
    if (archiveError != 0 || fileError != 0) {
      complain(context, "cannot read " + (archiveError != 0 ? shownArchive(options.archive) : shownPath(path)) +
                            because(archiveError != 0 ? archiveError : fileError));
      return kTrouble;
    }
    if (one.compared.difference != Difference::same) {
      found.push_back(std::move(one));
    }
  }
  if (options.all && unnamedFiles(context, folder.value, "", named, shownFolder, found) != kSucceeded) {
    return kTrouble;
  }
  return report(context, options, found, shownArchive(options.archive), shownFolder);
}

int againstArchive(Context& context, const DiffOptions& options, OpenedArchive& first) {
  OpenedArchive second = openTqArchive(context, options.other, options.layout,
                                       {.codePage = options.codePage, .pageChoice = options.pageChoice});
  if (second.status != kSucceeded) {
    return kTrouble;
  }
  const std::string shownFirst = shownArchive(options.archive);
  const std::string shownSecond = shownArchive(options.other);
  if (first.archive.layout != second.archive.layout && first.archive.layout != Layout::empty &&
      second.archive.layout != Layout::empty) {
    note(context, shownFirst + " is " + std::string(layoutName(first.archive.layout)) + ", " + shownSecond + " " +
                      std::string(layoutName(second.archive.layout)));
  }
  std::vector<std::string_view> one;
  std::vector<std::string_view> other;
  for (const Member& member : first.archive.members) {
    one.push_back(member.name);
  }
  for (const Member& member : second.archive.members) {
    other.push_back(member.name);
  }
  std::vector<Found> found;
  ByteComparer comparer;
  for (const Paired& pair : pairByName(one, other)) {
    if (!pair.second) {
      const std::string& name = first.archive.members[*pair.first].name;
      found.push_back({{Difference::onlyInFirst, 0}, shownName(name), 0, 0, name});
      continue;
    }
    if (!pair.first) {
      const std::string& name = second.archive.members[*pair.second].name;
      found.push_back({{Difference::onlyInSecond, 0}, shownName(name), 0, 0, name});
      continue;
    }
    const Member& a = first.archive.members[*pair.first];
    const Member& b = second.archive.members[*pair.second];
    int errorA = 0;
    int errorB = 0;
    const Compared compared = comparer.compare(bytesOf(first.file, a.dataStart, errorA), a.size,
                                               bytesOf(second.file, b.dataStart, errorB), b.size);
    if (errorA != 0 || errorB != 0) {
      complain(context,
               "cannot read " + (errorA != 0 ? shownFirst : shownSecond) + because(errorA != 0 ? errorA : errorB));
      return kTrouble;
    }
    if (compared.difference != Difference::same) {
      found.push_back({compared, shownName(a.name), a.size, b.size, a.name});
    }
  }
  return report(context, options, found, shownFirst, shownSecond);
}

}  // namespace

int runDiff(Context& context, const DiffOptions& options) {
  if (isStandardStream(options.other)) {
    complain(context, "tq diff reads standard input as its first archive only");
    return kUsage;
  }
  const auto other = host::examine(options.other, host::Follow::links);
  if (!other.ok() || other.value.kind == host::PathKind::missing) {
    complain(context, "cannot find " + shownPath(options.other) + because(other.ok() ? ENOENT : other.error));
    return kTrouble;
  }
  const bool folder = other.value.kind == host::PathKind::folder;
  if (options.all && !folder) {
    complain(context, "--all compares a TQ file with a folder, not with " + shownPath(options.other));
    return kUsage;
  }
  OpenedArchive opened = openTqArchive(context, options.archive, options.layout,
                                       {.codePage = options.codePage, .pageChoice = options.pageChoice});
  if (opened.status != kSucceeded) {
    return kTrouble;
  }
  return folder ? againstFolder(context, options, opened) : againstArchive(context, options, opened);
}

void describeDiff(CLI::App& diff, DiffOptions& options) {
  diff.add_flag("--all", options.all, "Also name the files of DIR that no member names");
  diff.add_flag("--json", options.json, "The differences as a JSON array");
  addLayoutOption(diff, options.layout);
  addCodePageOption(diff, options.codePage, options.pageChoice, true);
  diff.add_option("ARCHIVE", options.archive, "The TQ file, - for standard input")->required();
  diff.add_option("OTHER", options.other, "A folder, or another TQ file")->required();
  diff.footer("Exit status: 0 when all is the same, 1 when something differs, 2 for trouble.");
}

Output diffOutput(const DiffOptions&) { return {.isResult = true, .refused = kTrouble}; }

}  // namespace tq::cli
