// The one reader of a TQ file's size word, directory and frames. It reads
// through a positioned-read callback, fills storage its caller owns, and
// returns what it found as values; each program words them itself. The
// tools differ only in the policy they read by.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "format/archive_layout.h"
#include "format/directory.h"
#include "format/layout.h"

namespace tq::format {

// Where the number of members comes from.
enum class CountFrom {
  sizeWord,         // D / 17 - 1, whatever the entries hold after them
  firstEmptyEntry,  // the entries up to the first with an empty name
};

struct ReaderPolicy {
  CountFrom countFrom = CountFrom::sizeWord;
  std::uint32_t maxEntries = 0;  // the most entries the storage holds, the terminator included
};

// tqsplit: by the size word, which is unsigned, so up to 65535 bytes.
inline constexpr ReaderPolicy kPlainReader{CountFrom::sizeWord, 0xFFFFu / kEntrySize};
// tqpak: entry by entry into its fixed table of 1024.
inline constexpr std::uint32_t kFramedTableEntries = 1024;
inline constexpr ReaderPolicy kFramedReader{CountFrom::firstEmptyEntry, kFramedTableEntries};

enum class DirectoryFault {
  none,
  noSizeWord,        // the archive holds fewer than 2 bytes
  sizeWordTooSmall,  // D below one entry, where the count comes from it
  tooManyEntries,    // the size word gives more entries than the storage holds
  cutShort,          // the archive ends inside an entry the reader needs
  nameWithoutEnd,    // an entry's 13 name bytes hold no NUL
  unnamedMember,     // an entry the size word counts as a member has an empty name
  noEnd,             // no entry with an empty name within the storage
};

struct DirectoryReading {
  DirectoryFault fault = DirectoryFault::none;
  std::uint32_t entry = 0;     // the entry the fault names
  std::uint32_t sizeWord = 0;  // D as stored
  std::uint32_t members = 0;
  // The directory's bytes as the layout rule takes them: D as stored by the
  // size word's count, 17 * (members + 1) by the first empty entry's.
  std::uint64_t directoryBytes = 0;
  DirectoryImage image{Bytes{}};
};

// Storage for the directory: handed the bytes the policy needs (D, or every
// entry of the table), it returns room for at least that many.
using DirectoryStorage = std::function<Bytes(std::size_t bytes)>;

DirectoryReading readDirectory(const ReadAt& readAt, const ReaderPolicy& policy, const DirectoryStorage& storage);

struct ArchiveReading {
  DirectoryReading directory;
  LayoutVerdict layout;  // by the layout rule, once the directory is sound
};

// Whether the DOS tool whose policy made the reading unpacks it: the
// directory sound, and the verdict one of its layout.
inline bool unpackedByTqsplit(const ArchiveReading& reading) {
  return reading.directory.fault == DirectoryFault::none && unpackedByTqsplit(reading.layout.layout);
}
inline bool unpackedByTqpak(const ArchiveReading& reading) {
  return reading.directory.fault == DirectoryFault::none && unpackedByTqpak(reading.layout.layout);
}

// The directory and, when it is sound, the layout rule's verdict on it.
// beside: a reading of the same archive by another policy; where it found
// the same entries, byte for byte, and the same directory size, the rule
// would find what it found, so its verdict is taken.
ArchiveReading readArchive(const ReadAt& readAt, std::uint64_t archiveSize, const ReaderPolicy& policy,
                           const DirectoryStorage& storage, const ArchiveReading* beside = nullptr);

// Where member k's bytes lie when the archive is read in one layout: from its
// offset to the next member's (plain), or behind its frame's length (framed;
// a length not there whole or with its top bit set holds nothing).
struct MemberBytes {
  std::uint64_t start = 0;
  std::uint64_t size = 0;
  bool lengthWhole = true;  // framed: the frame's length was there to read
};
inline MemberBytes plainMemberBytes(const DirectoryReading& directory, std::uint64_t archiveSize, std::uint32_t k) {
  return {directory.image.offset(k), plainMemberSize(directory.image, directory.members, archiveSize, k), true};
}
MemberBytes framedMemberBytes(const DirectoryReading& directory, const ReadAt& readAt, std::uint32_t k);
// The same by the rule's verdict on the directory: where it found the frames
// chained, each runs to the next member's offset and the last to the
// padding, so no length is read again.
MemberBytes framedMemberBytes(const DirectoryReading& directory, const LayoutVerdict& verdict,
                              std::uint64_t archiveSize, const ReadAt& readAt, std::uint32_t k);

// What of a damaged archive lies whole in the file, for taking it out.
enum class DataLayout { plain, framed };

// The layout an archive most likely has: framed when the rule reads framed
// or framed and cut short, or when the frames chain from the first member
// up to the one the end of the file cuts; plain when the rule reads plain or
// empty, or the offsets never decrease; nullopt when neither fits (an
// offset inside the directory, offsets that decrease and frames that do not
// chain).
std::optional<DataLayout> likelyLayout(const DirectoryReading& directory, const LayoutVerdict& verdict,
                                       std::uint64_t archiveSize, const ReadAt& readAt);

enum class MemberEnd {
  whole,            // its bytes (and, framed, its frame's length) lie in the file
  cut,              // it starts in the file and runs past its end
  pastEnd,          // the file ends before it starts
  lengthCut,        // framed: the file ends inside its frame's length
  insideDirectory,  // its offset lies inside the size word or directory
  outOfOrder,       // plain: its offset lies before the one ahead of it
  nextBefore,       // plain: the next member's offset lies before its own, so it has no length
};

struct MemberExtent {
  MemberEnd end = MemberEnd::whole;
  std::uint64_t offset = 0;  // the directory's
  std::uint64_t start = 0;   // its first byte
  std::uint64_t size = 0;    // what the layout gives it, past the end too; 0 where it cannot say
};

// Where member k lies when the archive is read in that layout, and whether
// the file holds it whole. Plain, a member runs to the next one's offset, the
// last to the end of the file.
MemberExtent memberExtent(const DirectoryReading& directory, DataLayout layout, std::uint64_t archiveSize,
                          const ReadAt& readAt, std::uint32_t k);

// One member as an extractor would unpack it: its stored name and where its
// bytes lie.
struct PlannedMember {
  std::string name;
  std::uint64_t start = 0;
  std::uint64_t size = 0;
  bool operator==(const PlannedMember&) const = default;
};

}  // namespace tq::format
