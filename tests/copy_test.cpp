// The bulk copy takes the kernel's routes where the files allow them and the
// buffer where they do not; every route must give the same bytes, positions
// and failures. Pipes, devices and procfs are tried on Linux, whose kernel
// copy they exercise; elsewhere every route is the buffer.
#include <gtest/gtest.h>
#ifdef __linux__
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

namespace tq::host {
namespace {

using test::patternBytes;
using test::readFile;
using test::writeFile;

constexpr CopyWay kBothWays[] = {CopyWay::fastest, CopyWay::bufferOnly};

const char* wayName(CopyWay way) { return way == CopyWay::fastest ? "fastest" : "buffer only"; }

#ifdef __linux__
constexpr bool kKernelCopies = true;
#else
constexpr bool kKernelCopies = false;
#endif

// The route a copy must take: the kernel's only on a host that has one and
// when the test does not pin the buffer.
CopyRoute expectedRoute(CopyWay way, CopyRoute kernelRoute) {
  return way == CopyWay::fastest && kKernelCopies ? kernelRoute : CopyRoute::buffer;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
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

#endif  // __linux__

using CopyRouteTest = test::ScratchTest;

TEST_F(CopyRouteTest, RegularFilesGoThroughTheKernelFromAndToTheCurrentPositions) {
  const std::string source = patternBytes(300000);
  const std::string before = patternBytes(5000, 2);
  struct Case {
    const char* what;
    std::size_t sourceSize;
    std::uint64_t from;        // the source's position when the copy starts
    std::size_t targetKept;    // bytes already in the target
    std::uint64_t to;          // the target's position when the copy starts
    std::uint64_t count;
    std::uint64_t copied;
    CopyFailure failure;
    CopyRoute route;  // the fastest way's route
  };
  const Case cases[] = {
      {"whole file", 300000, 0, 0, 0, 300000, 300000, CopyFailure::none, CopyRoute::rangeCopy},
      {"inside both files", 300000, 1000, 5000, 300, 200000, 200000, CopyFailure::none, CopyRoute::rangeCopy},
      {"short of the target's end", 300000, 7, 5000, 10, 100, 100, CopyFailure::none, CopyRoute::rangeCopy},
      {"cut source", 70000, 1000, 0, 0, 100000, 69000, CopyFailure::sourceEnded, CopyRoute::rangeCopy},
      // The kernel's 0 before the first byte sends the copy to the buffer.
      {"empty source", 0, 0, 0, 0, 5, 0, CopyFailure::sourceEnded, CopyRoute::buffer},
      {"nothing asked", 300000, 0, 0, 0, 0, 0, CopyFailure::none, CopyRoute::buffer},
  };
  for (const auto& c : cases) {
    for (const CopyWay way : kBothWays) {
      SCOPED_TRACE(std::string(c.what) + ", " + wayName(way));
      writeFile("src", source.substr(0, c.sourceSize));
      auto from = File::openForReading("src");
      auto to = File::create("dst");
      ASSERT_TRUE(to.value.writeAll(bytesOf(before.substr(0, c.targetKept))).ok());
      ASSERT_TRUE(from.value.seek(static_cast<std::int64_t>(c.from), Whence::start).ok());
      ASSERT_TRUE(to.value.seek(static_cast<std::int64_t>(c.to), Whence::start).ok());

      const CopyResult result = copyBytes(from.value, to.value, c.count, way);

      EXPECT_EQ(result.failure, c.failure);
      EXPECT_EQ(result.copied, c.copied);
      EXPECT_EQ(result.route, expectedRoute(way, c.route));
      EXPECT_EQ(from.value.tell().value, c.from + c.copied);
      EXPECT_EQ(to.value.tell().value, c.to + c.copied);
      ASSERT_TRUE(to.value.close().ok());
      std::string expected = before.substr(0, c.targetKept);
      expected.replace(c.to, c.copied, source.substr(c.from, c.copied));
      EXPECT_EQ(readFile("dst"), expected);
    }
  }
}

TEST_F(CopyRouteTest, OneFileAsSourceAndTarget) {
  // A member that is the archive itself: the kernel copies ranges that do not
  // overlap and refuses those that do, which then go through the buffer.
  const std::string bytes = patternBytes(200000);
  struct Case {
    const char* what;
    std::uint64_t from;
    std::uint64_t to;
    std::uint64_t count;
    CopyRoute route;
  };
  const Case cases[] = {{"behind the end", 0, 200000, 200000, CopyRoute::rangeCopy},
                        {"overlapping forwards", 0, 1000, 50000, CopyRoute::buffer},
                        {"overlapping backwards", 1000, 0, 50000, CopyRoute::buffer}};
  for (const auto& c : cases) {
    for (const CopyWay way : kBothWays) {
      SCOPED_TRACE(std::string(c.what) + ", " + wayName(way));
      auto to = File::create("self");
      ASSERT_TRUE(to.value.writeAll(bytesOf(bytes)).ok());
      auto from = File::openForReading("self");
      ASSERT_TRUE(from.value.seek(static_cast<std::int64_t>(c.from), Whence::start).ok());
      ASSERT_TRUE(to.value.seek(static_cast<std::int64_t>(c.to), Whence::start).ok());

      const CopyResult result = copyBytes(from.value, to.value, c.count, way);

      EXPECT_TRUE(result.ok());
      EXPECT_EQ(result.copied, c.count);
      EXPECT_EQ(result.route, expectedRoute(way, c.route));
      EXPECT_EQ(from.value.tell().value, c.from + c.count);
      EXPECT_EQ(to.value.tell().value, c.to + c.count);
      ASSERT_TRUE(to.value.close().ok());
      // Each count fits one buffer, so even the overlapping copies read
      // their whole range before writing it.
      std::string expected = bytes;
      expected.resize(std::max<std::size_t>(bytes.size(), c.to + c.count));
      expected.replace(c.to, c.count, bytes.substr(c.from, c.count));
      EXPECT_EQ(readFile("self"), expected);
    }
  }
}

#ifdef __linux__

TEST_F(CopyRouteTest, PipeAsSourceGoesThroughTheBuffer) {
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
    const CopyResult result =
        c.toEnd ? copyToEnd(pipe.reader, to.value, c.count) : copyBytes(pipe.reader, to.value, c.count);
    (void)readToEnd(pipe.reader);  // lets the feeder finish
    feeder.join();

    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(result.copied, c.copied);
    EXPECT_EQ(result.route, CopyRoute::buffer);
    ASSERT_TRUE(to.value.close().ok());
    EXPECT_EQ(readFile("dst"), bytes.substr(0, c.copied));
  }
}

TEST_F(CopyRouteTest, PipeAsTargetTakesTheKernelPipe) {
  const std::string bytes = patternBytes(300000);
  for (const CopyWay way : kBothWays) {
    SCOPED_TRACE(wayName(way));
    writeFile("src", bytes);
    auto from = File::openForReading("src");
    Pipe pipe = openPipe();
    std::string got;
    std::thread drain([&] { got = readToEnd(pipe.reader); });

    const CopyResult result = copyBytes(from.value, pipe.writer, bytes.size(), way);
    (void)pipe.writer.close();
    drain.join();

    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.route, expectedRoute(way, CopyRoute::sendFile));
    EXPECT_EQ(got, bytes);
  }
}

TEST_F(CopyRouteTest, DevicesAndOtherFileSystemsTakeTheKernelPipe) {
  struct Case {
    const char* source;
    const char* target;
    bool zeros;  // the target must hold only zero bytes
  };
  std::vector<Case> cases = {{"/dev/zero", "dst", true}, {"/dev/urandom", "dst", false}};
  writeFile("src", std::string(300000, '\0'));
  if (std::filesystem::is_directory("/dev/shm")) {
    cases.push_back({"src", "/dev/shm/tq-copy-test", true});
  }
  for (const auto& c : cases) {
    for (const CopyWay way : kBothWays) {
      SCOPED_TRACE(std::string(c.source) + " to " + c.target + ", " + wayName(way));
      auto from = File::openForReading(c.source);
      auto to = File::create(c.target);
      ASSERT_TRUE(from.ok() && to.ok());

      const CopyResult result = copyBytes(from.value, to.value, 300000, way);

      EXPECT_TRUE(result.ok());
      EXPECT_EQ(result.copied, 300000u);
      EXPECT_EQ(result.route, expectedRoute(way, CopyRoute::sendFile));
      ASSERT_TRUE(to.value.close().ok());
      const std::string got = readFile(c.target);
      EXPECT_EQ(got.size(), 300000u);
      if (c.zeros) {
        EXPECT_EQ(got, std::string(300000, '\0'));
      }
    }
  }
  std::filesystem::remove("/dev/shm/tq-copy-test");
}

TEST_F(CopyRouteTest, ProcfsFilesArriveWhole) {
  // Such files tell the kernel copy they are empty, or refuse it.
  const std::string expected = readFile("/proc/version");
  ASSERT_FALSE(expected.empty());
  for (const CopyWay way : kBothWays) {
    SCOPED_TRACE(wayName(way));
    auto from = File::openForReading("/proc/version");
    auto to = File::create("dst");
    const CopyResult result = copyToEnd(from.value, to.value, 1u << 20, way);
    EXPECT_TRUE(result.ok());
    EXPECT_NE(result.route, CopyRoute::rangeCopy);
    ASSERT_TRUE(to.value.close().ok());
    EXPECT_EQ(readFile("dst"), expected);
  }
}

TEST_F(CopyRouteTest, AFullTargetIsAWriteFailureOnEveryRoute) {
  writeFile("src", patternBytes(100000));
  for (const CopyWay way : kBothWays) {
    for (const bool toEnd : {false, true}) {
      SCOPED_TRACE(std::string(wayName(way)) + (toEnd ? ", to the end" : ", a count"));
      auto from = File::openForReading("src");
      auto to = File::create("/dev/full");
      const CopyResult result =
          toEnd ? copyToEnd(from.value, to.value, 1u << 20, way) : copyBytes(from.value, to.value, 100000, way);
      EXPECT_EQ(result.failure, CopyFailure::write);
      EXPECT_EQ(result.error, ENOSPC);
      EXPECT_EQ(result.copied, 0u);
    }
  }
}

#endif  // __linux__

}  // namespace
}  // namespace tq::host
