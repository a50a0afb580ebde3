// tq's reading of a TQ file through a positioned read, in process: a byte the
// file cannot give fails the reading only where a reading asks for it, not
// where tq merely read ahead of need to save calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/framed.h"
#include "support/scratch.h"
#include "tq/lib/archive.h"

namespace tq::cli {
namespace {

// An archive whose bytes from `from` to `to` cannot be read: a read reaching
// them gets the bytes before them and fails, as a bad block does.
struct Faulty {
  std::string bytes;
  std::uint64_t from = 0;
  std::uint64_t to = 0;

  format::ReadAt reader(bool& failed) const {
    return [this, &failed](std::uint64_t at, format::Bytes into) -> std::size_t {
      if (at >= bytes.size()) {
        return 0;
      }
      std::uint64_t end = std::min<std::uint64_t>(at + into.size(), bytes.size());
      if (at < to && end > from) {
        failed = true;
        end = std::max(at, from);
      }
      std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(end),
                into.begin());
      return static_cast<std::size_t>(end - at);
    };
  }
};

struct BadBlockCase {
  std::string label;
  Faulty archive;
  Layout layout;
  std::size_t members;
  bool fails;  // a byte a reading needs is in the bad block
};

std::vector<BadBlockCase> badBlockCases() {
  // A: 100 bytes at 53; B: 30000 bytes at 153.
  const std::string plain =
      test::plainArchive({{"A", test::patternBytes(100, 1)}, {"B", test::patternBytes(30000, 2)}});
  // 60 frames of 700 bytes, the first at 2 + 17 * 61 = 1039, one every 704.
  test::Members small;
  for (std::uint32_t k = 0; k < 60; ++k) {
    small.push_back({"M" + std::to_string(k), test::patternBytes(700, k)});
  }
  const std::string framed = test::framedArchive(small);
  const std::uint64_t frame10 = 1039 + 10 * 704;
  return {
      {"plain, inside the head's read", {plain, 5000, 5512}, Layout::plain, 2, false},
      {"plain, past the head's read", {plain, 20000, 20512}, Layout::plain, 2, false},
      {"framed, inside a member the window covers", {framed, frame10 + 100, frame10 + 612}, Layout::framed, 60, false},
      {"framed, a frame's length", {framed, frame10, frame10 + 4}, Layout::framed, 60, true},
  };
}

TEST(TqArchiveReading, OnlyABadBlockAReadingNeedsFailsIt) {
  for (const BadBlockCase& c : badBlockCases()) {
    SCOPED_TRACE(c.label);
    bool failed = false;
    bool failedAhead = false;  // tq's to mind
    const ReadOutcome read = readTqArchive(c.archive.reader(failed), c.archive.bytes.size(), AskedLayout::byRule,
                                           c.archive.reader(failedAhead));
    EXPECT_EQ(failed, c.fails);
    if (c.fails) {
      continue;
    }
    ASSERT_TRUE(read.archive.has_value());
    EXPECT_EQ(read.archive->layout, c.layout);
    EXPECT_EQ(read.archive->members.size(), c.members);
    EXPECT_FALSE(read.archive->damage);
  }
}

}  // namespace
}  // namespace tq::cli
