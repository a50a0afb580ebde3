/*
 * Lays out a new archive by keeping a running end: each successful place records it as an offset
 * and moves it on, and head writes the recorded offsets out. Place every member before calling
 * head, in the order of its names.
 */
#include "format/blueprint.h"

namespace tq::format {

Blueprint::Blueprint(std::uint32_t members, NewLayout layout, BlueprintLimits limits)
    : layout_(layout),
      limits_(limits),
      directoryBytes_(directorySize(members)),
      end_(kSizeWordBytes + directorySize(members)) {
  offsets_.reserve(members);
}

PlacementFault Blueprint::place(std::uint64_t size) {
  if (layout_ == NewLayout::framed) {
    // Only the frame's start is held to maxPosition, so the last frame may run past it; the next
    // place then fails.
    if (end_ > limits_.maxPosition) {
      return PlacementFault::pastEnd;
    }
    if (size > limits_.maxFramedMember) {
      return PlacementFault::tooBig;
    }
  } else if (size > room()) {
    return PlacementFault::pastEnd;
  }
  offsets_.push_back(end_);
  end_ += (layout_ == NewLayout::framed ? kFrameLengthSize : 0) + size;
  return PlacementFault::none;
}

std::vector<std::uint8_t> Blueprint::head(const std::vector<std::string_view>& names) const {
  std::vector<std::uint8_t> bytes(kSizeWordBytes + directoryBytes_, 0);
  // The size word has 16 bits, so members must stay within maxMembers: 1926 give 17 * 1927 =
  // 32759.
  writeU16(bytes, 0, static_cast<std::uint16_t>(directoryBytes_));
  DirectoryImage directory(Bytes(bytes).subspan(kSizeWordBytes));
  for (std::size_t k = 0; k < offsets_.size(); ++k) {
    directory.setOffset(k, static_cast<std::uint32_t>(offsets_[k]));
    if (k < names.size()) {
      (void)directory.setName(k, names[k]);
    }
  }
  return bytes;
}

}  // namespace tq::format
