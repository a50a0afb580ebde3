// A TQ file as tq reads it: the size word and directory, the layout the rule
// decides (or the one asked for), and every member's place and size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/archive_reader.h"
#include "format/code_page.h"
#include "tq/lib/which_format.h"

namespace tq::cli {

enum class AskedLayout { byRule, plain, framed };

enum class Layout { empty, plain, framed };

// How the names' code page was chosen: none given (437), -e CP, -e auto.
enum class PageChoice { defaulted, given, guessed };

struct Member {
  std::string name;          // decoded from the archive's code page: the name tq shows and writes
  std::string stored;        // the bytes stored
  bool whole = true;         // every byte is a character of the code page
  std::uint64_t offset = 0;  // the directory's offset (the frame's, framed)
  std::uint64_t dataStart = 0;
  std::uint64_t size = 0;
};

// Why an archive cannot be read as its layout: the kind, the member it
// concerns and the numbers its sentence gives (tq/words/damage.h words it).
enum class DamageKind {
  none,
  readsTwoWays,  // both DOS tools unpack it: plainMembers by the size word, framedMembers to the first empty entry
  readsTwoWaysStrayTail,  // tqsplit unpacks it, and its frames chain through all plainMembers to strayTail bytes
  insideDirectory,        // member points inside the directory
  framedCutInMember,      // the rule finds the framed archive cut short in member
  frameRunsPast,          // member's frame runs past the end
  outsidePlainOrder,      // asked plain: member lies before the one ahead of it, or past the end
  framedNotTqpaks,        // read framed, and tqpak reads framedMembers, or cannot read the directory (otherFault)
  cutShort,               // the archive is cut short where member's bytes stop (its extent says how)
};

struct Damage {
  DamageKind kind = DamageKind::none;
  std::size_t member = 0;
  std::uint32_t plainMembers = 0;                                    // the entries by the size word
  std::uint32_t framedMembers = 0;                                   // the entries to the first empty one
  std::uint64_t strayTail = 0;                                       // the bytes behind the last frame
  format::DirectoryFault otherFault = format::DirectoryFault::none;  // framedNotTqpaks: why tqpak cannot read it

  explicit operator bool() const { return kind != DamageKind::none; }
};

// What tq notes of a reading: what the other DOS tool reads, stray bytes
// behind the frames, a size word that is not a whole number of entries.
enum class ReadingNoteKind {
  otherToolCannotRead,  // the tool not taken cannot read the directory: fault
  otherToolReadsOther,  // the tool not taken reads theirs entries, not mine, and refuses them
  strayTail,            // asked framed: bytes behind the last frame are not transfer padding
  sizeWordUneven,       // the size word is not a multiple of an entry; tqsplit reads theirs
};

struct ReadingNote {
  ReadingNoteKind kind = ReadingNoteKind::otherToolCannotRead;
  bool otherIsTqpak = false;  // the tool not taken: tqpak (the plain reading taken), else tqsplit
  format::DirectoryFault fault = format::DirectoryFault::none;
  std::uint32_t theirs = 0;  // the other reading's members (sizeWordUneven: tqsplit's)
  std::uint32_t mine = 0;    // the taken reading's members
  std::uint64_t strayTail = 0;
  std::uint32_t sizeWord = 0;
};

struct TqArchive {
  Layout layout = Layout::empty;
  format::CodePage codePage = format::CodePage::cp437;  // the names are read in
  std::uint64_t size = 0;
  std::uint32_t directoryBytes = 0;
  std::vector<Member> members;
  // Why the archive cannot be read as its layout; none when it can.
  Damage damage;
  // What the layout rule found, whatever layout was asked for.
  format::LayoutVerdict verdict;
  std::uint32_t sizeWord = 0;  // D as stored
  // Both DOS tools would unpack it, each other entries, or tqsplit would and
  // its frames chain through every member up to stray bytes: damage says how.
  bool twoReadings = false;
  // What tq check notes of the reading: what the other DOS tool reads.
  std::vector<ReadingNote> notes;
  // Of a damaged archive: the layout salvage reads it in (the one asked for,
  // else the one it most likely has; none when it cannot tell), and where
  // each member lies in it.
  std::optional<format::DataLayout> salvageLayout;
  std::vector<format::MemberExtent> extents;

  // Whether --salvage has a reading to take: of a damaged archive, and of
  // one that reads two ways only where salvage knows which it takes.
  // Member k's size in the plain reading: from its offset to the next
  // member's, the last's to the end of the file.
  std::uint64_t plainSize(std::size_t k) const {
    const std::uint64_t end = k + 1 < members.size() ? members[k + 1].offset : size;
    return end > members[k].offset ? end - members[k].offset : 0;
  }

  bool salvageable() const { return damage && (!twoReadings || salvageLayout.has_value()); }
};

struct ReadOutcome {
  // nullopt when the file is not a TQ file by its size word and names.
  std::optional<TqArchive> archive;
  int error = 0;  // a read that failed
  // Set, with no archive, when the file's signature names another format
  // (looked for unless a layout is asked for).
  std::optional<OtherFormat> other;
};

// Reads the size word, the directory and, where the layout needs them, the
// frame lengths, as each DOS extractor would: by the size word (tqsplit) and
// to the first empty entry (tqpak). The reading taken is the one whose tool
// would unpack the archive, or the one --layout names; where both tools would
// and their entries differ, the archive is damage until --layout says.
// Names are decoded from the code page given.
ReadOutcome readTqArchive(const format::ReadAt& readAt, std::uint64_t archiveSize, AskedLayout asked,
                          const format::ReadAt& readAhead = {}, format::CodePage page = format::CodePage::cp437);
// The caller of the positioned read keeps its errors. readAhead, where given, reads what tq takes ahead of
// need to save calls: its failures are not the archive's, since whatever it
// could not get is read again through readAt if a reading asks for it.
std::string_view layoutName(Layout layout);

// The layout a report names the archive by: a sound one's; of a damaged
// one, the layout salvage reads it in (nullopt where it cannot tell); of
// one that reads two ways, the plain reading (the framed is the other).
std::optional<Layout> readingLayout(const TqArchive& archive);
// The layout salvage reads a damaged archive in, as a Layout; nullopt where
// it cannot tell.
std::optional<Layout> salvageReading(const TqArchive& archive);

}  // namespace tq::cli
