// What extract refuses to unpack, said as extract says it: the commands that
// write members to disk or compare them with files on disk (diff) refuse
// the same names the same way.
#pragma once

#include <string>
#include <vector>

#include "tq/lib/archive.h"
#include "tq/place/context.h"

namespace tq::cli {

// Every name among them that tq refuses to unpack, each reported, and a file
// where another needs a folder.
int refuseUnsafe(Context& context, const TqArchive& archive, const std::vector<const Member*>& picked,
                 const std::vector<std::string>& written);

}  // namespace tq::cli
