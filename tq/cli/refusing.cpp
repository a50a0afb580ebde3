/*
 * Turns stored names that tq will not unpack into printed refusals and one exit status, testing
 * each name alone first and looking for a file standing where another member needs a folder only
 * once all of them have passed.
 */
#include "tq/cli/refusing.h"

#include "format/member_name.h"
#include "tq/lib/name_rules.h"
#include "tq/place/host_names.h"
#include "tq/words/names.h"

namespace tq::cli {

// Every name among them that tq refuses to unpack, each reported, and a file
// where another needs a folder.
int refuseUnsafe(Context& context, const TqArchive& archive, const std::vector<const Member*>& picked,
                 const std::vector<std::string>& written) {
  std::vector<std::string> problems;
  for (std::size_t k = 0; k < picked.size(); ++k) {
    // The two lists run side by side: written[k] is the name judged for picked[k].
    const format::NameRefusal refusal = extractRefusal(written[k], picked[k]->whole, kHostNames);
    if (refusal != format::NameRefusal::none) {
      problems.push_back("refusing member " + shownName(picked[k]->name) + ": " +
                         refusalSentence(refusal, format::NameJudge::tqExtract, archive.codePage));
    }
  }
  if (problems.empty()) {
    const std::vector<std::string_view> names(written.begin(), written.end());
    // The indices in clash count in written's order, so they serve for picked too.
    if (const auto clash = folderClash(names, kHostNames.ignoreCase)) {
      problems.push_back("refusing member " + shownName(picked[clash->file]->name) + ": member " +
                         shownName(picked[clash->below]->name) + " needs it as a folder");
    }
  }
  return reportAll(context, problems);
}

}  // namespace tq::cli
