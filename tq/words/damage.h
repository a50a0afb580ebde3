// How tq words what its reading of a TQ file found: the damage, the notes
// on the other DOS tool's reading, and where a damaged member's bytes stop.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "format/archive_reader.h"
#include "tq/lib/archive.h"

namespace tq::cli {

// "the file ends inside its directory": why a DOS tool cannot read one.
std::string faultText(format::DirectoryFault fault);

// The archive's damage, as check's line gives it after "NAME: " ("member X
// points inside the directory"; a two-way reading: "reads two ways: ...").
std::string damageSentence(const TqArchive& archive);
// What an opener says of a damaged archive, shown as given: "A.TQ is
// damaged: ...", "A.TQ reads two ways: ...".
std::string damagedArchiveSentence(const TqArchive& archive, const std::string& shown);

// A note of the reading, as note() takes it after "NAME: ".
std::string readingNoteSentence(const ReadingNote& note);

// "the file ends at byte 100000, inside member X, whose 5000 bytes at offset
// 98000 run to byte 103000": for member k, one its extent says is not whole.
std::string whereBytesStop(const TqArchive& archive, std::size_t k);

// check --salvage's lines for a damaged archive, without the archive's
// name: each member salvage takes or leaves out, or that it cannot tell the
// layout.
std::vector<std::string> salvageLines(const TqArchive& archive);

}  // namespace tq::cli
