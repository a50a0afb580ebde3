// Archive formats as sentences name them.
#pragma once

#include <string>

#include "tq/lib/formats.h"
#include "tq/lib/which_format.h"

namespace tq::cli {

// With its article: "a zip archive", "an xz archive".
std::string anArchiveOf(OtherFormat format);

// With its article, as a sentence names it: "a gzip-compressed tar archive".
std::string anArchiveOf(Format format);

// The extensions, for a message: ".tq, .tar, ... or .cpio".
std::string extensionList();

}  // namespace tq::cli
