// How create and convert word their renaming options' faults and clashes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tq/lib/renaming.h"

namespace tq::cli {

// "-s takes /OLD/NEW/ with g or p after it, not TEXT" and the like.
std::string substitutionFaultSentence(SubstitutionFault fault, std::string_view text);

// "cannot store A and B both as C: ..." for a clash.
std::string clashSentence(const RenameClash& clash, const std::vector<std::string>& originals,
                          const RenameOutcome& outcome);

// For a name still longer than 12 bytes once renamed: the options not
// given that would make it fit, as the refusal ends (" (--short-names would
// shorten it)"); " (rename it with -s)" when neither would.
std::string tooLongHint(std::string_view original, const Renaming& renaming, const Encoder& encode);

}  // namespace tq::cli
