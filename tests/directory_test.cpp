// The directory's bytes: little-endian values, the directory's size for a
// member count, and the entries edited in place.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "format/directory.h"
#include "format/layout.h"

namespace tq::format {
namespace {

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
  const Case cases[] = {{0, 17}, {1, 34}, {2, 51}, {1023, 17408}, {1926, 32759}};
  for (const auto& c : cases) {
    EXPECT_EQ(directorySize(c.members), c.bytes);
    EXPECT_EQ(memberCount(c.bytes), c.members);
  }
  // Sizes that are not a multiple of 17 round down.
  EXPECT_EQ(memberCount(33), 0u);
  EXPECT_EQ(memberCount(35), 1u);
  EXPECT_EQ(memberCount(32767), 1926u);
  EXPECT_EQ(memberCount(65535), 3854u);
  EXPECT_EQ(kMaxPlainMembers, 1926u);
}

TEST(DirectoryImageTest, EditsFieldsInPlaceAtSeventeenBytesAnEntry) {
  std::vector<std::uint8_t> storage(directorySize(2), 0);
  DirectoryImage image(storage);
  ASSERT_EQ(image.entries(), 3u);
  ASSERT_TRUE(image.setName(0, "A"));
  image.setOffset(0, 53);
  ASSERT_TRUE(image.setName(1, "TWELVE.CHARS"));
  image.setOffset(1, 0xFEDCBA98u);

  const std::vector<std::uint8_t> expected = {
      53,  0,   0,   0,   'A', 0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x98, 0xBA, 0xDC, 0xFE, 'T', 'W', 'E', 'L', 'V',
      'E', '.', 'C', 'H', 'A', 'R', 'S', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0,    0,    0,    0,   0,   0,   0,
  };
  EXPECT_EQ(storage, expected);
  EXPECT_EQ(image.name(1).value(), "TWELVE.CHARS");
  EXPECT_EQ(image.offset(1), 0xFEDCBA98u);
  EXPECT_TRUE(image.hasName(1));
  EXPECT_FALSE(image.hasName(2));
  EXPECT_EQ(image.name(2).value(), "");
}

TEST(DirectoryImageTest, ShorterNameClearsTheRestOfTheField) {
  std::vector<std::uint8_t> storage(kEntrySize, 0);
  DirectoryImage image(storage);
  ASSERT_TRUE(image.setName(0, "LONGNAME.TXT"));
  ASSERT_TRUE(image.setName(0, "B"));
  for (std::size_t i = kNameField + 1; i < kEntrySize; ++i) {
    EXPECT_EQ(storage[i], 0) << i;
  }
}

TEST(DirectoryImageTest, RefusesNamesThatDoNotFitAndReportsUnterminatedFields) {
  std::vector<std::uint8_t> storage(kEntrySize, 0);
  DirectoryImage image(storage);
  EXPECT_FALSE(image.setName(0, "THIRTEEN.CHAR"));
  EXPECT_FALSE(image.setName(0, std::string_view("A\0B", 3)));
  EXPECT_FALSE(image.hasName(0));
  std::fill(storage.begin() + kNameField, storage.end(), std::uint8_t{'X'});
  EXPECT_FALSE(image.name(0).has_value());
}

// A name ends at its first NUL wherever that lies in the 13 bytes, whatever
// the bytes around it (0x01 behind a NUL and 0x80 or 0xFF before one are what
// a word-at-a-time search could misread), and the entries beside it do not count.
TEST(DirectoryImageTest, NameEndsAtTheFirstNulOfItsOwnField) {
  for (const std::uint8_t filler : {std::uint8_t{'A'}, std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
    for (std::size_t nul = 0; nul <= kNameFieldSize; ++nul) {
      std::vector<std::uint8_t> storage(3 * kEntrySize, 0);  // the entries around hold NULs
      std::fill_n(storage.begin() + kEntrySize + kNameField, kNameFieldSize, filler);
      if (nul < kNameFieldSize) {
        storage[kEntrySize + kNameField + nul] = 0;
        // A second NUL behind the first, and 0x01 bytes after both.
        if (nul + 2 < kNameFieldSize) {
          storage[kEntrySize + kNameField + nul + 2] = 0;
          storage[kEntrySize + kNameField + nul + 1] = 0x01;
        }
      }
      const auto name = DirectoryImage(storage).name(1);
      if (nul == kNameFieldSize) {
        EXPECT_FALSE(name.has_value()) << int{filler};
        continue;
      }
      ASSERT_TRUE(name.has_value()) << int{filler} << " " << nul;
      EXPECT_EQ(name->size(), nul) << int{filler};
      EXPECT_EQ(static_cast<const void*>(name->data()), static_cast<const void*>(&storage[kEntrySize + kNameField]));
    }
  }
}

}  // namespace
}  // namespace tq::format

#include "format/blueprint.h"

namespace tq::format {
namespace {

// Where each layout puts its members and which limit each would pass.
TEST(Blueprint, PlacesMembersAndHoldsTheLayoutsLimits) {
  Blueprint plain(2, NewLayout::plain);
  EXPECT_EQ(plain.place(3), PlacementFault::none);
  EXPECT_EQ(plain.place(5), PlacementFault::none);
  EXPECT_EQ(plain.offsets(), (std::vector<std::uint64_t>{53, 56}));  // the worked example
  EXPECT_EQ(plain.archiveSize(), 61u);
  const std::vector<std::uint8_t> head = plain.head({"A", "B"});
  EXPECT_EQ(head.size(), 53u);
  EXPECT_EQ(readU16(head, 0), 51u);
  EXPECT_EQ(DirectoryImage(Bytes(const_cast<std::uint8_t*>(head.data()) + 2, 51)).name(1), "B");

  Blueprint framed(2, NewLayout::framed);
  EXPECT_EQ(framed.place(3), PlacementFault::none);
  EXPECT_EQ(framed.place(5), PlacementFault::none);
  EXPECT_EQ(framed.offsets(), (std::vector<std::uint64_t>{53, 60}));
  EXPECT_EQ(framed.archiveSize(), 69u);

  struct Case {
    const char* label;
    NewLayout layout;
    BlueprintLimits limits;
    std::vector<std::uint64_t> sizes;
    std::size_t placed;  // before the fault
    PlacementFault fault;
  };
  const Case cases[] = {
      {"plain, to the last byte", NewLayout::plain, {100, kMaxFramedMemberSize}, {40, 7}, 2, PlacementFault::none},
      {"plain, one byte past", NewLayout::plain, {100, kMaxFramedMemberSize}, {40, 8}, 1, PlacementFault::pastEnd},
      {"framed, a frame at the last position", NewLayout::framed, {100, 1000}, {40, 1000}, 2, PlacementFault::none},
      {"framed, a frame past it", NewLayout::framed, {100, 1000}, {40, 1, 0}, 2, PlacementFault::pastEnd},
      {"framed, a member too big", NewLayout::framed, {100, 10}, {11}, 0, PlacementFault::tooBig},
      {"framed, 2 GiB less a byte", NewLayout::framed, {}, {kMaxFramedMemberSize}, 1, PlacementFault::none},
      {"framed, 2 GiB", NewLayout::framed, {}, {kMaxFramedMemberSize + 1}, 0, PlacementFault::tooBig},
  };
  for (const Case& c : cases) {
    Blueprint blueprint(2, c.layout, c.limits);
    PlacementFault fault = PlacementFault::none;
    for (const std::uint64_t size : c.sizes) {
      fault = blueprint.place(size);
      if (fault != PlacementFault::none) {
        break;
      }
    }
    EXPECT_EQ(fault, c.fault) << c.label;
    EXPECT_EQ(blueprint.offsets().size(), c.placed) << c.label;
  }
  EXPECT_EQ(maxMembers(NewLayout::plain), 1926u);
  EXPECT_EQ(maxMembers(NewLayout::framed), 1023u);
}

// The limits judged while members still arrive: the directory counted so
// far, so a member it refuses is refused by the blueprint of any list that
// holds it; a size grown as bytes come is judged as it grows.
TEST(GrowingBlueprint, RefusesOnlyWhatTheWholeBlueprintRefuses) {
  struct Step {
    std::uint64_t size;
    bool grow = false;  // growLast, else place
  };
  struct Case {
    const char* label;
    NewLayout layout;
    BlueprintLimits limits;
    std::vector<Step> steps;
    std::size_t done;  // the steps taken before the fault
    PlacementFault fault;
  };
  // A directory of two members and its size word take 53 bytes; of one, 36.
  const Case cases[] = {
      {"plain, to the last byte", NewLayout::plain, {100, 1000}, {{40}, {7}}, 2, PlacementFault::none},
      {"plain, one byte past", NewLayout::plain, {100, 1000}, {{40}, {8}}, 1, PlacementFault::pastEnd},
      {"plain, one member of all but its head", NewLayout::plain, {100, 1000}, {{64}}, 1, PlacementFault::none},
      {"plain, one member too big", NewLayout::plain, {100, 1000}, {{65}}, 0, PlacementFault::pastEnd},
      {"plain, a size past every limit", NewLayout::plain, {}, {{~std::uint64_t{0}}}, 0, PlacementFault::pastEnd},
      {"plain, grown to the last byte", NewLayout::plain, {100, 1000}, {{40}, {0}, {7, true}}, 3, PlacementFault::none},
      {"plain, grown one byte past", NewLayout::plain, {100, 1000}, {{40}, {0}, {8, true}}, 2, PlacementFault::pastEnd},
      {"framed, a frame at the last position", NewLayout::framed, {100, 1000}, {{43}, {1000}}, 2, PlacementFault::none},
      {"framed, a frame past it", NewLayout::framed, {100, 1000}, {{44}, {0}}, 1, PlacementFault::pastEnd},
      {"framed, a member too big", NewLayout::framed, {100, 10}, {{11}}, 0, PlacementFault::tooBig},
      {"framed, grown too big", NewLayout::framed, {100, 10}, {{5}, {10, true}, {11, true}}, 2, PlacementFault::tooBig},
      {"framed, 5 GiB declared", NewLayout::framed, {}, {{5 * kGiB}}, 0, PlacementFault::tooBig},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GrowingBlueprint growing(c.layout, c.limits);
    std::vector<std::uint64_t> sizes;
    std::size_t done = 0;
    PlacementFault fault = PlacementFault::none;
    for (const Step& step : c.steps) {
      fault = step.grow ? growing.growLast(step.size) : growing.place(step.size);
      if (fault != PlacementFault::none) {
        break;
      }
      ++done;
      if (step.grow) {
        sizes.back() = step.size;
      } else {
        sizes.push_back(step.size);
      }
    }
    EXPECT_EQ(fault, c.fault);
    EXPECT_EQ(done, c.done);
    // What it took, the blueprint of exactly those members takes; what it
    // refused, the blueprint refuses with that member among them.
    if (fault != PlacementFault::none && !c.steps[done].grow) {
      sizes.push_back(c.steps[done].size);
    } else if (fault != PlacementFault::none) {
      sizes.back() = c.steps[done].size;
    }
    Blueprint whole(static_cast<std::uint32_t>(sizes.size()), c.layout, c.limits);
    PlacementFault wholeFault = PlacementFault::none;
    for (const std::uint64_t size : sizes) {
      if ((wholeFault = whole.place(size)) != PlacementFault::none) {
        break;
      }
    }
    EXPECT_EQ(wholeFault, fault);
  }
}

}  // namespace
}  // namespace tq::format
