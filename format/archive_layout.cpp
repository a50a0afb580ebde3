#include "format/archive_layout.h"

#include <utility>

namespace tq::format {
namespace {

constexpr std::uint32_t kTopBit = 0x80000000u;

// What one member's frame word says, read once in directory order.
struct Frame {
  std::uint64_t offset = 0;
  std::optional<std::uint32_t> length;

  bool usable() const { return length && (*length & kTopBit) == 0; }
  // The position behind the frame's data; meaningful when usable().
  std::uint64_t end() const { return offset + kFrameLengthSize + *length; }
  bool inside(std::uint64_t archiveSize) const {
    if (!length) {
      return false;
    }
    return (*length & kTopBit) != 0 || end() <= archiveSize;
  }
};

}  // namespace

FrameLengthAt frameLengthsThrough(ReadAt readAt) {
  return [readAt = std::move(readAt)](std::uint64_t offset) -> std::optional<std::uint32_t> {
    std::uint8_t word[kFrameLengthSize] = {};
    if (readAt(offset, word) < kFrameLengthSize) {
      return std::nullopt;
    }
    return readU32(word, 0);
  };
}

LayoutVerdict classifyLayout(const DirectoryImage& directory, std::uint32_t members, std::uint64_t directoryBytes,
                             std::uint64_t archiveSize, const FrameLengthAt& lengthAt) {
  if (members == 0) {
    return {ArchiveLayout::empty, 0, false};
  }
  const std::uint64_t dataStart = kSizeWordBytes + directoryBytes;
  for (std::uint32_t k = 0; k < members; ++k) {
    if (directory.offset(k) < dataStart) {
      return {ArchiveLayout::insideDirectory, k, false};
    }
  }

  // One pass gathers what every reading after the empty and placeholder
  // checks asks of the members.
  bool chainsBeforeLast = true;  // every member but the last chains to the next
  bool plainOrder = true;        // offsets never decrease, none past the end
  bool allInside = true;
  std::uint32_t firstOutside = 0;
  Frame previous;
  Frame frame;
  for (std::uint32_t k = 0; k < members; ++k) {
    frame.offset = directory.offset(k);
    frame.length = frame.offset + kFrameLengthSize <= archiveSize ? lengthAt(frame.offset) : std::nullopt;
    if (k > 0) {
      chainsBeforeLast = chainsBeforeLast && previous.usable() && previous.end() == frame.offset;
      plainOrder = plainOrder && previous.offset <= frame.offset;
    }
    plainOrder = plainOrder && frame.offset <= archiveSize;
    if (allInside && !frame.inside(archiveSize)) {
      allInside = false;
      firstOutside = k;
    }
    previous = frame;
  }

  const Frame& last = frame;
  if (chainsBeforeLast && last.usable() && last.end() <= archiveSize && archiveSize - last.end() <= kFramePadding) {
    return {ArchiveLayout::framed, 0, true};
  }
  const bool lastCut = !last.length || (last.usable() && last.end() > archiveSize);
  if (members >= 2 && chainsBeforeLast && lastCut) {
    return {ArchiveLayout::framedCut, members - 1, false};
  }
  if (plainOrder) {
    return {ArchiveLayout::plain, 0, false};
  }
  if (allInside) {
    return {ArchiveLayout::framed, 0, false};
  }
  return {ArchiveLayout::damaged, firstOutside, false};
}

std::uint64_t plainMemberSize(const DirectoryImage& directory, std::uint32_t members, std::uint64_t archiveSize,
                              std::uint32_t k) {
  const std::uint64_t start = directory.offset(k);
  const std::uint64_t end = k + 1 < members ? directory.offset(k + 1) : archiveSize;
  return end > start ? end - start : 0;
}

std::uint64_t framedMemberSize(std::optional<std::uint32_t> length) {
  return length && (*length & kTopBit) == 0 ? *length : 0;
}

}  // namespace tq::format
