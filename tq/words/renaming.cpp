/*
 * Words bad -s arguments, names that collide once renamed, and the hint for a name that stays too
 * long. The hint is found by trial: the renaming is run again with further options switched on,
 * and those that bring the name within the limit are offered.
 */
#include "tq/words/renaming.h"

#include "format/layout.h"
#include "tq/words/shown.h"

namespace tq::cli {

std::string substitutionFaultSentence(SubstitutionFault fault, std::string_view text) {
  const std::string shown = shownPath(text);
  switch (fault) {
    case SubstitutionFault::none:
      break;
    case SubstitutionFault::form:
      return "-s takes /OLD/NEW/ (any delimiter, g or p after it), not " + shown;
    case SubstitutionFault::expression:
      return "-s " + shown + ": OLD is not a basic regular expression";
    case SubstitutionFault::group:
      return "-s " + shown + ": NEW names a group \\N that OLD does not have";
    case SubstitutionFault::flag:
      return "-s " + shown + ": only g and p may follow the last delimiter";
  }
  return {};
}

std::string clashSentence(const RenameClash& clash, const std::vector<std::string>& originals,
                          const RenameOutcome& outcome) {
  // The original names and the outcome's names share their indexes, so one clash index serves both
  // lists.
  return "cannot store " + shownPath(originals[clash.first]) + " and " + shownPath(originals[clash.second]) +
         " both as " + shownPath(outcome.names[clash.second].name);
}

std::string tooLongHint(std::string_view original, const Renaming& renaming, const Encoder& encode) {
  const auto fitsWith = [&](bool shortNames, bool flatten) {
    Renaming tried = renaming;
    // Options already given stay on; the trial only adds to them.
    tried.shortNames = tried.shortNames || shortNames;
    tried.flatten = tried.flatten || flatten;
    // The name is renamed alone, so the hint does not tell whether the shorter name would clash
    // with another member's.
    const RenameOutcome outcome = renameAll({std::string(original)}, tried, encode);
    const auto stored = encode(outcome.names.front().name);
    // The limit applies to the encoded bytes, and a name that cannot be encoded counts as not
    // fitting.
    return stored && stored->size() <= format::kMaxNameLength;
  };
  std::vector<std::string> helping;
  if (!renaming.shortNames && fitsWith(true, false)) {
    helping.push_back("--short-names");
  }
  if (!renaming.flatten && fitsWith(false, true)) {
    helping.push_back("--flatten");
  }
  // The pair is tried only when neither option is enough alone and neither was given.
  if (helping.empty() && !renaming.shortNames && !renaming.flatten && fitsWith(true, true)) {
    helping.push_back("--short-names with --flatten");
  }
  if (helping.empty()) {
    return " (rename it with -s)";
  }
  return " (" + eitherOf(helping) + " would shorten it)";
}

}  // namespace tq::cli
