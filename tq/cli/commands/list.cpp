// tq list: the members of an archive, by name, in columns or as JSON.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "text/shown.h"
#include "format/code_page.h"
#include "tq/cli/opening.h"
#include "tq/cli/commands.h"
#include "tq/cli/convert/other_format.h"
#include "tq/lib/picking.h"
#include <CLI/CLI.hpp>
#include "tq/cli/options.h"
#include "tq/cli/hashing.h"
#include "tq/lib/manifest.h"
#include "tq/place/host_names.h"
#include "tq/place/member_reading.h"
#include "tq/words/picking.h"
#include "tq/words/formats.h"

namespace tq::cli {
namespace {

// Turns the members picked from an archive into one text, as plain names, aligned columns, JSON or
// checksum lines. runList loads the hasher first, then opens the archive, picks members, hashes
// them if asked, and hands the finished text to a single call of say, so a failure along the way
// leaves no partial listing. An archive of another format leaves that path right after opening and
// goes to listOther. The members picked are pointers into the opened archive, which must stay
// alive and unchanged until the text is built.
std::string rightAligned(std::uint64_t value, std::size_t width) {
  std::string digits = std::to_string(value);
  // The test keeps the unsigned subtraction from wrapping when the digits fill or exceed the
  // width. The value 42 in a width of 5 gets three spaces before it.
  return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
}

// The archive's line tells of the whole archive; the member lines are of the
// members picked.
std::string longListing(const TqArchive& archive, const std::vector<const Member*>& picked) {
  std::string text = std::string(layoutName(archive.layout)) + ", " + counted(archive.members.size(), "member") + ", " +
                     counted(archive.size, "byte") + "\n";
  // The columns are as wide as their longest number among the members picked: offsets 8 and 1024
  // give a width of 4. With none picked, only the heading line is left.
  std::size_t offsetWidth = 0;
  std::size_t sizeWidth = 0;
  for (const Member* member : picked) {
    offsetWidth = std::max(offsetWidth, std::to_string(member->offset).size());
    sizeWidth = std::max(sizeWidth, std::to_string(member->size).size());
  }
  for (const Member* member : picked) {
    text += rightAligned(member->offset, offsetWidth) + " " + rightAligned(member->size, sizeWidth) + " " +
            shownName(member->name) + "\n";
  }
  return text;
}

// Each name decoded beside the bytes stored, so a script can decode them in
// a code page of its own choosing; null for a name the code page does not
// decode.
std::string jsonListing(const TqArchive& archive, const std::vector<const Member*>& picked, const std::string& hashKey,
                        const std::vector<std::string>& hashes) {
  // Made an array from the start, so that a listing of no members writes [] and not null.
  nlohmann::ordered_json members = nlohmann::ordered_json::array();
  for (const Member* member : picked) {
    members.push_back({{"name", member->whole ? nlohmann::ordered_json(member->name) : nlohmann::ordered_json()},
                       {"stored", text::hexOf(member->stored)},
                       {"offset", member->offset},
                       {"size", member->size}});
    // hashes is either empty or holds one entry for each member picked, in the same order. The
    // member has just been added, so its place is the size less one: the third member takes
    // hashes[2].
    if (!hashes.empty()) {
      members.back()[hashKey] = hashes[members.size() - 1];
    }
  }
  const nlohmann::ordered_json listing = {{"layout", layoutName(archive.layout)},
                                          {"size", archive.size},
                                          {"code_page", format::codePageNumber(archive.codePage)},
                                          {"members", members}};
  // Every character past ASCII as \u: C1 controls and DEL, which JSON lets
  // stand, cannot reach a terminal, and any reader gets the same names.
  return listing.dump(-1, ' ', true) + "\n";
}

}  // namespace

int runList(Context& context, const ListOptions& options) {
  Hasher hasher;
  if (!options.hash.empty() && loadHasher(context, options.hash, hasher) != kSucceeded) {
    return hashingBuilt() ? kFailed : kUsage;
  }
  OpenedArchive opened =
      openTqArchive(context, options.archive, options.layout,
                    {.otherFormats = true, .codePage = options.codePage, .pageChoice = options.pageChoice});
  if (opened.status != kSucceeded) {
    return opened.status;
  }
  if (opened.other) {
    // Checksums are refused before listOther is called, as it is given no hasher and would list
    // without them.
    if (hasher.isLoaded()) {
      return complain(context, "cannot hash the members of " + anArchiveOf(*opened.other) + ": convert it first");
    }
    return listOther(context, opened.file, *opened.other, options);
  }
  const std::vector<Member>& all = opened.archive.members;
  const Picked picked = pickMembers(all, options.members, options.excluded);
  // Problems with the names asked for end the command here, before members are hashed or listed.
  if (reportAll(context, unpickedProblems(shownArchive(options.archive), options.members, picked)) != kSucceeded) {
    return kFailed;
  }
  // Keeps the archive's own order, not the order of the names on the command line. picked.taken is
  // indexed in step with all.
  std::vector<const Member*> members;
  for (std::size_t k = 0; k < all.size(); ++k) {
    if (picked.taken[k]) {
      members.push_back(&all[k]);
    }
  }
  std::vector<std::string> hashes;
  if (hasher.isLoaded() && readHashes(context, opened.file, members, hasher, options.archive, hashes) != kSucceeded) {
    return kFailed;
  }
  std::string text;
  // Plain names with --hash become a manifest instead of a list. It is given all the members as
  // well as those picked.
  if (hasher.isLoaded() && options.form == ListForm::names) {
    text = manifestLines(all, members, hashes, kHostNames);
    return say(context, text) ? kSucceeded : kFailed;
  }
  switch (options.form) {
    case ListForm::names:
      for (const Member* member : members) {
        text += shownName(member->name) + "\n";
      }
      break;
    case ListForm::long_:
      text = longListing(opened.archive, members);
      break;
    case ListForm::json:
      text = jsonListing(opened.archive, members, options.hash, hashes);
      break;
  }
  return say(context, text) ? kSucceeded : kFailed;
}

void describeList(CLI::App& list, ListOptions& options) {
  // Each form flag sets options.form through a callback, and -l and --json exclude each other, so
  // the result never hangs on their order. With neither, the form keeps its default.
  auto* longForm = list.add_flag_callback(
      "-l,-v", [&options] { options.form = ListForm::long_; },
      "A line of layout, members and size, then offset, size and name of each member");
  list.add_flag_callback(
          "--json", [&options] { options.form = ListForm::json; }, "One JSON object: layout, size and members")
      ->excludes(longForm);
  // The long form has no column for a checksum, so --hash excludes -l; it goes with --json or the
  // plain names.
  addHashOption(list, options.hash, "Each member's checksum, in sha256sum's form without --json")->excludes(longForm);
  addLayoutOption(list, options.layout);
  addCodePageOption(list, options.codePage, options.pageChoice, true);
  addExcludeOption(list, options.excluded, "members");
  list.add_option("ARCHIVE", options.archive, "The TQ file, - for standard input")->required();
  list.add_option("MEMBER", options.members, kMemberHelp);
}

Output listOutput(const ListOptions&) { return {.isResult = true}; }

}  // namespace tq::cli
