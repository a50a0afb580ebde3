// How tq words what check finds (tq/lib/findings.h), and the stable name of
// each kind that check --json gives.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tq/lib/findings.h"

namespace tq::cli {

// The finding as check says it after "NAME: ", of the archive it was found
// in (nullopt: not a TQ file).
std::string findingSentence(const Finding& finding, const std::optional<TqArchive>& archive);

// Its kind in snake_case, as check --json names it: the damage's or the
// reading note's own kind for those.
std::string_view findingKindName(const Finding& finding);

// check's verdict on an archive it finds nothing wrong with: "sound, 3
// members, plain".
std::string soundVerdict(const TqArchive& archive);

}  // namespace tq::cli
