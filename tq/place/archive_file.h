// A TQ file on disk read as tq reads any archive.
#pragma once

#include "format/code_page.h"
#include "host/file.h"
#include "tq/lib/archive.h"

namespace tq::cli {

// Reads the archive through the file's positioned reads; a read that fails
// is the outcome's error.
ReadOutcome readTqArchive(host::File& file, AskedLayout asked, format::CodePage page = format::CodePage::cp437);

}  // namespace tq::cli
