// tqmake, end to end through the built program, and in-process where a test
// needs a seam (a lowered size limit) or a second thread.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "host/console.h"
#include "host/file.h"
#include "host/paths.h"
#include "interactive/tqmake.h"
#include "tests/support/calls.h"
#include "support/host_rules.h"
#include "support/memory_console.h"
#include "tests/support/process.h"
#include "tests/support/run_case.h"
#include "support/scratch.h"

namespace tq::test {
namespace {

// A row of tqmake's tables: the list, the answers, what it says after the
// prompts, and T.TQ afterwards (nullopt: it must not exist).
struct MakeCase {
  std::string label;
  Files files;  // made in the case's folder first
  // The two answers in the order tqmake reads them, the archive's name first and then the list's.
  // A blank parts them as well as a line end does.
  std::string input;
  int status;
  std::string out;                     // after the prompts
  std::optional<std::string> archive;  // expected bytes of T.TQ; nullopt: must not exist
};

class TqmakeRun : public ScratchTest {
 protected:
  // shared: files every case of the table starts with.
  void check(const MakeCase& c, const Files& shared = {}) {
    // The "" is the expected standard error: tqmake reports its failures on standard output, so
    // the rows carry no error text of their own.
    runCase(packCase(c.label, c.files, shared, tqmake(c.input), c.status, kMakePrompts + c.out, "", c.archive));
  }
};

// The worked example in numbers: a directory entry takes 17 bytes and one zero entry closes the
// directory, so two members give 3 x 17 = 51, the size word 0x33. Data starts at 2 + 51 = 53, A's
// three bytes fill 53 to 55, B starts at 56, and the archive ends after 61 bytes.
TEST_F(TqmakeRun, BuildsPlainArchivesByteForByte) {
  const std::string k1024 = patternBytes(1024, 7), k1025 = patternBytes(1025, 8);
  // An archive of no members still has its size word, 17 with the low byte first, and the closing
  // zero entry. The explicit length 2 keeps the zero byte of the size word, where a plain C string
  // would stop.
  const std::string empty19 = std::string("\x11\x00", 2) + std::string(17, '\0');
  // The rows that end the list early put NOSUCHFILE behind the end mark, so a tool that read on
  // would fail. The NUL row gives its length, 15, or the string itself would stop at the NUL.
  const MakeCase cases[] = {
      {"worked example",
       {{"A", "abc"}, {"B", "defgh"}, {"LIST", "A\nB\n"}},
       "T.TQ\nLIST\n",
       0,
       "",
       std::string("\x33\x00", 2) + entry(53, "A") + entry(56, "B") + std::string(17, '\0') + "abcdefgh"},
      {"empty list", {{"LIST", ""}}, "T.TQ\nLIST\n", 0, "", empty19},
      {"list of white space", {{"LIST", " \r\n\t\n\v\f "}}, "T.TQ\nLIST\n", 0, "", empty19},
      {"both answers on one line", {{"A", "abc"}, {"LIST", "A"}}, "T.TQ LIST", 0, "", plainArchive({{"A", "abc"}})},
      {"CRLF, tabs and several names a line",
       {{"A", "1"}, {"B", "22"}, {"C", "333"}, {"LIST", "A\r\n\tB C\r\n"}},
       "\r\n  T.TQ\r\nLIST\r\n",
       0,
       "",
       plainArchive({{"A", "1"}, {"B", "22"}, {"C", "333"}})},
      {"Ctrl-Z ends the list",
       {{"A", "1"}, {"B", "2"}, {"LIST", "A\r\nB\r\n\x1AJUNK NOSUCHFILE\r\n"}},
       "T.TQ\nLIST\n",
       0,
       "",
       plainArchive({{"A", "1"}, {"B", "2"}})},
      {"a word starting with NUL ends the list",
       {{"A", "1"}, {"LIST", std::string("A \0B NOSUCHFILE", 15)}},
       "T.TQ\nLIST\n",
       0,
       "",
       plainArchive({{"A", "1"}})},
      {"members of 0, 1024 and 1025 bytes",
       {{"Z", ""}, {"K1024", k1024}, {"K1025", k1025}, {"Z2", ""}, {"LIST", "Z K1024 K1025 Z2"}},
       "T.TQ\nLIST\n",
       0,
       "",
       plainArchive({{"Z", ""}, {"K1024", k1024}, {"K1025", k1025}, {"Z2", ""}})},
      {"a name listed twice is stored twice",
       {{"A", "abc"}, {"LIST", "A\nA\n"}},
       "T.TQ\nLIST\n",
       0,
       "",
       plainArchive({{"A", "abc"}, {"A", "abc"}})},
      {"names are stored as they stand",
       {{"sub/x.Dat", "abc"}, {"LIST", "./sub/x.Dat"}},
       "T.TQ\nLIST\n",
       0,
       "",
       plainArchive({{"./sub/x.Dat", "abc"}})},
      {"a name of exactly 12 characters",
       {{"TWELVE.CHARS", "x"}, {"LIST", "TWELVE.CHARS"}},
       "T.TQ LIST",
       0,
       "",
       plainArchive({{"TWELVE.CHARS", "x"}})},
  };
  for (const auto& c : cases) {
    check(c, {{"sub/", ""}});
  }
}

TEST_F(TqmakeRun, ReportsFailuresOnStandardOutput) {
  // One character past the limit. The row gives it as the second answer, and the message about a
  // list that can't be opened must not appear.
  const std::string answer100(100, 'N');
  // The wording counts to the last blank, the one before the line end in "aborting \n" included.
  // With no answer to read, the list's name is empty and its message ends in a blank.
  // THIRTEEN.CHRS is not on the disk, so its row also shows that a name's length is reported ahead
  // of a missing file.
  const MakeCase cases[] = {
      {"missing list", {}, "T.TQ\nNOLIST\n", 255, "couldn't open list file NOLIST\n", std::nullopt},
      {"input ends before the answers", {}, "", 255, "couldn't open list file \n", std::nullopt},
      {"input ends at Ctrl-Z", {{"LIST", ""}}, "T.TQ\x1ALIST\n", 255, "couldn't open list file \n", std::nullopt},
      {"list is a directory", {}, "T.TQ DIR", 255, "couldn't open list file DIR\n", std::nullopt},
      {"first member missing: nothing is created",
       {{"LIST", "NOSUCH A"}, {"A", "abc"}},
       "T.TQ LIST",
       255,
       "Can't read file NOSUCH : aborting \n",
       std::nullopt},
      {"member is a directory", {{"LIST", "DIR"}}, "T.TQ LIST", 255, "Can't read file DIR : aborting \n", std::nullopt},
      {"name longer than 12 characters, archive untouched",
       {{"LIST", "A THIRTEEN.CHRS"}, {"A", "abc"}, {"T.TQ", "keep me"}},
       "T.TQ LIST",
       255,
       "name too long for TQ file: THIRTEEN.CHRS (12 characters at most)\n",
       "keep me"},
      {"answer longer than 99 characters",
       {},
       "T.TQ " + answer100,
       255,
       "answer too long (99 characters at most)\n",
       std::nullopt},
  };
  for (const auto& c : cases) {
    check(c, {{"DIR/", ""}});
  }
}

// The list is checked against the disk before the archive is created, so a
// mistake the tool can see costs no file.
TEST_F(TqmakeRun, AListThatCannotBePackedLeavesEveryFileAsItWas) {
  // The first two bytes of this archive are its size word, 2 x 17 = 34, or 0x22 0x00. Read as a
  // list, that is a lone quotation mark ended by a NUL, the name the row with swapped answers
  // expects in its message.
  const std::string oldArchive = plainArchive({{"A", "abc"}});
  const std::string readme = "the user's text\r\n";
  const std::map<std::string, std::string> folder = {
      {"A", "abc"}, {"README.TXT", readme}, {"DOCS.TQ", oldArchive}, {"ALL.LST", "A\n"}};
  struct Case {
    std::string label;
    std::string list;   // FILES.LST
    std::string input;  // the two answers
    std::string out;
  };
  // README.TXT is reached by its own name, by ./ and by a hard link, so comparing names as text is
  // not enough. NEW.TQ is not on the disk, yet must be reported as the archive and not as missing.
  // NOSUCH stands behind a good member, so the check has to get past the first name before DOCS.TQ
  // is touched.
  const Case cases[] = {
      {"the list names the archive", "A README.TXT", "README.TXT FILES.LST",
       "Can't read file README.TXT : it is the TQ file : aborting \n"},
      {"the list names the archive as ./NAME", "./README.TXT", "README.TXT FILES.LST",
       "Can't read file ./README.TXT : it is the TQ file : aborting \n"},
      {"the list names the archive by a hard link", "A LINK", "README.TXT FILES.LST",
       "Can't read file LINK : it is the TQ file : aborting \n"},
      {"re-packing names the old archive", "A DOCS.TQ", "DOCS.TQ FILES.LST",
       "Can't read file DOCS.TQ : it is the TQ file : aborting \n"},
      {"the archive does not exist yet and is listed", "A NEW.TQ", "NEW.TQ FILES.LST",
       "Can't read file NEW.TQ : it is the TQ file : aborting \n"},
      {"a later member missing", "A NOSUCH", "DOCS.TQ FILES.LST", "Can't read file NOSUCH : aborting \n"},
      {"answers swapped: the archive read as a list", "", "ALL.LST DOCS.TQ", "Can't read file \" : aborting \n"},
  };
  for (const auto& c : cases) {
    Files before(folder.begin(), folder.end());
    before["FILES.LST"] = c.list;
    runCase({c.label, before, tqmake(c.input), 255, kMakePrompts + c.out, "", {}, "", {{"LINK", "README.TXT"}}});
  }
}

TEST_F(TqmakeRun, AnArchiveThatCannotBeCreatedLeavesNothing) {
  // A folder in the archive's place makes the create fail, and the empty list leaves no member
  // that could fail first.
  std::filesystem::create_directory("T.TQ");
  writeFile("LIST", "");
  const ProcessResult run = runProgram(TQMAKE_PATH, {}, "T.TQ LIST");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, kMakePrompts + hostText("couldn't create TQ file T.TQ\n"));
  EXPECT_TRUE(std::filesystem::is_directory("T.TQ"));
}

TEST_F(TqmakeRun, AnArchiveThatIsTheListIsRefusedAndTheListKept) {
  writeFile("A", "abc");
  writeFile("LIST", "A\n");
  // Creating the archive would empty the list, which is why its contents are compared afterwards.
  const ProcessResult run = runProgram(TQMAKE_PATH, {}, "LIST LIST");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, kMakePrompts + hostText("couldn't create TQ file LIST : it is the list file\n"));
  EXPECT_EQ(readFile("LIST"), "A\n");
}

TEST_F(TqmakeRun, AFullDiskIsAFailure) {
  const auto full = fullDevice();
  if (!full) {
    GTEST_SKIP() << "this host has no device that is always full";
  }
  writeFile("A", "abc");
  writeFile("LIST", "A");
  // The device can be opened but refuses the data, so this reaches the write failure and not the
  // create failure tested above.
  const ProcessResult run = runProgram(TQMAKE_PATH, {}, *full + " LIST");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, kMakePrompts + hostText("couldn't write TQ file " + *full + "\n"));
}

#ifdef __linux__
// The two rows meet the error at different stages. In the list it comes before the archive is
// created. In a member, T.TQ exists by then and holds just its size word: one entry and the
// closing one, 2 x 17 = 34.
TEST_F(TqmakeRun, AReadErrorIsAFailure) {
  // Reading a process's own memory at position 0 fails with EIO.
  const MakeCase cases[] = {
      {"inside a member: the size word stays",
       {{"LIST", "MEM"}},
       "T.TQ LIST",
       255,
       "Can't read file MEM : aborting \n",
       u16le(34)},
      {"in the list: nothing is created", {}, "T.TQ MEM", 255, "couldn't read list file MEM\n", std::nullopt},
  };
  for (const auto& c : cases) {
    check(c, {{"MEM", "-> /proc/self/mem"}});
  }
}
#endif

// With the closing entry, 1926 members take 1927 x 17 = 32759 directory bytes. One more member
// would make it 32776, past 32767, the largest signed 16-bit number.
TEST_F(TqmakeRun, HoldsAtMost1926Members) {
  std::string list;
  std::vector<std::pair<std::string, std::string>> members;
  for (int i = 0; i < 1926; ++i) {
    const std::string name = "F" + std::to_string(i);
    // The contents differ from file to file, so a member stored under a wrong name or offset shows
    // up in the comparison.
    writeFile(name, std::to_string(i));
    members.emplace_back(name, std::to_string(i));
    list += name + "\n";
  }
  writeFile("LIST", list);
  ProcessResult run = runProgram(TQMAKE_PATH, {}, "T.TQ LIST");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kMakePrompts);
  EXPECT_EQ(readFile("T.TQ"), plainArchive(members));

  // F0 exists and a name may be listed twice, so the count is the one thing wrong with this list.
  writeFile("LIST", list + "F0\n");
  std::filesystem::remove("T.TQ");
  run = runProgram(TQMAKE_PATH, {}, "T.TQ LIST");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, kMakePrompts + hostText("too many files in list file LIST (1926 at most)\n"));
  EXPECT_FALSE(exists("T.TQ"));
}

// In-process runs, for the size limit seam and for a pipe as a member.
class TqmakeInProcess : public ScratchTest {
 protected:
  // Feeds the input to tqmake in this process and returns its status. out and err are not cleared
  // between calls, so a test that runs twice must expect both outputs in a row.
  int run(std::string_view input, std::uint64_t maxArchiveSize = format::kMaxPosition) {
    test::MemoryInput in(input);
    host::Console console{in, out, err};
    return interactive::runTqmake(console, {maxArchiveSize});
  }
  test::MemoryOutput out, err;
};

TEST_F(TqmakeInProcess, RefusesAnArchivePastTheOffsetLimit) {
  writeFile("A", "abc");
  writeFile("B", "defgh");
  writeFile("LIST", "A B");
  // 61 bytes hold the worked example exactly; 60 do not.
  EXPECT_EQ(run("T.TQ LIST", 61), 0);
  EXPECT_EQ(readFile("T.TQ").size(), 61u);
  const std::string built = readFile("T.TQ");
  // A ends at byte 56 and fits, so B is the member refused. The lowered limit changes the check
  // but not the wording, which still says 4 GiB.
  EXPECT_EQ(run("T.TQ LIST", 60), 255);
  EXPECT_EQ(out.text,
            kMakePrompts + kMakePrompts + hostText("TQ file T.TQ can't hold file B (4 GiB at most) : aborting \n"));
  EXPECT_EQ(err.text, "");
  // Found from the sizes before the archive was touched.
  EXPECT_EQ(readFile("T.TQ"), built);
}

TEST_F(TqmakeInProcess, AnEndlessDeviceStopsAtTheLimit) {
  const auto zero = zeroDevice();
  // Wine opens its Unix devices but does not stat them, and the check
  // before the archive is created looks a device up by stat.
  const auto looked = zero ? host::examine(*zero, host::Follow::links) : host::Result<host::PathInfo>{};
  if (!zero || !looked.ok() || looked.value.kind == host::PathKind::missing) {
    GTEST_SKIP() << "this host has no endless device that stat sees";
  }
  writeFile("LIST", *zero);
  // The device has no size to add up beforehand, so the limit of 1048576 bytes is met while
  // copying. The partial archive stays, filled exactly to the limit.
  EXPECT_EQ(run("T.TQ LIST", 1 << 20), 255);
  EXPECT_EQ(out.text,
            kMakePrompts + hostText("TQ file T.TQ can't hold file " + *zero + " (4 GiB at most) : aborting \n"));
  EXPECT_EQ(std::filesystem::file_size("T.TQ"), 1u << 20);
}

#ifndef _WIN32
TEST_F(TqmakeInProcess, APipeIsNotOpenedBeforeItsTurn) {
  ASSERT_EQ(::mkfifo("PIPE", 0600), 0);
  // NOSUCH stands behind PIPE, so the check must pass over the pipe to reach the failure. A plain
  // open of a pipe for reading would wait for a writer, and there is none here.
  writeFile("LIST", "PIPE NOSUCH");
  writeFile("T.TQ", "keep me");
  FifoWatch watch("PIPE");
  EXPECT_EQ(run("T.TQ LIST"), 255);
  EXPECT_FALSE(watch.stop()) << "the pipe was opened";
  EXPECT_EQ(out.text, kMakePrompts + hostText("Can't read file NOSUCH : aborting \n"));
  EXPECT_EQ(readFile("T.TQ"), "keep me");
}

TEST_F(TqmakeInProcess, APipeIsCopiedToItsEndNotToItsFirstShortRead) {
  ASSERT_EQ(::mkfifo("PIPE", 0600), 0);
  writeFile("LIST", "PIPE");
  const std::string data = patternBytes(5000);
  // The writer needs a thread of its own: opening a pipe for writing waits until the other end is
  // opened for reading, which happens inside run() below. The 5000 bytes go out as seven pieces of
  // 700 and a last one of 100.
  std::thread writer([&] {
    // Small pieces, each once the last is taken: each read of the pipe
    // returns less than asked. A minute at most for each.
    const int pipe = ::open("PIPE", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(pipe, 0);
    for (std::size_t at = 0; at < data.size(); at += 700) {
      const std::size_t size = std::min<std::size_t>(700, data.size() - at);
      ASSERT_EQ(::write(pipe, data.data() + at, size), static_cast<ssize_t>(size));
      const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      int waiting = 0;
      // FIONREAD gives the bytes still unread in the pipe. Waiting for zero keeps two pieces from
      // merging into one longer read.
      while (::ioctl(pipe, FIONREAD, &waiting) == 0 && waiting > 0 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::yield();
      }
    }
    ::close(pipe);
  });
  const int status = run("T.TQ LIST");
  // Joined before the test can end, since destroying a thread that is still joinable ends the
  // program.
  writer.join();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile("T.TQ"), plainArchive({{"PIPE", data}}));
}
#endif

}  // namespace
}  // namespace tq::test
