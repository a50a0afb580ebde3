// The format's constants: little-endian values, and the directory's size for
// a member count.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "format/layout.h"

namespace tq::format {
namespace {

// Pins the byte order and the size arithmetic of the archive layout. Values go through the write
// helpers and back through the read ones, and directory sizes are checked against member counts in
// both directions, so each half of a pair is held to fixed numbers as well as to its partner.
TEST(LittleEndian, SixteenBitValuesRoundTripLowByteFirst) {
  struct Case {
    std::uint16_t value;
    std::array<std::uint8_t, 2> bytes;
  };
  const Case cases[] = {
      {0x0000, {0x00, 0x00}}, {0x0011, {0x11, 0x00}}, {0x1234, {0x34, 0x12}},
      {0x8000, {0x00, 0x80}}, {0x80FF, {0xFF, 0x80}}, {0xFFFF, {0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    // The value goes in at offset 1 between filler bytes, so a write that ignores the offset or
    // spills past two bytes changes block[0] or block[3].
    std::array<std::uint8_t, 4> block{0xAA, 0xAA, 0xAA, 0xAA};
    writeU16(block, 1, c.value);
    EXPECT_EQ(block[0], 0xAA) << c.value;
    EXPECT_EQ(block[1], c.bytes[0]) << c.value;
    EXPECT_EQ(block[2], c.bytes[1]) << c.value;
    EXPECT_EQ(block[3], 0xAA) << c.value;
    EXPECT_EQ(readU16(block, 1), c.value);
  }
}

TEST(LittleEndian, ThirtyTwoBitValuesRoundTripLowByteFirst) {
  struct Case {
    std::uint32_t value;
    std::array<std::uint8_t, 4> bytes;
  };
  // Four different bytes, as in 0x12345678 stored as 78 56 34 12, betray any swapped pair.
  const Case cases[] = {
      {0x00000000u, {0x00, 0x00, 0x00, 0x00}}, {0x00000035u, {0x35, 0x00, 0x00, 0x00}},
      {0x12345678u, {0x78, 0x56, 0x34, 0x12}}, {0x80000000u, {0x00, 0x00, 0x00, 0x80}},
      {0xDEADBEEFu, {0xEF, 0xBE, 0xAD, 0xDE}}, {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF}},
      {0x00FF00FFu, {0xFF, 0x00, 0xFF, 0x00}},
  };
  for (const auto& c : cases) {
    std::array<std::uint8_t, 6> block{0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
    writeU32(block, 1, c.value);
    EXPECT_EQ(block[0], 0x55);
    EXPECT_EQ(block[5], 0x55);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(block[1 + i], c.bytes[i]) << std::hex << c.value << " byte " << i;
    }
    EXPECT_EQ(readU32(block, 1), c.value);
  }
}

TEST(MemberCountArithmetic, DirectorySizeAndMemberCountAgree) {
  struct Case {
    std::uint32_t members;
    std::uint32_t bytes;
  };
  // Each size is 17 * (members + 1), so zero members still take 17 bytes and 1926 take 1927 * 17 =
  // 32759.
  const Case cases[] = {{0, 17}, {1, 34}, {2, 51}, {1023, 17408}, {1926, 32759}};
  for (const auto& c : cases) {
    EXPECT_EQ(directorySize(c.members), c.bytes);
    EXPECT_EQ(memberCount(c.bytes), c.members);
  }
  // Sizes that are not a multiple of 17 round down.
  EXPECT_EQ(memberCount(33), 0u);
  EXPECT_EQ(memberCount(35), 1u);
  // 32767 is 1927 * 17 + 8; one more member would need 32776.
  EXPECT_EQ(memberCount(32767), 1926u);
  // An exact multiple: 3855 * 17, less the one extra entry.
  EXPECT_EQ(memberCount(65535), 3854u);
  EXPECT_EQ(kMaxPlainMembers, 1926u);
}

}  // namespace
}  // namespace tq::format
