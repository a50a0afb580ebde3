// Plain archives whose members' bytes chain as frames, and framed archives
// with bytes behind their last frame, through the built programs: tqmake
// never writes an archive that the readers would take for framed, and what
// each reader makes of the look-alikes others wrote.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <string>
#include <thread>
#include <vector>

#include "support/host_rules.h"
#include "tests/support/process.h"
#include "support/scratch.h"

namespace tq::test {
namespace {

// Both prompts stand on one line because the answers come from a redirected input that nothing
// echoes.
const std::string kPrompts = "TQ file to create? list file? ";
const std::string kFramedRefusal = "TQ file T.TQ would read as the framed layout: pack it with tqpak : aborting \n";

// The count constructor is needed because a literal of NULs would end at its first one.
std::string zeros(std::size_t count) { return std::string(count, '\0'); }

class LookAlike : public ScratchTest {
 protected:
  // Packs the members with tqmake as T.TQ, answering both prompts on one input line. The list
  // takes the members in the order Files holds them, as do the tq arguments built below, so the
  // two archives can be compared byte by byte.
  ProcessResult tqmake(const Files& members) {
    std::string list;
    for (const auto& [name, bytes] : members) {
      list += name + "\r\n";
    }
    makeFiles(members);
    writeFile("L.LST", list);
    return runProgram(TQMAKE_PATH, {}, "T.TQ L.LST");
  }
};

TEST_F(LookAlike, TqmakeWritesOnlyArchivesThatReadAsPlain) {
  struct Case {
    std::string label;
    Files members;
    bool written;
    // tq alone reads it two ways, and so neither writes it nor reads it
    // without --layout: its frames chain through both members.
    bool tqReadsTwoWays = false;
  };
  const Case cases[] = {
      {"64 zero bytes: the frame of length 0 leaves 60 bytes that pad no block", {{"ZERO.DAT", zeros(64)}}, true},
      {"100 bytes from 01 00 00 00", {{"ONE.DAT", std::string("\x01", 1) + zeros(99)}}, true},
      {"four zero bytes, then 64: chained, then no padding", {{"A", zeros(4)}, {"B", zeros(64)}}, true, true},
      {"four zero bytes alone: one empty frame", {{"A", zeros(4)}}, false},
      {"92 zero bytes: a 128-byte archive padded behind an empty frame", {{"ZERO.DAT", zeros(92)}}, false},
      {"four zero bytes, then an empty member: frames cut short", {{"A", zeros(4)}, {"E", ""}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir folder;
    writeFile("T.TQ", "kept");
    const ProcessResult made = tqmake(c.members);
    std::vector<std::string> create = {"create", "-q", "C.TQ"};
    for (const auto& [name, bytes] : c.members) {
      create.push_back(name);
    }
    const ProcessResult created = runProgram(TQ_PATH, create, "");
    Files expected = c.members;
    expected["L.LST"] = readFile("L.LST");
    if (!c.written) {
      EXPECT_EQ(made.status, 255);
      EXPECT_EQ(made.out, kPrompts + hostText(kFramedRefusal));
      EXPECT_EQ(created.status, 1);
      EXPECT_NE(created.err.find("it would read as framed (use --framed)"), std::string::npos) << created.err;
      expected["T.TQ"] = "kept";
      EXPECT_EQ(folderContents("."), expected);
      continue;
    }
    ASSERT_EQ(made.status, 0) << made.out;
    const std::string archive = readFile("T.TQ");
    if (c.tqReadsTwoWays) {
      EXPECT_EQ(created.status, 1);
      EXPECT_NE(created.err.find("tq would read it two ways (use --framed)"), std::string::npos) << created.err;
      EXPECT_FALSE(exists("C.TQ"));
    } else {
      EXPECT_EQ(created.status, 0) << created.err;
      EXPECT_EQ(readFile("C.TQ"), archive);
      std::filesystem::remove("C.TQ");
    }
    std::filesystem::create_directory("s");
    const ProcessResult split = runProgramIn("s", TQSPLIT_PATH, {}, "../T.TQ LIST");
    EXPECT_EQ(split.status, 0) << split.out;
    Files unpacked = c.members;
    std::string names;
    for (const auto& [name, bytes] : c.members) {
      names += name + "\n";
    }
    unpacked["LIST"] = hostText(names);
    EXPECT_EQ(folderContents("s"), unpacked);

    if (c.tqReadsTwoWays) {
      const ProcessResult refused = runProgram(TQ_PATH, {"extract", "-q", "-C", "x", "T.TQ"}, "");
      EXPECT_EQ(refused.status, 1);
      EXPECT_NE(refused.err.find("T.TQ reads two ways"), std::string::npos) << refused.err;
      EXPECT_FALSE(exists("x"));
    }
    const std::vector<std::string> asPlain = {"--layout", "plain"};
    std::vector<std::string> extract = {"extract", "-q", "-C", "x"};
    if (c.tqReadsTwoWays) {
      extract.insert(extract.end(), asPlain.begin(), asPlain.end());
    }
    extract.push_back("T.TQ");
    const ProcessResult extracted = runProgram(TQ_PATH, extract, "");
    EXPECT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(folderContents("x"), c.members);

    std::filesystem::create_directory("p");
    const ProcessResult pak = runProgramIn("p", TQPAK_PATH, {"../T.TQ"}, "");
    EXPECT_EQ(pak.status, 3);
    EXPECT_EQ(pak.err, hostText("Archive in the plain layout: unpack it with tqsplit\n"));
    EXPECT_EQ(folderContents("p"), Files{});
    EXPECT_EQ(readFile("T.TQ"), archive);
  }
}

// As the original packer wrote it, a member of four zero bytes followed by an
// empty one reads as frames cut short: the DOS tools refuse it whole, and tq
// reads it as plain when asked to.
TEST_F(LookAlike, FramesCutShortByAPlainArchiveUnpackOnlyWhenAskedAsPlain) {
  const std::string archive = plainArchive({{"A", zeros(4)}, {"E", ""}});
  writeFile("T.TQ", archive);
  std::filesystem::create_directory("s");
  const ProcessResult split = runProgramIn("s", TQSPLIT_PATH, {}, "../T.TQ LIST");
  EXPECT_EQ(split.status, 255);
  EXPECT_EQ(split.out, "TQ file to open? list file? " +
                           hostText("TQ file ../T.TQ is in the framed layout: unpack it with tqpak\n"));
  EXPECT_EQ(folderContents("s"), Files{});

  std::filesystem::create_directory("p");
  const ProcessResult pak = runProgramIn("p", TQPAK_PATH, {"../T.TQ"}, "");
  EXPECT_EQ(pak.status, 3);
  EXPECT_EQ(pak.err, hostText("Damaged frame: E\n"));
  EXPECT_EQ(folderContents("p"), Files{});

  const ProcessResult refused = runProgram(TQ_PATH, {"extract", "-q", "-C", "x", "T.TQ"}, "");
  EXPECT_EQ(refused.status, 1);
  EXPECT_FALSE(exists("x"));
  const ProcessResult plain = runProgram(TQ_PATH, {"extract", "-q", "--layout", "plain", "-C", "x", "T.TQ"}, "");
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(folderContents("x"), (Files{{"A", zeros(4)}, {"E", ""}}));
  EXPECT_EQ(readFile("T.TQ"), archive);
}

#ifndef _WIN32
// A pipe among the members counts 0 bytes when the list is checked; what came
// through it is judged once the archive is written, which then goes.
TEST_F(LookAlike, TqmakeRemovesAnArchiveThatAPipeMadeReadAsFramed) {
  ASSERT_EQ(::mkfifo("P", 0600), 0);
  // Its open waits for tqmake's; should tqmake never open the pipe, the test
  // opens it once tqmake is done, and holds it until the feeder is.
  std::thread feeder([] {
    const int fd = ::open("P", O_WRONLY);
    if (fd >= 0) {
      const char word[4] = {};
      (void)!::write(fd, word, sizeof word);
      ::close(fd);
    }
  });
  writeFile("L.LST", "P\r\n");
  const ProcessResult made = runProgram(TQMAKE_PATH, {}, "T.TQ L.LST");
  const int ending = ::open("P", O_RDONLY | O_NONBLOCK);
  feeder.join();
  ::close(ending);
  EXPECT_EQ(made.status, 255);
  EXPECT_EQ(made.out, kPrompts + kFramedRefusal);
  EXPECT_FALSE(exists("T.TQ"));
}
#endif

}  // namespace
}  // namespace tq::test
