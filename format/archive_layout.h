// Which layout an archive's member data is in. Nothing in a TQ file says so;
// every reader decides by one rule, here, before it creates a file, so that
// an archive no packer of that layout could have written is refused whole.
#pragma once

#include <cstdint>
#include <functional>

#include "format/directory.h"

namespace tq::format {

enum class ArchiveLayout {
  empty,            // no members
  insideDirectory,  // a member's offset lies inside the size word or directory
  framed,           // frames, chained or merely inside the archive
  framedCut,        // frames that chain up to a last one the archive cuts short
  plain,            // offsets that never decrease, none past the end
  damaged,          // neither layout fits
};

struct LayoutVerdict {
  ArchiveLayout layout = ArchiveLayout::damaged;
  // The member the verdict names: the first inside the directory, the last
  // of a cut archive, the first frame not inside a damaged one; else 0.
  std::uint32_t member = 0;
  // Frames that chain exactly, the last ending at the end or before transfer
  // padding (framed only; the looser framed archives have gaps or shared
  // frames).
  bool chained = false;
  // Of a chained archive: the padding's bytes behind the last frame.
  std::uint64_t padding = 0;
  // The offsets never decrease and none lies past the end, so a plain reading
  // also fits (set for every verdict but insideDirectory).
  bool offsetsReadPlain = false;
  // Every frame but the last chains, and the last one's length is whole with
  // its top bit clear but runs past the end: with one member, the sign of a
  // framed archive cut short that the rule reads as plain.
  bool lastFrameRunsPast = false;
  // Every frame chains and the last ends inside the archive, but the bytes
  // behind it are no transfer padding: how many they are (0 otherwise). The
  // rule reads such an archive plain.
  std::uint64_t strayTail = 0;
};

// Which DOS tool unpacks an archive of a verdict, its directory sound (names
// are judged apart): tqsplit only the plain layout, tqpak only the framed one,
// and either an archive without members.
constexpr bool unpackedByTqsplit(ArchiveLayout layout) {
  return layout == ArchiveLayout::empty || layout == ArchiveLayout::plain;
}
constexpr bool unpackedByTqpak(ArchiveLayout layout) {
  return layout == ArchiveLayout::empty || layout == ArchiveLayout::framed;
}

// Whether members of such an archive lie behind frame lengths: every verdict
// but empty and plain, a damaged archive's frames read as far as they go.
constexpr bool readsAsFramed(ArchiveLayout layout) {
  return layout != ArchiveLayout::empty && layout != ArchiveLayout::plain;
}

// Frames that chain, whole or cut short: an archive a framed packer wrote,
// which tqsplit names as framed rather than damaged (frames with gaps or out
// of order are no more tqpak's writing than plain).
constexpr bool chainsAsFramed(const LayoutVerdict& verdict) {
  return (verdict.layout == ArchiveLayout::framed && verdict.chained) || verdict.layout == ArchiveLayout::framedCut;
}

// Whether a plain verdict also has every mark of a framed archive followed by
// stray bytes: two members or more whose frames chain through all of them.
// One member whose first bytes chain is common in plain archives (a font
// starting 00 01 00 00, 64 zero bytes), and the rule reads it plain; a chain
// through two or more is no accident of a plain archive.
bool framesChainBeforeStrayTail(const LayoutVerdict& verdict, std::uint32_t members);

// What a reader makes of such an archive. The DOS tools cannot ask, so they
// keep the rule and read it plain; tq can, so it reads the archive two ways
// and asks which reading is meant (and refuses to write a plain archive that
// it would so read).
enum class StrayTailReading { plain, askWhich };
inline constexpr StrayTailReading kDosToolsStrayTail = StrayTailReading::plain;
inline constexpr StrayTailReading kTqStrayTail = StrayTailReading::askWhich;

// Whether a reader of that policy reads the verdict two ways: plain by the
// rule, and framed by a chain through every member.
inline bool readsTwoWays(const LayoutVerdict& verdict, std::uint32_t members, StrayTailReading reading) {
  return reading == StrayTailReading::askWhich && framesChainBeforeStrayTail(verdict, members);
}

// Whether a packer of that policy refuses to write a plain archive of this
// verdict: it would read as framed, framed and cut short, or two ways.
bool plainArchiveMisreads(const LayoutVerdict& verdict, std::uint32_t members, StrayTailReading reading);

// What old block transfers and DOS `copy` left behind a file: one Ctrl-Z, or
// fewer than a block of one value (Ctrl-Z or NUL) that fills the file to a
// whole block of 128 bytes or of 1024 (kCtrlZ is in layout.h).
inline constexpr std::uint64_t kTransferBlock = 128;
inline constexpr std::uint64_t kLargeTransferBlock = 1024;
inline constexpr std::uint64_t kMaxPadding = kLargeTransferBlock - 1;

// Whether tail, the bytes behind the last frame of a file of fileSize bytes,
// is such padding (an empty tail is).
bool isTransferPadding(ConstBytes tail, std::uint64_t fileSize);

// Reads the archive's bytes at a position into `into`, returning how many it
// found (fewer only at the end, or where the bytes cannot be had).
using ReadAt = std::function<std::size_t(std::uint64_t position, Bytes into)>;

// The layout of `members` entries before the terminator of a directory of
// directoryBytes bytes as the reader took them, in an archive of archiveSize
// bytes, with L(k) the 4-byte number at member k's offset. The first of these
// that holds decides:
//   - no members: empty;
//   - an offset below 2 + D, as a failed build's placeholder has: insideDirectory;
//   - the frames chain: every L(k) there whole with its top bit clear, each
//     frame ending where the next member begins, the last inside the archive
//     and followed by nothing or by transfer padding: framed;
//   - two or more members whose frames chain up to the last, whose length is
//     not there whole or whose frame runs past the end: framedCut;
//   - offsets that never decrease and none past the end: plain (frames that
//     chain up to stray bytes behind the last land here, strayTail says how
//     many);
//   - every frame inside the archive, in any order, with gaps (a top-bit
//     length is an empty member): framed;
//   - anything else: damaged.
// A plain archive is so tried before the looser framed reading, which takes
// only what no plain reading explains. A top-bit length never chains and
// never makes an archive cut. The chain is read member by member and stops at
// the first that does not chain, so a plain archive costs one read for most.
LayoutVerdict classifyLayout(const DirectoryImage& directory, std::uint32_t members, std::uint64_t directoryBytes,
                             std::uint64_t archiveSize, const ReadAt& readAt);

// The bytes member k holds in the given layout (plain or framed), with the
// archive's size standing in for the terminator's offset. Frames of a
// top-bit length hold nothing; a frame whose length is not there counts 0.
inline std::uint64_t plainMemberSize(const DirectoryImage& directory, std::uint32_t members, std::uint64_t archiveSize,
                                     std::uint32_t k) {
  const std::uint64_t start = directory.offset(k);
  const std::uint64_t end = k + 1 < members ? directory.offset(k + 1) : archiveSize;
  return end > start ? end - start : 0;
}
std::uint64_t framedMemberSize(std::optional<std::uint32_t> length);

// The 4-byte number at offset, nullopt where the archive does not hold it whole.
std::optional<std::uint32_t> frameLengthAt(const ReadAt& readAt, std::uint64_t offset);

// Reads member k's own bytes from offset within it, returning how many it found.
using ReadMemberAt = std::function<std::size_t(std::uint32_t k, std::uint64_t offset, Bytes into)>;

// The bytes of an archive not yet written, in the plain layout the directory
// lays out: what lies behind the directory comes from the members' own bytes.
// Lets a packer apply the layout rule before it creates the archive.
ReadAt plannedArchive(const DirectoryImage& directory, std::uint32_t members, std::uint64_t archiveSize,
                      ReadMemberAt readMember);

}  // namespace tq::format
