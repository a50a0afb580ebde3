// Another format's members, read in one pass into an unnamed file in the
// target's folder, so that tq checks every name and size, and finds the
// data of each hard link, before the TQ file is laid out from it. A source
// refused part way leaves nothing behind: the spool has no name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/blueprint.h"
#include "format/code_page.h"
#include "host/file.h"
#include "host/folder.h"
#include "tq/bridges/libarchive/libarchive_io.h"
#include "tq/place/context.h"
#include "tq/lib/packing.h"

namespace tq::cli {

enum class SpoolFailure {
  none,
  notAnArchive,  // no enabled format reads the source
  unreadable,    // a read of the source failed: error, or libarchive's reason
  noRoom,        // the spool could not be made or written: error
  tooMany,       // a regular file past the layout's limit
  pastLimit,     // a regular file's size past a limit of the layout: layout, the entry
  damaged,       // the source is damaged: the spool's damage says how and where
};

// How a source is damaged: libarchive's word is checked, not taken.
enum class SourceDamage {
  none,
  endsEarly,     // the source ends inside an entry's header, data or padding
  badHeader,     // a header libarchive cannot read (a wrong checksum and the like)
  skipped,       // libarchive skipped bytes where entries may lie, or an entry
  noDirectory,   // a zip without a central directory libarchive can read
  unmarkedEnd,   // a tar that ends without its zero blocks: cut at a header
  dataNotWhole,  // an entry's data not read whole, or read with a warning
  unreadable,    // libarchive failed to read it, with its reason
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
  // A file a later file of the very same name replaces, as extracting one
  // entry after another replaces it: no member, and left out with a note.
  bool replaced = false;
};

// Why the entry cannot be stored, for its fault: "not a name code page 437
// can spell", of the code page the names are written in.
std::string entryFaultReason(const SpoolEntry& entry, format::CodePage page);

struct Spool;
// The one note for the files later files of the same name replaced, as
// convert leaves them out (converting) or would; "" for none.
std::string replacedNote(const Spool& spool, bool converting);

struct Spool {
  format::CodePage codePage = format::CodePage::cp437;  // the members' names are written in
  std::vector<SpoolEntry> entries;                      // in the source's order
  host::File file;
  std::vector<PackedMember> members;  // in the source's order
  std::vector<std::uint64_t> starts;  // where each member's bytes lie in the spool
  std::vector<std::string> problems;  // names TQ cannot hold, links whose data the source lacks
  std::vector<std::string> notes;     // libarchive's warnings, each naming its entry (for note())
  std::vector<std::size_t> replaced;  // the entries a later file of the same name replaced
  FormatRead read;                    // what libarchive read the source as
  std::string notKept;                // what a TQ file does not keep, with counts ("1 symlink, modes"); "" for nothing
  SpoolFailure failure = SpoolFailure::none;
  int error = 0;
  std::string reason;                        // libarchive's, for unreadable without a host error, or for damage
  PackingFault layout = PackingFault::none;  // pastLimit: which
  std::string entry;                         // pastLimit: the entry's name, as the source gives it
  SourceDamage damage = SourceDamage::none;
  // Where: the entry whose data it is in (inEntry), or the last whole entry
  // before it ("" for none).
  std::string damagedAt;
  bool inEntry = false;
};

// Reads the source once into a spool that holds no more than one of the
// layouts would: reading stops at the first regular file past the most
// members any of them holds, or whose size, declared or read, takes the
// files so far past the limits of every one (said as the first one's).
// page: the code page the members' names are written in.
Spool spoolMembers(const LibArchive& lib, host::File& source, const host::Folder& folder,
                   std::span<const format::NewLayout> layouts, format::CodePage page);
// The same without a spool, every entry, their data read but not kept.
Spool readEntries(const LibArchive& lib, host::File& source, format::CodePage page);

// What the damage is and where, for a line of check: "it ends inside entry
// B.TXT, before its entries do"; the failure's sentence is the source's
// name and this.
std::string damageSentence(const Spool& spool);

// The sentence for a spool that failed, of the source as shown, the
// spool's folder as shown, the layout asked for and its limit.
std::string spoolFailureSentence(const Spool& spool, const std::string& shownSource, const std::string& shownFolder,
                                 bool framed, std::uint32_t limit);

}  // namespace tq::cli
