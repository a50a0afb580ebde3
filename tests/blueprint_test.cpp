// Where each member of a new archive goes and which limit it would pass,
// for a whole list and while members still arrive.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "format/blueprint.h"
#include "format/directory.h"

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
