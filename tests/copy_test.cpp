// The bulk copy: the rule that picks a route, then each route against the
// bytes, counts, failures and positions it must give. Pipes, devices, procfs
// and holes are tried on Linux, whose routes they exercise; elsewhere every
// route is the buffer.
#include <gtest/gtest.h>
#ifdef __linux__
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/copy.h"
#include "host/file.h"
#include "tests/support/scratch.h"
#include "tests/support/sparse.h"

namespace tq::host {
namespace {

using test::patternBytes;
using test::readFile;
using test::writeFile;
using test::Extent;
using test::diskBytes;
using test::holesReported;
using test::sparseImage;

constexpr CopyWay kBothWays[] = {CopyWay::fastest, CopyWay::bufferOnly};

const char* wayName(CopyWay way) { return way == CopyWay::fastest ? "fastest" : "buffer only"; }

#ifdef __linux__
constexpr bool kKernelCopies = true;
#else
constexpr bool kKernelCopies = false;
#endif

// The route a copy must take: the host's own only on a host that has one
// and when the test does not pin the buffer.
CopyRoute expectedRoute(CopyWay way, CopyRoute hostRoute) {
  return way == CopyWay::fastest && kKernelCopies ? hostRoute : CopyRoute::buffer;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

constexpr std::uint64_t kWindow = kWindowBytes;
constexpr std::uint64_t kSmall = kSmallCopy;

TEST(CopyRule, RouteByFileTypeSizeAndOffsets) {
  // A regular file of 8 MiB without holes, on a file system that does not clone.
  const SourceFacts big{.regular = true, .positioned = true, .size = 8 * kWindow, .identity = {}};
  SourceFacts cloning = big;
  cloning.clones = true;
  SourceFacts sparseSmall = big;
  sparseSmall.size = 1000;
  sparseSmall.sparse = true;
  SourceFacts small = big;
  small.size = kSmall;
  SourceFacts justOverSmall = big;
  justOverSmall.size = kSmall + 1;
  const SourceFacts pipe{};
  const SourceFacts disk{.positioned = true, .identity = {}};
  const SourceFacts procfs{.regular = true, .positioned = true, .size = 0, .identity = {}};
  struct Case {
    const char* what;
    SourceFacts source;
    std::uint64_t at, count, targetAt;
    CopyWay way;
    CopyRoute route;
  };
  const Case cases[] = {
      {"pinned to the buffer", big, 0, big.size, 0, CopyWay::bufferOnly, CopyRoute::buffer},
      {"a pipe", pipe, 0, 100, 0, CopyWay::fastest, CopyRoute::sendFile},
      {"a disk", disk, 0, 100, 0, CopyWay::fastest, CopyRoute::sendFile},
      {"a small file", small, 0, kSmall, 0, CopyWay::fastest, CopyRoute::buffer},
      {"one byte more", justOverSmall, 0, kSmall + 1, 0, CopyWay::fastest, CopyRoute::mapped},
      {"a small file with holes", sparseSmall, 0, 1000, 0, CopyWay::fastest, CopyRoute::mapped},
      {"nothing asked", big, 0, 0, 0, CopyWay::fastest, CopyRoute::buffer},
      {"past the end", big, big.size, 10, 0, CopyWay::fastest, CopyRoute::buffer},
      {"procfs: no size", procfs, 0, 4096, 0, CopyWay::fastest, CopyRoute::buffer},
      {"unaligned, no cloning", big, 38, big.size - 38, 41, CopyWay::fastest, CopyRoute::mapped},
      {"aligned, no cloning", big, 0, big.size, 0, CopyWay::fastest, CopyRoute::mapped},
      {"aligned, cloning", cloning, 4096, 2 * kWindow, 8192, CopyWay::fastest, CopyRoute::rangeCopy},
      {"cloning, source unaligned", cloning, 38, 2 * kWindow, 8192, CopyWay::fastest, CopyRoute::mapped},
      {"cloning, target unaligned", cloning, 4096, 2 * kWindow, 41, CopyWay::fastest, CopyRoute::mapped},
      {"cloning, a small count", cloning, 4096, kSmall, 8192, CopyWay::fastest, CopyRoute::mapped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(chooseRoute(c.source, c.at, c.count, c.targetAt, c.way), expectedRoute(c.way, c.route));
  }
}

using CopyRouteTest = test::ScratchTest;

// Counts and offsets around the buffer's and the windows' ends; windows lie
// on multiples of kWindow of the source.
TEST_F(CopyRouteTest, RegularFilesAtTheirOffsets) {
  const std::string head = "HEAD";
  struct Case {
    const char* what;
    std::uint64_t sourceSize;
    std::uint64_t at;
    std::uint64_t count;
    bool withHead;
    std::uint64_t copied;
    CopyFailure failure;
    CopyRoute route;  // the fastest way's
  };
  const Case cases[] = {
      {"an empty member", 5000, 100, 0, true, 0, CopyFailure::none, CopyRoute::buffer},
      {"an empty source", 0, 0, 5, false, 0, CopyFailure::sourceEnded, CopyRoute::buffer},
      {"4 KiB behind a frame length", 4096, 0, 4096, true, 4096, CopyFailure::none, CopyRoute::buffer},
      {"exactly one buffer", kSmall, 0, kSmall, true, kSmall, CopyFailure::none, CopyRoute::buffer},
      {"one byte over a buffer", kSmall + 1, 0, kSmall + 1, true, kSmall + 1, CopyFailure::none,
       CopyRoute::mapped},
      {"ending at a window's end", 3 * kWindow, 4096 + 10, kWindow - 4106, false, kWindow - 4106,
       CopyFailure::none, CopyRoute::mapped},
      {"one byte past a window's end", 3 * kWindow, 4096 + 10, kWindow - 4105, true, kWindow - 4105,
       CopyFailure::none, CopyRoute::mapped},
      {"from a window's last byte", 3 * kWindow, kWindow - 1, kWindow + 2, false, kWindow + 2, CopyFailure::none,
       CopyRoute::mapped},
      {"exactly one window from 0", kWindow, 0, kWindow, true, kWindow, CopyFailure::none, CopyRoute::mapped},
      {"three windows and a bit", 4 * kWindow, 39, 3 * kWindow + 5, true, 3 * kWindow + 5, CopyFailure::none,
       CopyRoute::mapped},
      // The windows stop at the size; the read that finds the end is the buffer's.
      {"a source shorter than asked", 2 * kWindow, kWindow + 3, 2 * kWindow, false, kWindow - 3,
       CopyFailure::sourceEnded, CopyRoute::buffer},
  };
  const std::string kept = patternBytes(100, 9);
  for (const auto& c : cases) {
    for (const CopyWay way : kBothWays) {
      SCOPED_TRACE(std::string(c.what) + ", " + wayName(way));
      const std::string source = patternBytes(c.sourceSize);
      writeFile("src", source);
      auto from = File::openForReading("src");
      auto to = File::create("dst");
      ASSERT_TRUE(to.value.writeAll(bytesOf(kept)).ok());
      Copier copier(way);
      const auto first = c.withHead ? bytesOf(head) : std::span<const std::uint8_t>{};

      const CopyResult result = copier.copy(from.value, c.at, to.value, c.count, first);

      EXPECT_EQ(result.failure, c.failure);
      EXPECT_EQ(result.copied, c.copied);
      EXPECT_EQ(result.route, expectedRoute(way, c.route));
#ifndef _WIN32
      EXPECT_EQ(from.value.tell().value, 0u);  // read at offsets: the position stays
#endif
      EXPECT_EQ(to.value.tell().value, kept.size() + first.size() + c.copied);
      ASSERT_TRUE(to.value.close().ok());
      EXPECT_EQ(readFile("dst"), kept + (c.withHead ? head : "") + source.substr(c.at, c.copied));
    }
  }
}

// One Copier for a run: members cut from one archive, small ones from a
// window it keeps mapped, and members packed behind their frame lengths.
TEST_F(CopyRouteTest, OneCopierMemberAfterMember) {
  const std::string archive = patternBytes(3 * kWindow + 777);
  writeFile("archive", archive);
  struct Piece {
    std::uint64_t at, count;
  };
  const std::vector<Piece> pieces = {{39, 0},          {39, 4096},       {4135, 1},          {4136, 70000},
                                     {kWindow - 5, 10}, {kWindow + 5, 3}, {kWindow + 8, 2 * kWindow + 769},
                                     {3 * kWindow + 777, 0}};
  for (const CopyWay way : kBothWays) {
    SCOPED_TRACE(wayName(way));
    Copier copier(way);
    auto from = File::openForReading("archive");
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      SCOPED_TRACE("member " + std::to_string(k));
      auto to = File::create("m" + std::to_string(k));
      const CopyResult result = copier.copy(from.value, pieces[k].at, to.value, pieces[k].count);
      EXPECT_TRUE(result.ok());
      EXPECT_EQ(result.copied, pieces[k].count);
      ASSERT_TRUE(to.value.close().ok());
      EXPECT_EQ(readFile("m" + std::to_string(k)), archive.substr(pieces[k].at, pieces[k].count));
    }
  }
  // Packing: each member whole behind a 4-byte head, into one target.
  const std::uint64_t sizes[] = {0, 3, kSmall, kSmall + 1, kWindow, kWindow + 1, 5000};
  for (const CopyWay way : kBothWays) {
    SCOPED_TRACE(std::string("packing, ") + wayName(way));
    Copier copier(way);
    auto to = File::create("packed");
    std::string expected;
    for (std::size_t k = 0; k < std::size(sizes); ++k) {
      const std::string member = patternBytes(sizes[k], static_cast<std::uint32_t>(k + 2));
      writeFile("p", member);
      SourceFacts facts;
      auto from = copier.openSource("p", facts);
      ASSERT_TRUE(from.ok());
      const std::string head = test::u32le(static_cast<std::uint32_t>(sizes[k]));
      EXPECT_TRUE(facts.regular);
      EXPECT_EQ(facts.size, sizes[k]);
      const CopyResult result = copier.copy(from.value, 0, to.value, facts.size, bytesOf(head));
      EXPECT_TRUE(result.ok());
      expected += head + member;
    }
    ASSERT_TRUE(to.value.close().ok());
    EXPECT_EQ(readFile("packed"), expected);
  }
}

TEST_F(CopyRouteTest, OpeningASourceRefusesAFolderAsOpeningAFileDoes) {
  std::filesystem::create_directory("folder");
  Copier copier;
  SourceFacts facts;
  const auto opened = copier.openSource("folder", facts);
  EXPECT_FALSE(opened.ok());
  EXPECT_EQ(opened.error, File::openForReading("folder").error);
  EXPECT_EQ(copier.openSource("missing", facts).error, ENOENT);
}

TEST_F(CopyRouteTest, ALimitReachedIsTooLong) {
  writeFile("src", patternBytes(200000));
  for (const CopyWay way : kBothWays) {
    for (const std::uint64_t limit : {199999u, 200000u}) {
      SCOPED_TRACE(std::string(wayName(way)) + ", limit " + std::to_string(limit));
      auto from = File::openForReading("src");
      auto to = File::create("dst");
      Copier copier(way);
      const CopyResult result = copier.copyToEnd(from.value, 0, to.value, limit);
      EXPECT_EQ(result.failure, limit < 200000 ? CopyFailure::tooLong : CopyFailure::none);
      EXPECT_EQ(result.copied, limit);
      ASSERT_TRUE(to.value.close().ok());
      EXPECT_EQ(readFile("dst"), patternBytes(200000).substr(0, limit));
    }
  }
}

TEST_F(CopyRouteTest, TheOneOffCopiesMoveTheSourcesPosition) {
  const std::string bytes = patternBytes(300000);
  writeFile("src", bytes);
  for (const CopyWay way : kBothWays) {
    SCOPED_TRACE(wayName(way));
    auto from = File::openForReading("src");
    auto to = File::create("dst");
    ASSERT_TRUE(from.value.seek(1000, Whence::start).ok());
    EXPECT_TRUE(copyBytes(from.value, to.value, 200000, way).ok());
    EXPECT_EQ(from.value.tell().value, 201000u);
    EXPECT_TRUE(copyToEnd(from.value, to.value, 1u << 20, way).ok());
    EXPECT_EQ(from.value.tell().value, 300000u);
    ASSERT_TRUE(to.value.close().ok());
    EXPECT_EQ(readFile("dst"), bytes.substr(1000));
  }
}

TEST_F(CopyRouteTest, OneFileAsSourceAndTargetWhereTheRangesDoNotOverlap) {
  // The tools refuse a member that is the archive; a copy behind the end of
  // its own file must still come out right.
  const std::string bytes = patternBytes(200000);
  for (const CopyWay way : kBothWays) {
    SCOPED_TRACE(wayName(way));
    auto to = File::create("self");
    ASSERT_TRUE(to.value.writeAll(bytesOf(bytes)).ok());
    auto from = File::openForReading("self");
    Copier copier(way);
    EXPECT_TRUE(copier.copy(from.value, 0, to.value, bytes.size()).ok());
    ASSERT_TRUE(to.value.close().ok());
    EXPECT_EQ(readFile("self"), bytes + bytes);
  }
}

#ifdef __linux__

// Both ends of a pipe, as files opened by name so that File can hold them.
struct Pipe {
  File reader;
  File writer;
};

Pipe openPipe() {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  Pipe pipe{File::openForReading("/dev/fd/" + std::to_string(ends[0])).value,
            File::create("/dev/fd/" + std::to_string(ends[1])).value};
  ::close(ends[0]);
  ::close(ends[1]);
  EXPECT_TRUE(pipe.reader.isOpen() && pipe.writer.isOpen());
  return pipe;
}

std::string readToEnd(File& file) {
  std::string bytes;
  std::array<std::uint8_t, 4096> buffer;
  for (auto got = file.read(buffer); got.ok() && got.value > 0; got = file.read(buffer)) {
    bytes.append(reinterpret_cast<const char*>(buffer.data()), got.value);
  }
  return bytes;
}

TEST_F(CopyRouteTest, APipeAsSourceIsReadFromWhereItStands) {
  const std::string bytes = patternBytes(300000);
  struct Case {
    const char* what;
    bool toEnd;
    std::uint64_t count;  // or the limit
    std::uint64_t copied;
    CopyFailure failure;
  };
  const Case cases[] = {{"to its end", true, 1u << 20, 300000, CopyFailure::none},
                        {"to its end, over the limit", true, 299999, 299999, CopyFailure::tooLong},
                        {"a count it holds", false, 250000, 250000, CopyFailure::none},
                        {"cut short", false, 300001, 300000, CopyFailure::sourceEnded}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pipe pipe = openPipe();
    std::thread feeder([&] {
      (void)pipe.writer.writeAll(bytesOf(bytes));
      (void)pipe.writer.close();
    });
    auto to = File::create("dst");
    Copier copier;
    const CopyResult result =
        c.toEnd ? copier.copyToEnd(pipe.reader, 0, to.value, c.count) : copier.copy(pipe.reader, 0, to.value, c.count);
    (void)readToEnd(pipe.reader);  // lets the feeder finish
    feeder.join();

    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(result.copied, c.copied);
    // The kernel's pipe refuses a pipe as source: the buffer takes it.
    EXPECT_EQ(result.route, CopyRoute::buffer);
    ASSERT_TRUE(to.value.close().ok());
    EXPECT_EQ(readFile("dst"), bytes.substr(0, c.copied));
  }
}

TEST_F(CopyRouteTest, APipeAsTargetIsWrittenFromTheWindows) {
  const std::string bytes = patternBytes(3 * kWindow + 5);
  writeFile("src", bytes);
  for (const CopyWay way : kBothWays) {
    SCOPED_TRACE(wayName(way));
    auto from = File::openForReading("src");
    Pipe pipe = openPipe();
    std::string got;
    std::thread drain([&] { got = readToEnd(pipe.reader); });

    Copier copier(way);
    const CopyResult result = copier.copy(from.value, 7, pipe.writer, bytes.size() - 7, bytesOf("HEAD"));
    (void)pipe.writer.close();
    drain.join();

    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.route, expectedRoute(way, CopyRoute::mapped));
    EXPECT_EQ(got, "HEAD" + bytes.substr(7));
  }
}

TEST_F(CopyRouteTest, DevicesTakeTheKernelsPipeAndProcfsTheBuffer) {
  struct Case {
    const char* source;
    bool toEnd;
    CopyRoute route;
    bool zeros;  // the target must hold only zero bytes
  };
  const Case cases[] = {{"/dev/zero", false, CopyRoute::sendFile, true},
                        {"/dev/urandom", false, CopyRoute::sendFile, false},
                        // Such files claim no size, or nothing to the kernel's copies.
                        {"/proc/version", true, CopyRoute::buffer, false}};
  for (const auto& c : cases) {
    for (const CopyWay way : kBothWays) {
      SCOPED_TRACE(std::string(c.source) + ", " + wayName(way));
      auto from = File::openForReading(c.source);
      auto to = File::create("dst");
      ASSERT_TRUE(from.ok() && to.ok());
      Copier copier(way);
      const CopyResult result =
          c.toEnd ? copier.copyToEnd(from.value, 0, to.value, 1u << 20) : copier.copy(from.value, 0, to.value, 300000);

      EXPECT_TRUE(result.ok());
      EXPECT_EQ(result.route, expectedRoute(way, c.route));
      ASSERT_TRUE(to.value.close().ok());
      const std::string got = readFile("dst");
      if (c.toEnd) {
        EXPECT_EQ(got, readFile(c.source));
      } else {
        EXPECT_EQ(got.size(), 300000u);
      }
      if (c.zeros) {
        EXPECT_EQ(got, std::string(300000, '\0'));
      }
    }
  }
}

TEST_F(CopyRouteTest, AFullTargetIsAWriteFailureOnEveryRoute) {
  const std::uint64_t sizes[] = {100, kSmall + 1, 3 * kWindow};
  for (const std::uint64_t size : sizes) {
    writeFile("src", patternBytes(size));
    for (const CopyWay way : kBothWays) {
      for (const bool toEnd : {false, true}) {
        SCOPED_TRACE(std::to_string(size) + ", " + wayName(way) + (toEnd ? ", to the end" : ", a count"));
        auto from = File::openForReading("src");
        auto to = File::create("/dev/full");
        Copier copier(way);
        const CopyResult result = toEnd ? copier.copyToEnd(from.value, 0, to.value, 1u << 30)
                                        : copier.copy(from.value, 0, to.value, size, bytesOf("HEAD"));
        EXPECT_EQ(result.failure, CopyFailure::write);
        EXPECT_EQ(result.error, ENOSPC);
        EXPECT_EQ(result.copied, 0u);
      }
    }
  }
}

// The kernel's range copy only where it shares blocks: on btrfs or XFS, with
// both offsets on a page. Skipped on other file systems.
TEST_F(CopyRouteTest, AlignedCopiesOnACloningFileSystemShareBlocks) {
  struct statfs fs {};
  ASSERT_EQ(::statfs(".", &fs), 0);
  if (fs.f_type != BTRFS_SUPER_MAGIC && fs.f_type != XFS_SUPER_MAGIC) {
    GTEST_SKIP() << "the scratch folder's file system does not clone";
  }
  const std::string bytes = patternBytes(3 * kWindow);
  writeFile("src", bytes);
  auto from = File::openForReading("src");
  auto to = File::create("dst");
  ASSERT_TRUE(to.value.writeAll(bytesOf(bytes.substr(0, 4096))).ok());
  Copier copier;
  const CopyResult result = copier.copy(from.value, 4096, to.value, 2 * kWindow);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.route, CopyRoute::rangeCopy);
  ASSERT_TRUE(to.value.close().ok());
  EXPECT_EQ(readFile("dst"), bytes.substr(0, 4096) + bytes.substr(4096, 2 * kWindow));
}

// --- Holes ---------------------------------------------------------------

// Holes stay holes both ways: a member packed behind a frame length at an
// odd offset, a member cut from an odd offset of a sparse archive, each with
// a hole at its end that only the file's size makes.
TEST_F(CopyRouteTest, HolesStayHolesAndATrailingHoleIsTheFilesSize) {
  const std::uint64_t size = 64 * kWindow + 123;
  const std::vector<Extent> extents = {{kWindow + 5, patternBytes(5000)}, {40 * kWindow, patternBytes(kWindow, 3)}};
  ASSERT_TRUE(test::writeSparse("sparse", size, extents));
  if (!holesReported("sparse")) {
    GTEST_SKIP() << "the file system reports no holes";
  }
  const std::string image = sparseImage(size, extents);
  struct Case {
    const char* what;
    std::uint64_t at, count;
    std::string kept;  // already in the target, before its position
  };
  const Case cases[] = {{"packed behind a frame length", 0, size, std::string(39, 'k')},
                        {"cut from an odd offset", 39, size - 39, ""},
                        {"a hole only", 2 * kWindow + 1, 3 * kWindow, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto from = File::openForReading("sparse");
    auto to = File::create("dst");
    ASSERT_TRUE(to.value.writeAll(bytesOf(c.kept)).ok());
    Copier copier;
    const CopyResult result = copier.copy(from.value, c.at, to.value, c.count, bytesOf("HEAD"));
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.copied, c.count);
    EXPECT_EQ(to.value.tell().value, c.kept.size() + 4 + c.count);
    ASSERT_TRUE(to.value.close().ok());
    EXPECT_EQ(readFile("dst"), c.kept + "HEAD" + image.substr(c.at, c.count));
    EXPECT_LE(diskBytes("dst"), 4 * kWindow);  // the data, not the 64 MiB
  }
  // A member behind it: the archive goes on after the trailing hole.
  {
    auto from = File::openForReading("sparse");
    auto to = File::create("dst");
    Copier copier;
    EXPECT_TRUE(copier.copyToEnd(from.value, 0, to.value, 1u << 30).ok());
    auto next = File::openForReading("sparse");
    EXPECT_TRUE(copier.copy(next.value, kWindow + 5, to.value, 10).ok());
    ASSERT_TRUE(to.value.close().ok());
    EXPECT_EQ(readFile("dst"), image + image.substr(kWindow + 5, 10));
  }
}

// Where the target cannot hold a hole, or holds bytes there already, the
// hole is written as zeros.
TEST_F(CopyRouteTest, HolesAreZerosWhereTheTargetCannotKeepThem) {
  const std::uint64_t size = 8 * kWindow + 1;
  const std::vector<Extent> extents = {{3 * kWindow, patternBytes(7000)}};
  ASSERT_TRUE(test::writeSparse("sparse", size, extents));
  const std::string image = sparseImage(size, extents);
  {
    SCOPED_TRACE("over bytes already there");
    auto from = File::openForReading("sparse");
    auto to = File::create("dst");
    ASSERT_TRUE(to.value.writeAll(bytesOf(std::string(size + 10, 'x'))).ok());
    ASSERT_TRUE(to.value.seek(5, Whence::start).ok());
    Copier copier;
    EXPECT_TRUE(copier.copy(from.value, 0, to.value, size).ok());
    ASSERT_TRUE(to.value.close().ok());
    EXPECT_EQ(readFile("dst"), "xxxxx" + image + "xxxxx");
  }
  {
    SCOPED_TRACE("into a pipe");
    auto from = File::openForReading("sparse");
    Pipe pipe = openPipe();
    std::string got;
    std::thread drain([&] { got = readToEnd(pipe.reader); });
    Copier copier;
    const CopyResult result = copier.copy(from.value, 0, pipe.writer, size);
    (void)pipe.writer.close();
    drain.join();
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(got, image);
  }
  {
    SCOPED_TRACE("onto a full device");
    auto from = File::openForReading("sparse");
    auto to = File::create("/dev/full");
    Copier copier;
    const CopyResult result = copier.copy(from.value, 0, to.value, size);
    EXPECT_EQ(result.failure, CopyFailure::write);
  }
}

#endif  // __linux__

}  // namespace
}  // namespace tq::host
