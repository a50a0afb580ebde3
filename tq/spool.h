// Another format's members, read in one pass into an unnamed file in the
// target's folder, so that tq checks every name and size, and finds the
// data of each hard link, before the TQ file is laid out from it. A source
// refused part way leaves nothing behind: the spool has no name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/file.h"
#include "host/folder.h"
#include "tq/libarchive_io.h"
#include "tq/messages.h"
#include "tq/packing.h"

namespace tq::cli {

enum class SpoolFailure {
  none,
  notAnArchive,  // no enabled format reads the source
  unreadable,    // a read of the source failed: error, or libarchive's reason
  noRoom,        // the spool could not be made or written: error
  tooMany,       // a regular file past the layout's limit
};

struct Spool {
  host::File file;
  std::vector<PackedMember> members;  // in the source's order
  std::vector<std::uint64_t> starts;  // where each member's bytes lie in the spool
  std::vector<std::string> problems;  // names TQ cannot hold, links whose data the source lacks
  std::vector<std::string> notes;     // libarchive's warnings, each naming its entry (for note())
  std::string notKept;                // what a TQ file does not keep, with counts; "" for nothing
  SpoolFailure failure = SpoolFailure::none;
  int error = 0;
  std::string reason;  // libarchive's, for unreadable without a host error
};

// Reads the source once; limit is the layout's most members.
Spool spoolMembers(const LibArchive& lib, host::File& source, const host::Folder& folder, std::uint32_t limit);

}  // namespace tq::cli
