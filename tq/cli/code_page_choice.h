// The code page a TQ file's names are read in: the one -e gives, 437 where
// none is given, or the guess -e auto asks for.
#pragma once

#include <string>

#include "tq/lib/archive.h"
#include "tq/place/context.h"

namespace tq::cli {

// Once the names are read as 437 (or as the page given): with a guess asked
// for, reads them again as the guess where it is sure and notes which page
// it took; a command that writes names (writes) refuses, with kFailed, a
// guess that is not sure where a name holds a byte above 0x7F. Where none
// was given, list and check note a sure guess other than 437: what -e auto
// would read them as.
int settleCodePage(Context& context, TqArchive& archive, const std::string& shown, PageChoice choice, bool writes);

// A confidence as the notes give it: "0.93".
std::string shownConfidence(double confidence);

}  // namespace tq::cli
