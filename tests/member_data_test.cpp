// Member data through the built programs where the copy's routes show: holes
// kept both ways, a trailing hole that the file-size limit refuses, and a
// source cut short while it is being copied. POSIX hosts only.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/calls.h"
#include "tests/support/framed.h"
#include "tests/support/process.h"
#include "support/scratch.h"
#include "tests/support/sparse.h"

namespace tq::test {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
const std::string kMakePrompts = "TQ file to create? list file? ";
const std::string kSplitPrompts = "TQ file to open? list file? ";
const std::string kGiveUp = "Choking...  Need space...\nPanic.\r\n";

struct Expected {
  int status;
  std::string out;
  std::string err;
};

void expectRun(const ProcessResult& run, const Expected& expected) {
  EXPECT_EQ(run.status, expected.status);
  EXPECT_EQ(run.out, expected.out);
  EXPECT_EQ(run.err, expected.err);
}

ProcessResult run(const Call& call, const Hostility& hostility = {}) {
  return runProgramUnder(hostility, call.program, call.arguments, call.input);
}

class MemberData : public ScratchTest {
 protected:
  // A folder of the case's own, the current one until the next case.
  void enterCase(const std::string& label) {
    const auto folder = scratch / label;
    std::filesystem::create_directory(folder);
    std::filesystem::current_path(folder);
  }
};

// A member of 64 MiB that is all holes but two extents, the last hole at its
// end, packed and unpacked again by each pair of tools; a small member
// follows it, so the archive goes on behind the trailing hole.
TEST_F(MemberData, HolesStayHolesThroughPackingAndUnpacking) {
  const std::uint64_t size = 64 * kMiB + 123;
  const std::vector<Extent> extents = {{kMiB + 5, patternBytes(5000)}, {40 * kMiB, patternBytes(kMiB, 3)}};
  const std::string image = sparseImage(size, extents);
  struct Case {
    const char* label;
    Call pack;
    Call unpack;
    std::string archive;  // what the packer must write
  };
  const Case cases[] = {
      {"plain", tqmake("X.TQ L"), tqsplit("X.TQ L2"), plainArchive({{"SP", image}, {"A", "abc"}})},
      {"framed", tqpak({"X.TQ", "L"}), tqpak({"X.TQ"}), framedArchive({{"SP", image}, {"A", "abc"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    enterCase(c.label);
    ASSERT_TRUE(writeSparse("SP", size, extents));
    if (!holesReported("SP")) {
      GTEST_SKIP() << "the file system reports no holes";
    }
    writeFile("A", "abc");
    writeFile("L", "SP A");
    EXPECT_EQ(run(c.pack).status, 0);
    EXPECT_EQ(readFile("X.TQ"), c.archive);
    EXPECT_LE(diskBytes("X.TQ"), 4 * kMiB);

    std::filesystem::remove("SP");
    std::filesystem::remove("A");
    EXPECT_EQ(run(c.unpack).status, 0);
    EXPECT_EQ(readFile("SP"), image);
    EXPECT_EQ(readFile("A"), "abc");
    EXPECT_LE(diskBytes("SP"), 4 * kMiB);
  }
}

// The trailing hole is made by setting the file's size; past the file-size
// limit that fails as a write does, with each tool's message and status.
TEST_F(MemberData, ATrailingHolePastTheFileSizeLimitIsAFailedWrite) {
  const std::uint64_t size = 8 * kMiB;
  const std::vector<Extent> member = {{0, patternBytes(4096)}};
  const std::string image = sparseImage(size, member);
  const Hostility limited{.outputReaderGone = false, .fileSizeLimit = kMiB, .lowerPriority = 0, .outputClosed = false};
  struct Case {
    const char* label;
    Call call;
    std::string archive;  // the sparse archive to unpack, or "" to pack SP
    Expected expected;
  };
  const Case cases[] = {
      {"tqmake", tqmake("X.TQ L"), "", {255, kMakePrompts + "couldn't write TQ file X.TQ\n", ""}},
      {"tqpak build", tqpak({"X.TQ", "L"}), "", {3, "Reading:\nSP\n", kGiveUp}},
      {"tqsplit",
       tqsplit("X.TQ L2"),
       plainArchive({{"SP", image}}),
       {255, kSplitPrompts + "couldn't write file SP\n", ""}},
      {"tqpak extract", tqpak({"X.TQ"}), framedArchive({{"SP", image}}), {3, "SP\n", kGiveUp}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    enterCase(c.label);
    if (c.archive.empty()) {
      ASSERT_TRUE(writeSparse("SP", size, member));
      writeFile("L", "SP");
    } else {
      // The archive's bytes up to the end of the member's data; the rest a hole.
      const std::uint64_t dataEnd = c.archive.size() - size + 4096;
      ASSERT_TRUE(writeSparse("X.TQ", c.archive.size(), {{0, c.archive.substr(0, dataEnd)}}));
    }
    expectRun(run(c.call, limited), c.expected);
    const std::string written = c.archive.empty() ? "X.TQ" : "SP";
    EXPECT_LE(std::filesystem::file_size(written), kMiB);
  }
}

// Runs the call while watching `watched`: once it holds more than `trigger`
// bytes, `victim` is cut to `cut` bytes. Returns whether the cut came while
// the program still ran.
bool runAndCut(const Call& call, ProcessResult& result, const std::string& watched, std::uint64_t trigger,
               const std::string& victim, std::uint64_t cut) {
  std::atomic<bool> done{false};
  // The program at the lowest priority: the watch must see it mid-copy.
  const Hostility slower{
      .outputReaderGone = false, .fileSizeLimit = std::nullopt, .lowerPriority = 19, .outputClosed = false};
  std::thread program([&] {
    result = run(call, slower);
    done = true;
  });
  bool cutInTime = false;
  while (!done) {
    std::error_code error;
    const auto size = std::filesystem::file_size(watched, error);
    if (!error && size > trigger) {
      // Whether it came in time shows in what the program wrote, not in
      // whether it is still running: it may stop at once on meeting the cut.
      cutInTime = ::truncate(victim.c_str(), static_cast<off_t>(cut)) == 0;
      break;
    }
    std::this_thread::yield();
  }
  program.join();
  return cutInTime;
}

bool isPrefix(const std::string& part, const std::string& whole) {
  return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

// A source that shrinks during the copy: the packer that reads to the end
// stores what it read, the packer that fixed the length beforehand gives up,
// the extractors report the archive's read error. A page the source lost is
// met inside the kernel's write from the mapping: no tool dies of it, and none
// takes it for a failed write.
TEST_F(MemberData, ASourceCutShortWhileItIsCopied) {
  const std::string big = patternBytes(64 * kMiB);
  const std::uint64_t trigger = 4 * kMiB;
  const std::uint64_t cut = 16 * kMiB + 123;  // inside a page, so the mapping shows zeros past it
  struct Case {
    const char* label;
    Call call;
    std::string archive;  // to unpack, or "" to pack BIG
    std::string watched, victim;
    std::uint64_t cutAt;  // where the victim is cut
    Expected expected;
    std::uint64_t whole;  // the watched file's size when the cut came too late
  };
  const std::string plain = plainArchive({{"BIG", big}});
  const std::string framed = framedArchive({{"BIG", big}});
  const std::uint64_t plainStart = plain.size() - big.size(), framedStart = framed.size() - big.size();
  const Case cases[] = {
      {"tqmake", tqmake("X.TQ L"), "", "X.TQ", "BIG", cut, {0, kMakePrompts, ""}, plain.size()},
      {"tqpak build", tqpak({"X.TQ", "L"}), "", "X.TQ", "BIG", cut, {3, "Reading:\nBIG\n", kGiveUp}, framed.size()},
      {"tqsplit",
       tqsplit("X.TQ L2"),
       plain,
       "BIG",
       "X.TQ",
       plainStart + cut,
       {255, kSplitPrompts + "couldn't read TQ file X.TQ\n", ""},
       big.size()},
      {"tqpak extract", tqpak({"X.TQ"}), framed, "BIG", "X.TQ", framedStart + cut, {3, "BIG\n", kGiveUp}, big.size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    enterCase(c.label);
    // The cut races the copy: on a fast disk the copy may still win (the
    // program gone first, or every byte copied before the cut), so the case
    // is tried again from the start a few times.
    ProcessResult result;
    bool cutInTime = false;
    for (int attempt = 0; attempt < 5 && !cutInTime; ++attempt) {
      std::filesystem::remove(c.watched);  // what the last attempt wrote
      if (c.archive.empty()) {
        writeFile("BIG", big);
        writeFile("L", "BIG");
      } else {
        writeFile("X.TQ", c.archive);
      }
      cutInTime = runAndCut(c.call, result, c.watched, trigger, c.victim, c.cutAt);
      std::error_code error;
      cutInTime = cutInTime && std::filesystem::file_size(c.watched, error) != c.whole;
    }
    ASSERT_TRUE(cutInTime) << "the copy ended first, five times";
    expectRun(result, c.expected);
    if (c.archive.empty() && c.expected.status == 0) {
      // The directory matches what was stored, and what was stored was read.
      const std::string archive = readFile("X.TQ");
      ASSERT_GT(archive.size(), plainStart);
      const std::string stored = archive.substr(plainStart);
      EXPECT_GE(stored.size(), cut);
      EXPECT_LT(stored.size(), big.size());
      EXPECT_TRUE(isPrefix(stored, big));
      EXPECT_EQ(archive.substr(0, plainStart), plainArchive({{"BIG", stored}}).substr(0, plainStart));
    }
    if (!c.archive.empty()) {
      EXPECT_TRUE(isPrefix(readFile("BIG"), big));
    }
  }
}

}  // namespace
}  // namespace tq::test
#endif
