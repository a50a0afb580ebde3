// The bulk copy: the rule that picks a route, then one table of copies
// against the bytes, counts, failures and positions each must give. Pipes,
// devices, procfs and holes are tried on Linux, whose routes they exercise;
// elsewhere the host refuses every route but the buffer.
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
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/copy.h"
#include "host/file.h"
#include "support/scratch.h"
#include "tests/support/one_off_copy.h"
#include "tests/support/sparse.h"

namespace tq::host {
namespace {

using test::copyBytes;
using test::copyToEnd;
using test::diskBytes;
using test::Extent;
using test::holesReported;
using test::patternBytes;
using test::readFile;
using test::sparseImage;
using test::writeFile;

constexpr CopyWay kBothWays[] = {CopyWay::fastest, CopyWay::bufferOnly};

const char* wayName(CopyWay way) { return way == CopyWay::fastest ? "fastest" : "buffer only"; }

#ifdef __linux__
constexpr bool kKernelCopies = true;
#else
constexpr bool kKernelCopies = false;
#endif

// The route a copy ends on: the rule's only on a host that has it and when
// the test does not pin the buffer.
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
    std::uint64_t at, count;
    std::optional<std::uint64_t> targetAt;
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
      {"cloning, target's position untold", cloning, 4096, 2 * kWindow, std::nullopt, CopyWay::fastest,
       CopyRoute::mapped},
      {"cloning, source unaligned", cloning, 38, 2 * kWindow, 8192, CopyWay::fastest, CopyRoute::mapped},
      {"cloning, target unaligned", cloning, 4096, 2 * kWindow, 41, CopyWay::fastest, CopyRoute::mapped},
      {"cloning, a small count", cloning, 4096, kSmall, 8192, CopyWay::fastest, CopyRoute::mapped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(chooseRoute(c.source, c.at, c.count, c.targetAt, c.way), c.route);
  }
  // What a host refuses gives way to the next route, and every one ends at
  // the buffer, which no host refuses.
  EXPECT_EQ(fallbackFrom(CopyRoute::rangeCopy), CopyRoute::mapped);
  EXPECT_EQ(fallbackFrom(CopyRoute::mapped), CopyRoute::buffer);
  EXPECT_EQ(fallbackFrom(CopyRoute::sendFile), CopyRoute::buffer);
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

bool scratchClones() {
  struct statfs fs {};
  return ::statfs(".", &fs) == 0 && (fs.f_type == BTRFS_SUPER_MAGIC || fs.f_type == XFS_SUPER_MAGIC);
}

#endif  // __linux__

// Where a copy reads from and writes to.
enum class From { file, sparse, itself, pipe, device };
enum class Into { file, pipe, full };
// What the target must hold: the source's bytes behind what it held, only
// zeros, or bytes of the count (a random device).
enum class Holds { theBytes, zeros, theCount };

struct CopyCase {
  const char* what;
  From from = From::file;
  std::uint64_t size = 0;            // a file's bytes, or what a pipe is fed
  std::vector<Extent> extents = {};  // the data of a sparse source
  const char* device = "";           // a device or a procfs file
  std::uint64_t at = 0;
  std::uint64_t count = 0;  // or the limit of a copy to the end
  bool toEnd = false;
  std::string head = "";
  Into into = Into::file;
  std::uint64_t kept = 0;  // bytes of the target before its position
  std::uint64_t over = 0;  // bytes of it already past its position
  bool bothWays = true;    // also with the buffer pinned
  CopyFailure failure = CopyFailure::none;
  std::optional<std::uint64_t> copied = {};  // none: all the source holds from `at`
  std::optional<CopyRoute> route = {};       // the fastest way's
  int error = 0;                             // 0: not looked at
  Holds holds = Holds::theBytes;
  bool needsHoles = false;       // skipped where holes go unreported
  bool needsClones = false;      // skipped where the range copy copies
  std::uint64_t diskAtMost = 0;  // 0: not looked at
};

const std::string kHead = "HEAD";

std::vector<CopyCase> copyCases() {
  const std::vector<Extent> farApart = {{kWindow + 5, patternBytes(5000)}, {40 * kWindow, patternBytes(kWindow, 3)}};
  const std::vector<Extent> oneExtent = {{3 * kWindow, patternBytes(7000)}};
  return {
      // Counts and offsets around the buffer's and the windows' ends;
      // windows lie on multiples of kWindow of the source.
      {.what = "an empty member",
       .size = 5000,
       .at = 100,
       .head = kHead,
       .kept = 100,
       .copied = 0,
       .route = CopyRoute::buffer},
      {.what = "an empty source",
       .count = 5,
       .kept = 100,
       .failure = CopyFailure::sourceEnded,
       .copied = 0,
       .route = CopyRoute::buffer},
      {.what = "4 KiB behind a frame length",
       .size = 4096,
       .count = 4096,
       .head = kHead,
       .kept = 100,
       .route = CopyRoute::buffer},
      {.what = "exactly one buffer",
       .size = kSmall,
       .count = kSmall,
       .head = kHead,
       .kept = 100,
       .route = CopyRoute::buffer},
      {.what = "one byte over a buffer",
       .size = kSmall + 1,
       .count = kSmall + 1,
       .head = kHead,
       .kept = 100,
       .route = CopyRoute::mapped},
      {.what = "ending at a window's end",
       .size = 3 * kWindow,
       .at = 4106,
       .count = kWindow - 4106,
       .kept = 100,
       .copied = kWindow - 4106,
       .route = CopyRoute::mapped},
      {.what = "one byte past a window's end",
       .size = 3 * kWindow,
       .at = 4106,
       .count = kWindow - 4105,
       .head = kHead,
       .kept = 100,
       .copied = kWindow - 4105,
       .route = CopyRoute::mapped},
      {.what = "from a window's last byte",
       .size = 3 * kWindow,
       .at = kWindow - 1,
       .count = kWindow + 2,
       .kept = 100,
       .copied = kWindow + 2,
       .route = CopyRoute::mapped},
      {.what = "exactly one window from 0",
       .size = kWindow,
       .count = kWindow,
       .head = kHead,
       .kept = 100,
       .route = CopyRoute::mapped},
      {.what = "three windows and a bit",
       .size = 4 * kWindow,
       .at = 39,
       .count = 3 * kWindow + 5,
       .head = kHead,
       .kept = 100,
       .copied = 3 * kWindow + 5,
       .route = CopyRoute::mapped},
      // The windows stop at the size; the read that finds the end is the buffer's.
      {.what = "a source shorter than asked",
       .size = 2 * kWindow,
       .at = kWindow + 3,
       .count = 2 * kWindow,
       .kept = 100,
       .failure = CopyFailure::sourceEnded,
       .route = CopyRoute::buffer},
      // To the end, within a limit.
      {.what = "to the end, over the limit",
       .size = 200000,
       .count = 199999,
       .toEnd = true,
       .failure = CopyFailure::tooLong,
       .copied = 199999},
      {.what = "to the end, at the limit", .size = 200000, .count = 200000, .toEnd = true},
      // The tools refuse a member that is the archive; a copy behind the end
      // of its own file must still come out right.
      {.what = "one file as source and target", .from = From::itself, .count = 200000, .kept = 200000},
#ifdef __linux__
      // A pipe is read from where it stands; the kernel's pipe refuses a
      // pipe as source, and the buffer takes it.
      {.what = "a pipe to its end",
       .from = From::pipe,
       .size = 300000,
       .count = 1u << 20,
       .toEnd = true,
       .bothWays = false,
       .route = CopyRoute::buffer},
      {.what = "a pipe over the limit",
       .from = From::pipe,
       .size = 300000,
       .count = 299999,
       .toEnd = true,
       .bothWays = false,
       .failure = CopyFailure::tooLong,
       .copied = 299999,
       .route = CopyRoute::buffer},
      {.what = "a count a pipe holds",
       .from = From::pipe,
       .size = 300000,
       .count = 250000,
       .bothWays = false,
       .copied = 250000,
       .route = CopyRoute::buffer},
      {.what = "a pipe cut short",
       .from = From::pipe,
       .size = 300000,
       .count = 300001,
       .bothWays = false,
       .failure = CopyFailure::sourceEnded,
       .route = CopyRoute::buffer},
      {.what = "into a pipe from the windows",
       .size = 3 * kWindow + 5,
       .at = 7,
       .count = 3 * kWindow - 2,
       .head = kHead,
       .into = Into::pipe,
       .route = CopyRoute::mapped},
      // Devices take the kernel's pipe; procfs files claim no size, or
      // nothing to the kernel's copies, and take the buffer.
      {.what = "/dev/zero",
       .from = From::device,
       .device = "/dev/zero",
       .count = 300000,
       .copied = 300000,
       .route = CopyRoute::sendFile,
       .holds = Holds::zeros},
      {.what = "/dev/urandom",
       .from = From::device,
       .device = "/dev/urandom",
       .count = 300000,
       .copied = 300000,
       .route = CopyRoute::sendFile,
       .holds = Holds::theCount},
      {.what = "/proc/version",
       .from = From::device,
       .device = "/proc/version",
       .count = 1u << 20,
       .toEnd = true,
       .route = CopyRoute::buffer},
      // A full target is a write failure on every route.
      {.what = "a small file onto a full device",
       .size = 100,
       .count = 100,
       .head = kHead,
       .into = Into::full,
       .failure = CopyFailure::write,
       .copied = 0,
       .error = ENOSPC},
      {.what = "a small file to its end onto a full device",
       .size = 100,
       .count = 1u << 30,
       .toEnd = true,
       .into = Into::full,
       .failure = CopyFailure::write,
       .copied = 0,
       .error = ENOSPC},
      {.what = "over a buffer onto a full device",
       .size = kSmall + 1,
       .count = kSmall + 1,
       .head = kHead,
       .into = Into::full,
       .failure = CopyFailure::write,
       .copied = 0,
       .error = ENOSPC},
      {.what = "over a buffer to its end onto a full device",
       .size = kSmall + 1,
       .count = 1u << 30,
       .toEnd = true,
       .into = Into::full,
       .failure = CopyFailure::write,
       .copied = 0,
       .error = ENOSPC},
      {.what = "three windows onto a full device",
       .size = 3 * kWindow,
       .count = 3 * kWindow,
       .head = kHead,
       .into = Into::full,
       .failure = CopyFailure::write,
       .copied = 0,
       .error = ENOSPC},
      {.what = "three windows to their end onto a full device",
       .size = 3 * kWindow,
       .count = 1u << 30,
       .toEnd = true,
       .into = Into::full,
       .failure = CopyFailure::write,
       .copied = 0,
       .error = ENOSPC},
      // The kernel's range copy only where it shares blocks: on btrfs or
      // XFS, with both offsets on a page.
      {.what = "aligned on a cloning file system",
       .size = 3 * kWindow,
       .at = 4096,
       .count = 2 * kWindow,
       .kept = 4096,
       .bothWays = false,
       .copied = 2 * kWindow,
       .route = CopyRoute::rangeCopy,
       .needsClones = true},
      // Holes stay holes, a hole at the end made by the file's size alone.
      {.what = "holes packed behind a frame length",
       .from = From::sparse,
       .size = 64 * kWindow + 123,
       .extents = farApart,
       .count = 64 * kWindow + 123,
       .head = kHead,
       .kept = 39,
       .bothWays = false,
       .needsHoles = true,
       .diskAtMost = 4 * kWindow},
      {.what = "holes cut from an odd offset",
       .from = From::sparse,
       .size = 64 * kWindow + 123,
       .extents = farApart,
       .at = 39,
       .count = 64 * kWindow + 84,
       .head = kHead,
       .bothWays = false,
       .needsHoles = true,
       .diskAtMost = 4 * kWindow},
      {.what = "a hole only",
       .from = From::sparse,
       .size = 64 * kWindow + 123,
       .extents = farApart,
       .at = 2 * kWindow + 1,
       .count = 3 * kWindow,
       .head = kHead,
       .bothWays = false,
       .copied = 3 * kWindow,
       .needsHoles = true,
       .diskAtMost = 4 * kWindow},
      // Where the target cannot keep a hole, or holds bytes there, it is zeros.
      {.what = "holes over bytes already there",
       .from = From::sparse,
       .size = 8 * kWindow + 1,
       .extents = oneExtent,
       .count = 8 * kWindow + 1,
       .kept = 5,
       .over = 8 * kWindow + 6,
       .bothWays = false},
      {.what = "holes into a pipe",
       .from = From::sparse,
       .size = 8 * kWindow + 1,
       .extents = oneExtent,
       .count = 8 * kWindow + 1,
       .into = Into::pipe,
       .bothWays = false},
      {.what = "holes onto a full device",
       .from = From::sparse,
       .size = 8 * kWindow + 1,
       .extents = oneExtent,
       .count = 8 * kWindow + 1,
       .into = Into::full,
       .bothWays = false,
       .failure = CopyFailure::write},
#endif
  };
}

using CopierTest = test::ScratchTest;

TEST_F(CopierTest, EachCaseGivesItsBytesCountFailureAndPositions) {
  for (const CopyCase& c : copyCases()) {
    for (const CopyWay way : kBothWays) {
      if (way == CopyWay::bufferOnly && !c.bothWays) {
        continue;
      }
      SCOPED_TRACE(std::string(c.what) + ", " + wayName(way));
      // The source, and the bytes it holds.
      const std::string keptBytes = patternBytes(c.kept, 9);
      std::string image;
      File from;
      Result<File> to{File{}, 0};
      if (c.into == Into::full) {
        to = File::create("/dev/full");
      }
      switch (c.from) {
        case From::file:
          image = patternBytes(c.size);
          writeFile("src", image);
          from = File::openForReading("src").value;
          break;
        case From::sparse:
#ifdef __linux__
          ASSERT_TRUE(test::writeSparse("src", c.size, c.extents));
          if (c.needsHoles && !holesReported("src")) {
            continue;  // the file system reports no holes
          }
          image = sparseImage(c.size, c.extents);
          from = File::openForReading("src").value;
#endif
          break;
        case From::itself:
          image = keptBytes;
          to = File::create("dst");
          ASSERT_TRUE(to.value.writeAll(bytesOf(keptBytes)).ok());
          from = File::openForReading("dst").value;
          break;
        case From::pipe:
          image = patternBytes(c.size);
          break;
        case From::device:
          image = c.holds == Holds::theBytes ? readFile(c.device) : "";
          from = File::openForReading(c.device).value;
          break;
      }
      std::string drained;
#ifdef __linux__
      if (c.needsClones && !scratchClones()) {
        continue;  // the scratch folder's file system does not clone
      }
      Pipe source;
      std::thread feeder;
      if (c.from == From::pipe) {
        source = openPipe();
        feeder = std::thread([&] {
          (void)source.writer.writeAll(bytesOf(image));
          (void)source.writer.close();
        });
      }
      Pipe target;
      std::thread drain;
      if (c.into == Into::pipe) {
        target = openPipe();
        drain = std::thread([&] { drained = readToEnd(target.reader); });
      }
      File& input = c.from == From::pipe ? source.reader : from;
      File& output = c.into == Into::pipe ? target.writer : to.value;
#else
      File& input = from;
      File& output = to.value;
#endif
      if (c.into == Into::file && c.from != From::itself) {
        to = File::create("dst");
        ASSERT_TRUE(to.value.writeAll(bytesOf(keptBytes + std::string(c.over, 'x'))).ok());
        ASSERT_TRUE(to.value.seek(static_cast<std::int64_t>(c.kept), Whence::start).ok());
      }
      ASSERT_TRUE(input.isOpen() && output.isOpen());

      Copier copier(way);
      const SourceFacts facts = copier.look(input);
      const std::string head = c.toEnd ? "" : c.head;
      const CopyResult result = c.toEnd ? copier.copyToEnd({input, facts}, c.at, output, c.count)
                                        : copier.copy({input, facts}, c.at, output, c.count, bytesOf(head));

#ifdef __linux__
      if (c.from == From::pipe) {
        (void)readToEnd(source.reader);  // lets the feeder finish
        feeder.join();
      }
      if (c.into == Into::pipe) {
        (void)target.writer.close();
        drain.join();
      }
#endif
      const std::uint64_t copied = c.copied.value_or(image.size() > c.at ? image.size() - c.at : 0);
      EXPECT_EQ(result.failure, c.failure);
      if (c.failure == CopyFailure::none || c.copied) {
        EXPECT_EQ(result.copied, copied);
      }
      if (c.route) {
        EXPECT_EQ(result.route, expectedRoute(way, *c.route));
      }
      if (c.error != 0) {
        EXPECT_EQ(result.error, c.error);
      }
#ifndef _WIN32
      if (c.from == From::file) {
        EXPECT_EQ(from.tell().value, 0u);  // read at offsets: the position stays
      }
#endif
      if (c.into == Into::full) {
        continue;
      }
      std::string got = drained;
      if (c.into == Into::file) {
        EXPECT_EQ(to.value.tell().value, keptBytes.size() + head.size() + copied);
        ASSERT_TRUE(to.value.close().ok());
        got = readFile("dst");
      }
      const std::string wrote = head + image.substr(std::min<std::uint64_t>(c.at, image.size()), copied);
      const std::string over(c.over, 'x');
      switch (c.holds) {
        case Holds::theBytes:
          EXPECT_EQ(got, keptBytes + wrote + over.substr(std::min(over.size(), wrote.size())));
          break;
        case Holds::zeros:
          EXPECT_EQ(got, std::string(copied, '\0'));
          break;
        case Holds::theCount:
          EXPECT_EQ(got.size(), copied);
          break;
      }
#ifdef __linux__
      if (c.diskAtMost != 0) {
        EXPECT_LE(diskBytes("dst"), c.diskAtMost);  // the data, not the holes
      }
#endif
    }
  }
}

#ifdef __linux__
// A source cut after its look, its windows copied into a pipe: the zeros of
// its last page went out and cannot be taken back, and the copy ends as a
// source that ended, not as a failed write of the pipe.
TEST_F(CopierTest, ASourceCutAfterItsLookEndsAPipesCopyAsASourceThatEnded) {
  writeFile("src", patternBytes(3 * kWindow));
  File from = File::openForReading("src").value;
  Copier copier(CopyWay::fastest);
  const SourceFacts facts = copier.look(from);
  ASSERT_EQ(::truncate("src", 5000), 0);
  Pipe target = openPipe();
  std::string drained;
  std::thread drain([&] { drained = readToEnd(target.reader); });
  const CopyResult result = copier.copy({from, facts}, 0, target.writer, facts.size, {});
  (void)target.writer.close();
  drain.join();
  EXPECT_EQ(result.failure, CopyFailure::sourceEnded) << result.error;
  EXPECT_EQ(result.route, CopyRoute::mapped);
  EXPECT_EQ(drained.substr(0, 5000), patternBytes(5000));
}
#endif

// One Copier for a run: members cut from one archive, small ones from a
// window it keeps mapped, and members packed behind their frame lengths.
TEST_F(CopierTest, OneCopierMemberAfterMember) {
  const std::string archive = patternBytes(3 * kWindow + 777);
  writeFile("archive", archive);
  struct Piece {
    std::uint64_t at, count;
  };
  const std::vector<Piece> pieces = {{39, 0},
                                     {39, 4096},
                                     {4135, 1},
                                     {4136, 70000},
                                     {kWindow - 5, 10},
                                     {kWindow + 5, 3},
                                     {kWindow + 8, 2 * kWindow + 769},
                                     {3 * kWindow + 777, 0}};
  for (const CopyWay way : kBothWays) {
    SCOPED_TRACE(wayName(way));
    Copier copier(way);
    auto from = File::openForReading("archive");
    const SourceFacts facts = copier.look(from.value);  // one look for all its members
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      SCOPED_TRACE("member " + std::to_string(k));
      auto to = File::create("m" + std::to_string(k));
      const CopyResult result = copier.copy({from.value, facts}, pieces[k].at, to.value, pieces[k].count);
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
      const CopyResult result = copier.copy({from.value, facts}, 0, to.value, facts.size, bytesOf(head));
      EXPECT_TRUE(result.ok());
      expected += head + member;
    }
    ASSERT_TRUE(to.value.close().ok());
    EXPECT_EQ(readFile("packed"), expected);
  }
}

// A copy asked whether its source goes on past the count tells it on every
// route, from the buffer's last read where it has room for one byte more,
// else from one read after the copy; that byte is never written.
TEST_F(CopierTest, ACopyToldWhetherTheSourceGoesOnPastTheCount) {
  struct Case {
    const char* what;
    CopyWay way;
    std::uint64_t at, count;
    std::string head;
    std::optional<CopyRoute> route;    // the fastest way's
    std::vector<Extent> extents = {};  // a sparse source's data; none: all data
  };
  const std::string largestHead(64, 'h');  // leaves the buffer no room past a full read
  const Case cases[] = {
      {"4 KiB through the buffer", CopyWay::fastest, 0, 4096, kHead, CopyRoute::buffer},
      {"4 KiB from an offset, no head", CopyWay::fastest, 100, 4096, "", CopyRoute::buffer},
      {"nothing behind a head", CopyWay::fastest, 0, 0, kHead, CopyRoute::buffer},
      {"nothing", CopyWay::fastest, 0, 0, "", CopyRoute::buffer},
      {"a full buffer behind the largest head", CopyWay::bufferOnly, 0, kSmall, largestHead, CopyRoute::buffer},
      {"mapped windows", CopyWay::fastest, 5, 3 * kWindow, kHead, CopyRoute::mapped},
      {"windows through the buffer", CopyWay::bufferOnly, 5, 3 * kWindow + 7, kHead, CopyRoute::buffer},
#ifdef __linux__
      {"a sparse source ending in a hole",
       CopyWay::fastest,
       0,
       3 * kWindow,
       kHead,
       std::nullopt,
       {{kWindow + 5, patternBytes(5000)}}},
#endif
  };
  for (const Case& c : cases) {
    // Past the count: nothing, then a byte (a hole, for a sparse source).
    for (const std::uint64_t past : {std::uint64_t{0}, c.extents.empty() ? std::uint64_t{1} : kWindow}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(past) + " past, " + wayName(c.way));
      const std::uint64_t size = c.at + c.count + past;
      std::string image = patternBytes(size);
      if (c.extents.empty()) {
        writeFile("src", image);
      } else {
#ifdef __linux__
        ASSERT_TRUE(test::writeSparse("src", size, c.extents));
        image = sparseImage(size, c.extents);
#endif
      }
      auto from = File::openForReading("src");
      auto to = File::create("dst");
      ASSERT_TRUE(from.ok() && to.ok());
      Copier copier(c.way);
      const SourceFacts facts = copier.look(from.value);
      const CopyResult result =
          copier.copy({from.value, facts}, c.at, to.value, c.count, bytesOf(c.head), PastCount::told);
      EXPECT_TRUE(result.ok()) << result.error;
      EXPECT_EQ(result.copied, c.count);
      EXPECT_EQ(result.goesOn, past > 0);
      if (c.route) {
        EXPECT_EQ(result.route, expectedRoute(c.way, *c.route));
      }
      ASSERT_TRUE(to.value.close().ok());
      EXPECT_TRUE(readFile("dst") == c.head + image.substr(c.at, c.count));  // exactly the count
    }
  }
}

#ifdef __linux__
// A pipe is read no further than the count: what follows stays in it.
TEST_F(CopierTest, APipeIsNotReadPastTheCount) {
  Pipe source = openPipe();
  ASSERT_TRUE(source.writer.writeAll(bytesOf("abcdef")).ok());
  ASSERT_TRUE(source.writer.close().ok());
  auto to = File::create("dst");
  Copier copier;
  const SourceFacts facts = copier.look(source.reader);
  const CopyResult result = copier.copy({source.reader, facts}, 0, to.value, 3, {}, PastCount::told);
  EXPECT_TRUE(result.ok());
  EXPECT_FALSE(result.goesOn);
  ASSERT_TRUE(to.value.close().ok());
  EXPECT_EQ(readFile("dst"), "abc");
  EXPECT_EQ(readToEnd(source.reader), "def");
}
#endif

TEST_F(CopierTest, OpeningASourceRefusesAFolderAsOpeningAFileDoes) {
  std::filesystem::create_directory("folder");
  Copier copier;
  SourceFacts facts;
  const auto opened = copier.openSource("folder", facts);
  EXPECT_FALSE(opened.ok());
  EXPECT_EQ(opened.error, File::openForReading("folder").error);
  EXPECT_EQ(copier.openSource("missing", facts).error, ENOENT);
}

TEST_F(CopierTest, TheOneOffCopiesMoveTheSourcesPosition) {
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

#ifdef __linux__
// A member behind a sparse one: the archive goes on after the trailing hole
// that only the first member's size made.
TEST_F(CopierTest, AMemberAfterATrailingHole) {
  const std::uint64_t size = 64 * kWindow + 123;
  const std::vector<Extent> extents = {{kWindow + 5, patternBytes(5000)}, {40 * kWindow, patternBytes(kWindow, 3)}};
  ASSERT_TRUE(test::writeSparse("sparse", size, extents));
  const std::string image = sparseImage(size, extents);
  auto from = File::openForReading("sparse");
  auto to = File::create("dst");
  Copier copier;
  const SourceFacts facts = copier.look(from.value);
  EXPECT_TRUE(copier.copyToEnd({from.value, facts}, 0, to.value, 1u << 30).ok());
  auto next = File::openForReading("sparse");
  const SourceFacts nextFacts = copier.look(next.value);
  EXPECT_TRUE(copier.copy({next.value, nextFacts}, kWindow + 5, to.value, 10).ok());
  ASSERT_TRUE(to.value.close().ok());
  EXPECT_EQ(readFile("dst"), image + image.substr(kWindow + 5, 10));
}
#endif  // __linux__

}  // namespace
}  // namespace tq::host
