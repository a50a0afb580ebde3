// What tq takes from a damaged TQ file with --salvage, and how it words
// where a member's bytes stop, in the terms of the layout it reads the file
// in: offsets and lengths for plain, frames for framed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tq/lib/archive.h"

namespace tq::cli {

// "the file ends at byte 100000, inside member X, whose 5000 bytes at offset
// 98000 run to byte 103000": for member k, one its extent says is not whole.
std::string whereBytesStop(const TqArchive& archive, std::size_t k);

// check's line for an archive cut short: its layout, then where member k's
// bytes stop.
std::string cutShortSentence(const TqArchive& archive, std::size_t k);

// Lays the damaged archive's members out as the salvage layout places them,
// with the sentence for each one left out ("" for one taken); false, with
// nothing changed, when no layout is known to read it in.
bool salvage(TqArchive& archive, std::vector<std::string>& leftOut);

// check --salvage's lines for a damaged archive, without the archive's
// name: each member salvage takes or leaves out, or that it cannot tell the
// layout.
std::vector<std::string> salvageLines(const TqArchive& archive);

}  // namespace tq::cli
