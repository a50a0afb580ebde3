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

// A warning libarchive gave on an entry's header: its name as the source
// gives it, and libarchive's sentence, escaped.
struct EntryWarning {
  std::string entry;
  std::string reason;
};

// What a TQ file does not keep of the source's entries.
struct NotKept {
  std::uint64_t symlinks = 0;
  std::uint64_t folders = 0;
  std::uint64_t emptyFolders = 0;  // of them, those no entry lies in
  std::uint64_t others = 0;        // devices, pipes, sockets
  bool anyEntry = false;           // and so their modification times and modes
};

struct Spool {
  format::CodePage codePage = format::CodePage::cp437;  // the members' names are written in
  std::vector<SpoolEntry> entries;                      // in the source's order
  host::File file;
  std::vector<PackedMember> members;  // in the source's order
  std::vector<std::uint64_t> starts;  // where each member's bytes lie in the spool
  // The entries that cannot be stored, by their fault: names TQ cannot
  // hold, links whose data the source lacks.
  std::vector<std::size_t> unstorable;
  std::vector<EntryWarning> warnings;  // libarchive's, each of its entry
  std::vector<std::size_t> replaced;   // the entries a later file of the same name replaced
  FormatRead read;                     // what libarchive read the source as
  NotKept notKept;                     // what a TQ file does not keep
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

}  // namespace tq::cli
