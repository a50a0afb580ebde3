// tq check: reads the directory and every member's bytes and says whether
// the archive is sound; notes what one DOS tool would take and another not.
#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <vector>

#include "tq/cli/hashing.h"
#include "tq/code_page_choice.h"
#include "tq/commands.h"
#include "tq/findings.h"
#include "tq/name_rules.h"
#include "tq/lib/manifest.h"
#include "tq/other_format.h"
#include "tq/place/member_reading.h"
#include "tq/salvage.h"
#include "tq/standard_streams.h"
#include "format/member_name.h"

namespace tq::cli {
int runCheck(Context& context, const CheckOptions& options) {
  const std::string shown = shownArchive(options.archive);
  Hasher hasher;
  if (!options.hash.empty() && loadHasher(context, options.hash, hasher) != kSucceeded) {
    return hashingBuilt() ? kFailed : kUsage;
  }
  ArchiveInput file{openArchiveInput(context, options.archive)};
  if (file.status != kSucceeded) {
    return file.status;
  }
  ReadOutcome read = readTqArchive(file.file, options.layout, options.codePage);
  if (read.error != 0) {
    return complain(context, "cannot read " + shown + because(read.error));
  }
  if (read.other) {
    if (hasher.isLoaded()) {
      return complain(context, "cannot hash the members of " + anArchiveOf(*read.other) + ": convert it first");
    }
    return checkOther(context, file.file, *read.other, shown, options.codePage);
  }
  if (read.archive) {
    settleCodePage(context, *read.archive, shown, options.pageChoice, false);
  }
  std::string text;  // the hashes first, where the members were read
  if (read.archive && read.archive->damage.empty()) {
    std::vector<const Member*> members;
    for (const Member& member : read.archive->members) {
      members.push_back(&member);
    }
    if (hasher.isLoaded()) {
      std::vector<std::string> hashes;
      if (readHashes(context, file.file, members, hasher, options.archive, hashes) != kSucceeded) {
        return kFailed;
      }
      text = manifestLines(read.archive->members, members, hashes);
    } else if (const MemberReadFailure failed = readMembers(file.file, members); failed.error != 0) {
      return complain(context,
                      "cannot read " + shown + " in member " + shownName(failed.member) + because(failed.error));
    }
  }
  const Findings found = findingsOf(read.archive, options.layout);
  const std::vector<std::string>& problems = found.problems;
  // Notes take the one form and stream of every tq note; the problems and
  // the verdict are the check's result, on standard output.
  for (const std::string& said : found.notes) {
    note(context, shown + ": " + said);
  }
  if (!problems.empty()) {
    for (const auto& problem : problems) {
      text += shown + ": " + problem + "\n";
    }
    if (options.salvage && read.archive) {
      for (const std::string& line : salvageLines(*read.archive)) {
        text += shown + ": " + line + "\n";
      }
    }
    (void)say(context, text);
    return kFailed;
  }
  text += shown + ": sound, " + counted(read.archive->members.size(), "member") + ", " +
          std::string(layoutName(read.archive->layout)) + "\n";
  return say(context, text) ? kSucceeded : kFailed;
}

}  // namespace tq::cli
