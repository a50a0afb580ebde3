// What the jobs of tq convert share: the source opened, the target judged,
// libarchive loaded where another format is read or written. Each job has
// a source of its own: TQ to TQ here and in convert.cpp, another format to
// TQ in convert_from_other.cpp, TQ to another format in convert_to_other.cpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tq/lib/archive.h"
#include "tq/cli/commands.h"
#include "tq/lib/formats.h"
#include "tq/bridges/libarchive/libarchive_io.h"
#include "tq/place/tq_file_writer.h"
#include "tq/place/writing.h"

namespace tq::cli {

struct ConvertJob {
  Context& context;
  const ConvertOptions& options;
  Format format;
  host::File source;
  std::string shownSource;
  std::string shownTarget;
  Target target;
  LibArchive lib;  // loaded only for another format
  Renaming renaming;
  // Each member's name before the renaming options, in the target's order,
  // for the refusal of one still too long.
  std::vector<std::string> originals;
};

// The TQ file's destination: the target's folder and name.
Destination destinationOf(const ConvertJob& job);
TqFileWrite tqFileWrite(const ConvertJob& job, const Destination& destination);
// The names the members get in the target, in the source's order: leading
// `./` and `/` dropped (with one note), then the ones the arguments pick
// and --exclude leaves, shortened by --strip-components (a note for each
// it leaves nothing of), then renamed by -s, --flatten and --short-names;
// nullopt for a member not converted. codePage: the names are a TQ file's
// members (decoded), else another format's entries. status is kFailed once
// an argument that picked nothing, or a clash of renamed names, is reported.
struct Renamed {
  std::vector<std::optional<std::string>> names;
  std::vector<std::string> before;  // each name before the renaming options, as text
  std::size_t renamed = 0;          // the names the options changed
  int status = kSucceeded;
};
Renamed renamedMembers(ConvertJob& job, const std::vector<std::string_view>& names, bool codePage);
// The members of a TQ source that are converted, each under the name it
// gets; nullopt once an argument that picked nothing is reported.
std::optional<std::vector<Member>> convertedMembers(ConvertJob& job, const std::vector<Member>& members);

int tqToTq(ConvertJob& job, const TqArchive& archive);
int otherToTq(ConvertJob& job);
int tqToOther(ConvertJob& job, const TqArchive& archive);

}  // namespace tq::cli
