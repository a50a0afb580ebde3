// What tq takes from a damaged TQ file with --salvage, in the layout it
// reads the file in: each member's extent, whole or where its bytes stop.
#pragma once

#include <vector>

#include "tq/lib/archive.h"

namespace tq::cli {

// Lays the damaged archive's members out as the salvage layout places them,
// marking each one left out (its extent not whole); false, with nothing
// changed, when no layout is known to read it in.
bool salvage(TqArchive& archive, std::vector<bool>& leftOut);

}  // namespace tq::cli
