// The standard streams as archives: - names standard input for a command
// that reads an archive (list, check, extract, convert) and standard output
// for one that writes it (create, convert); extract -O writes members'
// bytes there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/file.h"
#include "host/folder.h"
#include "tq/lib/archive.h"
#include "tq/place/context.h"
#include "tq/place/writing.h"

namespace tq::cli {

inline bool isStandardStream(std::string_view path) { return path == "-"; }

struct ArchiveInput {
  host::File file;
  int status = kSucceeded;  // kFailed (kUsage for a terminal) once reported
};

// The archive a command reads: the file named, or for - standard input,
// held whole in a file without a name in TMPDIR first, so that the archive
// is read at any offset as a file is (standard input itself where it is a
// regular file at its start). A terminal is refused.
ArchiveInput openArchiveInput(Context& context, const std::string& path);

// The target - of create and convert: standard output, refused when it is a
// terminal; what it holds when it is a regular file, so that the archive is
// never packed into itself.
Target standardOutputTarget(Context& context);

// Fills standard output as writeThroughTemporary fills a file. The bytes go
// out as they are made: a failure part way leaves what went out behind, and
// a note says it is no whole archive.
int writeToStandardOutput(Context& context, const host::HeldInterrupts& held, const Destination& destination,
                          const Filler& fill);

// extract -O: the members' bytes one after another on standard output, in
// the order given; their names with -v.
int membersToStandardOutput(Context& context, host::File& archive, const std::vector<const Member*>& members,
                            bool verbose, bool quiet);

}  // namespace tq::cli
