// Another format's members, read in one pass into an unnamed file in the
// target's folder, so that tq checks every name and size, and finds the
// data of each hard link, before the TQ file is laid out from it. A source
// refused part way leaves nothing behind: the spool has no name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/code_page.h"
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

enum class EntryKind { file, hardLink, folder, symbolicLink, other };

enum class EntryFault {
  none,
  notInCodePage,    // its name has a character the code page cannot spell
  linkWithoutData,  // a hard link to a name the source does not hold, carrying no data itself
  noName,           // a file named `.` or nothing once `./` and `/` are dropped
};

// Each entry of the source as tq takes it: a member, or what a TQ file does
// not keep.
struct SpoolEntry {
  std::string name;  // as the source gives it
  EntryKind kind = EntryKind::file;
  std::uint64_t size = 0;             // a member's, a link's its file's
  std::optional<std::size_t> member;  // the member it became
  EntryFault fault = EntryFault::none;
  std::string linked;  // a hard link's target, as the source gives it
  // Where its bytes lie in the spool, a member's or not: convert may store
  // under a name it shortens one whose own name TQ cannot hold.
  std::uint64_t start = 0;
};

// Why the entry cannot be stored, for its fault: "not a name code page 437
// can spell", of the code page the names are written in.
std::string entryFaultReason(const SpoolEntry& entry, format::CodePage page);

struct Spool {
  format::CodePage codePage = format::CodePage::cp437;  // the members' names are written in
  std::vector<SpoolEntry> entries;                      // in the source's order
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

// Reads the source once; limit is the layout's most members, page the code
// page their names are written in.
Spool spoolMembers(const LibArchive& lib, host::File& source, const host::Folder& folder, std::uint32_t limit,
                   format::CodePage page);
// The same without a spool, every entry, their data read but not kept.
Spool readEntries(const LibArchive& lib, host::File& source, format::CodePage page);

// The sentence for a spool that failed, of the source as shown, the
// spool's folder as shown, the layout asked for and its limit.
std::string spoolFailureSentence(const Spool& spool, const std::string& shownSource, const std::string& shownFolder,
                                 bool framed, std::uint32_t limit);

}  // namespace tq::cli
