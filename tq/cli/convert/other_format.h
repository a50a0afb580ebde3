// tq list and tq check of an archive of another format: what tq convert
// would make of it, read by convert's own code. Without libarchive both say
// that this tq cannot read it.
#pragma once

#include <string>

#include "host/file.h"
#include "tq/cli/commands.h"
#include "tq/lib/which_format.h"

namespace tq::cli {

// Each entry's name in the source beside the TQ name convert would store, or
// why it would be refused or skipped; -l adds sizes, --json gives fields.
int listOther(Context& context, host::File& file, OtherFormat format, const ListOptions& options);

// Reads every byte and says whether convert would succeed as plain, only
// with --framed, or what stops it: 0 when it converts, 1 when not.
int checkOther(Context& context, host::File& file, OtherFormat format, const std::string& shown, format::CodePage page);

}  // namespace tq::cli
