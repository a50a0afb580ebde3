// tq check: reads the directory and every member's bytes and says whether
// the archive is sound; notes what one DOS tool would take and another not.
#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "tq/place/host_names.h"
#include "tq/cli/hashing.h"
#include "tq/cli/opening.h"
#include "tq/lib/manifest.h"
#include "tq/place/member_reading.h"
#include "tq/cli/code_page_choice.h"
#include "tq/cli/commands.h"
#include "tq/lib/findings.h"
#include "tq/lib/name_rules.h"
#include "tq/cli/convert/other_format.h"
#include "tq/words/damage.h"
#include "tq/words/findings.h"
#include "tq/place/standard_streams.h"
#include "format/member_name.h"
#include <CLI/CLI.hpp>
#include "tq/cli/options.h"
#include "tq/words/formats.h"

namespace tq::cli {
namespace {

using Json = nlohmann::ordered_json;

// The form of check --json; a form that drops or changes a field gets the
// next number.
constexpr int kJsonForm = 1;

// Null when there is no archive, the finding names no member, or the index lies past the end. A
// name that did not decode whole is given as null, and the zero-based index still tells which
// member is meant.
Json memberJson(const std::optional<TqArchive>& archive, std::optional<std::size_t> k) {
  if (!archive || !k || *k >= archive->members.size()) {
    return nullptr;
  }
  const Member& member = archive->members[*k];
  return {{"index", *k}, {"name", member.whole ? Json(member.name) : Json()}};
}

// Every key is present in each finding; a finding about one member, or about none, has null in the
// places it does not use.
Json findingJson(const Finding& finding, const std::optional<TqArchive>& archive) {
  return {{"kind", findingKindName(finding)},
          {"member", memberJson(archive, finding.member)},
          {"other", memberJson(archive, finding.other)},
          {"sentence", findingSentence(finding, archive)}};
}

// The reading the layout rule leaves open beside the one taken, null for
// none: the other of an archive that reads two ways, or the plain reading
// of a framed one whose offsets also read so.
Json otherReadingJson(const TqArchive& archive, const Findings& found) {
  switch (archive.damage.kind) {
    case DamageKind::readsTwoWays:
      return {{"layout", "framed"}, {"members", archive.damage.framedMembers}};
    case DamageKind::readsTwoWaysStrayTail:
      return {{"layout", "framed"}, {"members", archive.damage.plainMembers}};
    default:
      break;
  }
  // Reached when the damage kind names no second reading. The sign here is a finding instead, and
  // the count given is that of the members already read.
  const bool alsoPlain = std::any_of(
      found.begin(), found.end(), [](const Finding& finding) { return finding.kind == FindingKind::alsoReadsPlain; });
  if (alsoPlain) {
    return {{"layout", "plain"}, {"members", archive.members.size()}};
  }
  return nullptr;
}

// Folds every end other than whole and cut into "missing"; whyOf keeps the reason apart, so a
// reader of the JSON can use the coarse state alone.
std::string_view stateOf(format::MemberEnd end) {
  switch (end) {
    case format::MemberEnd::whole:
      return "whole";
    case format::MemberEnd::cut:
      return "cut";
    default:
      return "missing";
  }
}

// Has no default case, so a compiler that checks switches over enums can point out an end added
// later without its word. A whole member has no reason and gets the empty text.
std::string_view whyOf(format::MemberEnd end) {
  switch (end) {
    case format::MemberEnd::whole:
      break;
    case format::MemberEnd::cut:
      return "cut";
    case format::MemberEnd::pastEnd:
      return "past_end";
    case format::MemberEnd::lengthCut:
      return "length_cut";
    case format::MemberEnd::insideDirectory:
      return "inside_directory";
    case format::MemberEnd::outOfOrder:
      return "out_of_order";
    case format::MemberEnd::nextBefore:
      return "next_before";
  }
  return {};
}

// Of a damaged archive whose layout salvage can tell: each member as
// salvage finds it, whole, cut (with the bytes the file holds of it) or
// missing; null otherwise.
Json damageMapJson(const TqArchive& archive) {
  if (!archive.damage || !archive.salvageLayout) {
    return nullptr;
  }
  Json map = Json::array();
  // Stops at the shorter of the two lists, since each entry needs both an extent and a member of
  // the same index.
  for (std::size_t k = 0; k < archive.extents.size() && k < archive.members.size(); ++k) {
    const format::MemberExtent& extent = archive.extents[k];
    Json entry = memberJson(archive, k);
    entry["state"] = stateOf(extent.end);
    entry["offset"] = extent.offset;
    entry["size"] = extent.size;
    if (extent.end == format::MemberEnd::whole) {
      entry["present"] = extent.size;
      entry["why"] = nullptr;
      entry["sentence"] = nullptr;
    } else {
      // Counts from the start of the member's bytes, not from its offset field: a cut member that
      // starts at 900 in a file of 1000 has 100 present. The test against the size keeps the
      // subtraction from going below zero; members that are missing get 0.
      entry["present"] =
          extent.end == format::MemberEnd::cut && extent.start < archive.size ? archive.size - extent.start : 0;
      entry["why"] = whyOf(extent.end);
      entry["sentence"] = whereBytesStop(archive, k);
    }
    map.push_back(std::move(entry));
  }
  return map;
}

Json layoutJson(const std::optional<Layout> layout) { return layout ? Json(layoutName(*layout)) : Json(); }

// Without an archive the fields that describe one are null, while the problems and notes are still
// listed. The explicit Json() in the conditionals gives both arms one type and stands for null.
std::string jsonReport(const std::optional<TqArchive>& archive, const Findings& found) {
  Json problems = Json::array();
  Json notes = Json::array();
  // One pass sorts the findings into two arrays and keeps their order within each.
  for (const Finding& finding : found) {
    (finding.problem() ? problems : notes).push_back(findingJson(finding, archive));
  }
  // The ordered Json type keeps the keys as written here. The dump below has no indentation, so
  // the report is a single line, and bytes that are not valid UTF-8 are replaced rather than
  // making the dump throw.
  const Json report = {
      {"form", kJsonForm},
      {"verdict", anyProblem(found) ? "problems" : "sound"},
      {"layout", archive ? layoutJson(readingLayout(*archive)) : Json()},
      {"members", archive ? Json(archive->members.size()) : Json()},
      {"size", archive ? Json(archive->size) : Json()},
      {"code_page", archive ? Json(format::codePageNumber(archive->codePage)) : Json()},
      {"other_reading", archive ? otherReadingJson(*archive, found) : Json()},
      {"problems", problems},
      {"notes", notes},
      {"damage_map", archive ? damageMapJson(*archive) : Json()},
      {"damage_map_layout", archive && archive->damage ? layoutJson(salvageReading(*archive)) : Json()},
  };
  // Every character past ASCII as \u, as list --json writes them.
  return report.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

// Loads the hash, opens the archive, reads the members' bytes where the directory allows it, then
// has findingsOf judge what was read. The status is kSucceeded only if no finding is a problem and
// the output could be written; notes alone do not fail the check.
int runCheck(Context& context, const CheckOptions& options) {
  const std::string shown = shownArchive(options.archive);
  // Loaded before the archive is opened, so a hash that cannot be had stops the run early: kUsage
  // where tq is built without hashing, kFailed where loading it failed.
  Hasher hasher;
  if (!options.hash.empty() && loadHasher(context, options.hash, hasher) != kSucceeded) {
    return hashingBuilt() ? kFailed : kUsage;
  }
  OpenedArchive opened = openTqArchive(
      context, options.archive, options.layout,
      {.otherFormats = true, .judged = true, .codePage = options.codePage, .pageChoice = options.pageChoice});
  if (opened.status != kSucceeded) {
    return opened.status;
  }
  // An archive of another format opens with success and opened.other set, so it has to be dealt
  // with before opened.archive is used as a TQ archive.
  if (opened.other && options.json) {
    return complain(context, "--json reports on TQ files, and " + shown + " is " + anArchiveOf(*opened.other) +
                                 " (check without --json says what convert would make of it)");
  }
  if (opened.other) {
    if (hasher.isLoaded()) {
      return complain(context, "cannot hash the members of " + anArchiveOf(*opened.other) + ": convert it first");
    }
    return checkOther(context, opened.file, *opened.other, shown, options.codePage);
  }
  // Stays empty for a file that is not TQ; findingsOf and jsonReport take that as a case of its
  // own. After the move, only read holds the archive, while opened.file still serves for the
  // members' bytes.
  std::optional<TqArchive> read;
  if (!opened.notTq) {
    read = std::move(opened.archive);
  }
  std::string text;  // the hashes first, where the members were read
  // Members are read only where the directory shows no damage. The list points into read->members,
  // so that vector must stay unchanged while the list is in use.
  if (read && !read->damage) {
    std::vector<const Member*> members;
    for (const Member& member : read->members) {
      members.push_back(&member);
    }
    if (hasher.isLoaded()) {
      std::vector<std::string> hashes;
      if (readHashes(context, opened.file, members, hasher, options.archive, hashes) != kSucceeded) {
        return kFailed;
      }
      // Reading for the hashes also covers the check that every byte can be read, so readMembers
      // runs only when no hash was asked for. A read error ends the run with a complaint and no
      // verdict.
      text = manifestLines(read->members, members, hashes, kHostNames);
    } else if (const MemberReadFailure failed = readMembers(opened.file, members); failed.error != 0) {
      return complain(context,
                      "cannot read " + shown + " in member " + shownName(failed.member) + because(failed.error));
    }
  }
  const Findings found = findingsOf(read, options.layout, kHostNames);
  // say comes first in the condition, so the report is written even when there are problems; they
  // only turn the status to kFailed.
  if (options.json) {
    return say(context, jsonReport(read, found)) && !anyProblem(found) ? kSucceeded : kFailed;
  }
  // Notes take the one form and stream of every tq note; the problems and
  // the verdict are the check's result, on standard output.
  for (const Finding& finding : found) {
    if (!finding.problem()) {
      note(context, shown + ": " + findingSentence(finding, read));
    }
  }
  // The problems, and the salvage lines if asked for, are gathered in text and written in one
  // call. The result of that write is ignored because the status is kFailed either way.
  if (anyProblem(found)) {
    for (const Finding& finding : found) {
      if (finding.problem()) {
        text += shown + ": " + findingSentence(finding, read) + "\n";
      }
    }
    if (options.salvage && read) {
      for (const std::string& line : salvageLines(*read)) {
        text += shown + ": " + line + "\n";
      }
    }
    (void)say(context, text);
    return kFailed;
  }
  // read must hold an archive here: this relies on findingsOf giving a problem whenever read is
  // empty, as that returns above.
  text += shown + ": " + soundVerdict(*read) + "\n";
  return say(context, text) ? kSucceeded : kFailed;
}

void describeCheck(CLI::App& check, CheckOptions& options) {
  check.add_flag("--salvage", options.salvage, "Also list what extract --salvage would take");
  // The pointer is kept so that --hash can exclude --json: the JSON branch of runCheck never
  // prints text, where the hashes are put.
  auto* json =
      check.add_flag("--json", options.json, "One JSON object: verdict, layout, problems, notes and damage map");
  addHashOption(check, options.hash, "Each member's checksum, in sha256sum's form, before the verdict")->excludes(json);
  addLayoutOption(check, options.layout);
  addCodePageOption(check, options.codePage, options.pageChoice, true);
  check.add_option("ARCHIVE", options.archive, "The TQ file, - for standard input")->required();
}

// True with or without --json, since both the plain verdict and the JSON report go to standard
// output.
Output checkOutput(const CheckOptions&) { return {.isResult = true}; }

}  // namespace tq::cli
