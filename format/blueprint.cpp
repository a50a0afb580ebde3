/*
 * Lays out a new archive before it is written. Blueprint takes the member count up front, which
 * fixes the directory's size and with it the first position; place then appends members in list
 * order, and head writes the offsets placed. GrowingBlueprint has no count yet, so it judges with
 * the directory that the members so far would need.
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
    // Just the start is limited, so a frame's data may run past maxPosition; the next placement is
    // then refused.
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

GrowingBlueprint::GrowingBlueprint(NewLayout layout, BlueprintLimits limits) : layout_(layout), limits_(limits) {}

PlacementFault GrowingBlueprint::judge(std::uint64_t members, std::uint64_t before, std::uint64_t size) const {
  // The smallest directory that holds them; no layout holds more entries
  // than the size word counts, which keeps this from overflowing.
  const std::uint64_t head = kSizeWordBytes + std::uint64_t{kEntrySize} * (members + 1);
  if (layout_ == NewLayout::framed) {
    // The bytes in before leave out the length fields, so those of the earlier members are added
    // here. The count includes the member being judged and must be at least 1, or members - 1
    // wraps.
    if (head + before + kFrameLengthSize * (members - 1) > limits_.maxPosition) {
      return PlacementFault::pastEnd;
    }
    return size > limits_.maxFramedMember ? PlacementFault::tooBig : PlacementFault::none;
  }
  // The first test keeps the subtraction in the second from wrapping.
  return head + before > limits_.maxPosition || size > limits_.maxPosition - head - before ? PlacementFault::pastEnd
                                                                                           : PlacementFault::none;
}

PlacementFault GrowingBlueprint::place(std::uint64_t size) {
  const PlacementFault fault = judge(members_ + 1, before_ + last_, size);
  if (fault == PlacementFault::none) {
    ++members_;
    before_ += last_;
    last_ = size;
  }
  return fault;
}

PlacementFault GrowingBlueprint::growLast(std::uint64_t size) {
  if (members_ == 0) {
    return place(size);
  }
  // The size is the new total, not an increment: after 10 and 20, growing to 35 judges 35 behind
  // 10.
  const PlacementFault fault = judge(members_, before_, size);
  if (fault == PlacementFault::none) {
    last_ = size;
  }
  return fault;
}

}  // namespace tq::format
