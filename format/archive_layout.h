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

// The rule, first match wins, for `members` entries before the terminator of
// a directory of directoryBytes bytes as the reader took them, in an archive
// of archiveSize bytes:
//   1. no members: empty;
//   2. an offset below 2 + D: insideDirectory;
//   3. every frame's length there, top bit clear, each frame ending where the
//      next begins and the last at most 127 bytes before the end: framed;
//   4. two or more members chaining as in 3 up to the last, whose length is
//      not there whole or whose frame runs past the end: framedCut;
//   5. offsets that never decrease and none past the end: plain;
//   6. every frame inside the archive (a top-bit length is an empty member):
//      framed;
//   7. otherwise damaged.
// A top-bit length never chains and never makes an archive cut.
LayoutVerdict classifyLayout(const DirectoryImage& directory, std::uint32_t members, std::uint64_t directoryBytes,
                             std::uint64_t archiveSize, const FrameLengthAt& lengthAt);

// The bytes member k holds in the given layout (plain or framed), with the
// archive's size standing in for the terminator's offset. Frames of a
// top-bit length hold nothing; a frame whose length is not there counts 0.
std::uint64_t plainMemberSize(const DirectoryImage& directory, std::uint32_t members, std::uint64_t archiveSize,
                              std::uint32_t k);
std::uint64_t framedMemberSize(std::optional<std::uint32_t> length);

}  // namespace tq::format
