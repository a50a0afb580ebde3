// The blueprint of a new archive: where each member goes and which limit a
// member would pass, placed member by member in list order, so each packer
// checks against it before its first write and lays out from it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "format/archive_reader.h"
#include "format/directory.h"
#include "format/layout.h"

namespace tq::format {

enum class NewLayout { plain, framed };

// What the layouts hold. The plain layout's directory must keep its size
// word a signed 16-bit value (1926 members); tqpak's table holds 1024
// entries with the terminator; a frame's length is read back as a signed
// 32-bit count, so a framed member stays under 2 GiB; every offset fits 32
// bits, so a plain archive ends, and a frame starts, below 4 GiB.
inline constexpr std::uint32_t kMaxFramedMembers = kFramedTableEntries - 1;
inline constexpr std::uint64_t kMaxFramedMemberSize = 0x7FFFFFFFu;
inline constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kMaxArchiveGiB = (kMaxPosition + 1) / kGiB;               // 4
inline constexpr std::uint64_t kMaxFramedMemberGiB = (kMaxFramedMemberSize + 1) / kGiB;  // 2

constexpr std::uint32_t maxMembers(NewLayout layout) {
  return layout == NewLayout::plain ? kMaxPlainMembers : kMaxFramedMembers;
}

// The limits a blueprint checks; tests lower them to reach them without
// writing gigabytes.
struct BlueprintLimits {
  std::uint64_t maxPosition = kMaxPosition;              // of a plain archive's end, of a frame's start
  std::uint64_t maxFramedMember = kMaxFramedMemberSize;  // of a framed member's size
};

enum class PlacementFault {
  none,
  pastEnd,  // the plain archive would end, or the frame would start, past maxPosition
  tooBig,   // a framed member over maxFramedMember
};

class Blueprint {
 public:
  Blueprint(std::uint32_t members, NewLayout layout, BlueprintLimits limits = {});

  // Places the next member, of that size; what limit it would pass, if any
  // (then nothing is placed). The frame's start is checked before the size.
  PlacementFault place(std::uint64_t size);

  std::uint32_t directoryBytes() const { return directoryBytes_; }
  // Where the next member would go: its first byte, or its frame's.
  std::uint64_t next() const { return end_; }
  // The bytes a plain member placed next may hold before the archive passes
  // its limit.
  std::uint64_t room() const { return end_ <= limits_.maxPosition ? limits_.maxPosition - end_ : 0; }
  std::uint64_t archiveSize() const { return end_; }
  const std::vector<std::uint64_t>& offsets() const { return offsets_; }

  // The size word and the directory, offsets as placed and the names given
  // (as many as there are), the terminator zero: 2 + D bytes.
  std::vector<std::uint8_t> head(const std::vector<std::string_view>& names) const;

 private:
  NewLayout layout_;
  BlueprintLimits limits_;
  std::uint32_t directoryBytes_;
  std::uint64_t end_;
  std::vector<std::uint64_t> offsets_;
};

// The same limits judged while the members still arrive, their count not
// yet known: a directory only grows with more members, so what this
// refuses, the blueprint of the whole list refuses too. A reader that holds
// another format's members judges each declared size with it before it
// holds a byte, and the bytes of a size not declared as they come.
class GrowingBlueprint {
 public:
  explicit GrowingBlueprint(NewLayout layout, BlueprintLimits limits = {});

  // Places a next member of that size, or says which limit it would pass
  // (then nothing is placed).
  PlacementFault place(std::uint64_t size);
  // Grows the member placed last to that size, or says which limit it would
  // pass (then it keeps its size).
  PlacementFault growLast(std::uint64_t size);

 private:
  PlacementFault judge(std::uint64_t members, std::uint64_t before, std::uint64_t size) const;

  NewLayout layout_;
  BlueprintLimits limits_;
  std::uint64_t members_ = 0;
  std::uint64_t before_ = 0;  // the bytes of the members before the last
  std::uint64_t last_ = 0;
};

}  // namespace tq::format
