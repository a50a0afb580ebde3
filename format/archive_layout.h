// Which layout an archive's member data is in. Nothing in a TQ file says so;
// every reader decides by one rule, here, before it creates a file, so that
// an archive no packer of that layout could have written is refused whole.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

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
  // Frames that chain exactly, ending at most kFramePadding bytes before the
  // end (framed only; the looser framed archives have gaps or shared frames).
  bool chained = false;
};

// Old transfers padded files to 128-byte blocks: up to 127 bytes may follow
// the last frame of a chained archive.
inline constexpr std::uint64_t kFramePadding = 127;

// The 32-bit number stored at a member's offset: its frame length if the
// archive is framed. nullopt when the archive does not hold those 4 bytes
// whole. Called once for each member, in directory order.
using FrameLengthAt = std::function<std::optional<std::uint32_t>(std::uint64_t offset)>;

// The frame lengths as found by a reader of the archive's bytes at a
// position, which returns how many bytes it found (fewer at the end).
using ReadAt = std::function<std::size_t(std::uint64_t position, Bytes into)>;
FrameLengthAt frameLengthsThrough(ReadAt readAt);

// The layout of `members` entries before the terminator of a directory of
// directoryBytes bytes as the reader took them, in an archive of archiveSize
// bytes. The first of these that holds decides:
//   - no members: empty;
//   - an offset below 2 + D, as a failed build's placeholder has: insideDirectory;
//   - the frames chain: every length there with its top bit clear, each frame
//     ending where the next member begins, the last at most 127 bytes before
//     the end (old transfers padded to 128-byte blocks): framed;
//   - two or more members whose frames chain up to the last, whose length is
//     not there whole or whose frame runs past the end: framedCut;
//   - offsets that never decrease and none past the end: plain;
//   - every frame inside the archive, in any order, with gaps (a top-bit
//     length is an empty member): framed;
//   - anything else: damaged.
// A plain archive is so tried before the looser framed reading, which takes
// only what no plain reading explains. A top-bit length never chains and
// never makes an archive cut.
LayoutVerdict classifyLayout(const DirectoryImage& directory, std::uint32_t members, std::uint64_t directoryBytes,
                             std::uint64_t archiveSize, const FrameLengthAt& lengthAt);

// The bytes member k holds in the given layout (plain or framed), with the
// archive's size standing in for the terminator's offset. Frames of a
// top-bit length hold nothing; a frame whose length is not there counts 0.
std::uint64_t plainMemberSize(const DirectoryImage& directory, std::uint32_t members, std::uint64_t archiveSize,
                              std::uint32_t k);
std::uint64_t framedMemberSize(std::optional<std::uint32_t> length);

}  // namespace tq::format
