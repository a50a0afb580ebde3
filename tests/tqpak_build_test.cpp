// tqpak's command line and build mode, end to end through the built program,
// and in-process where a test needs a seam (lowered limits, a file size limit)
// or several runs in one process.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/console.h"
#include "tests/support/calls.h"
#include "tests/support/framed.h"
#include "support/host_rules.h"
#include "support/memory_console.h"
#include "tests/support/process.h"
#include "tests/support/run_case.h"
#include "support/scratch.h"
#include "tqpak/tqpak.h"

namespace tq::test {
namespace {

// What a build with no members leaves: the size word 17, low byte first, and the one zero entry
// that closes the directory. The length 2 keeps the size word's zero byte in the string.
const std::string kEmptyArchive = std::string("\x11\x00", 2) + std::string(17, '\0');

// A row of the build mode's tables: T.TQ afterwards, nullopt where it must
// not exist.
struct BuildCase {
  std::string label;
  Files files;  // made in the case's folder first
  // The archive comes first and the list second, the order the usage line gives.
  std::vector<std::string> arguments;
  int status;
  std::string out;
  // Unlike out, which the rows write with a plain \n, a message with a line end is passed through
  // hostText by the row itself. Several messages have no line end, and the rows hold tqpak to
  // that.
  std::string err;
  std::optional<std::string> archive;  // expected bytes of T.TQ; nullopt: must not exist
};

class TqpakBuild : public ScratchTest {
 protected:
  // shared: files every case of the table starts with.
  void check(const BuildCase& c, const Files& shared = {}) {
    runCase(packCase(c.label, c.files, shared, tqpak(c.arguments), c.status, c.out, c.err, c.archive));
  }
};

TEST_F(TqpakBuild, ChecksTheArgumentsAndTheInput) {
  // The row with three arguments has a good list and member on the disk, so the number of
  // arguments is the one thing wrong. A wrong call gives status 1, a list that can't be opened
  // gives 2.
  const BuildCase cases[] = {
      {"no argument", {}, {}, 1, "", hostText("Usage: tqpak xxx.tq [listfile]\n"), std::nullopt},
      {"three arguments",
       {{"LIST", "A"}, {"A", "a"}},
       {"T.TQ", "LIST", "A"},
       1,
       "",
       hostText("Usage: tqpak xxx.tq [listfile]\n"),
       std::nullopt},
      {"missing list: no line end after the name", {}, {"T.TQ", "NOLIST"}, 2, "", "Couldn't find NOLIST", std::nullopt},
      {"list is a directory", {}, {"T.TQ", "DIR"}, 2, "", "Couldn't find DIR", std::nullopt},
  };
  for (const auto& c : cases) {
    check(c, {{"DIR/", ""}});
  }
}

// Here a directory offset points at a member's four-byte length and not at its data, so B starts
// at 53 + 4 + 3 = 60 (0x3C) and the archive ends at 60 + 4 + 5 = 69. The expected literals are
// split before A, abc and defgh because a \x escape takes in the hex digits that follow it. An
// entry is a four-byte offset and a name field of 13 bytes, 17 in all.
TEST_F(TqpakBuild, TheWorkedExampleByteForByte) {
  writeFile("A", "abc");
  writeFile("B", "defgh");
  writeFile("LIST", "A\nB\n");
  const ProcessResult run = runProgram(TQPAK_PATH, {"T.TQ", "LIST"}, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, hostText("Reading:\nA\nB\n"));
  EXPECT_EQ(run.err, "");
  // D = 51; A's frame at 53 (length 53-56, data 57-59), B's at 60; 69 bytes.
  const std::string expected = std::string("\x33\x00", 2) +  //
                               std::string(
                                   "\x35\x00\x00\x00"
                                   "A\0\0\0\0\0\0\0\0\0\0\0\0",
                                   17) +  //
                               std::string(
                                   "\x3C\x00\x00\x00"
                                   "B\0\0\0\0\0\0\0\0\0\0\0\0",
                                   17) +                //
                               std::string(17, '\0') +  //
                               std::string(
                                   "\x03\x00\x00\x00"
                                   "abc",
                                   7) +  //
                               std::string(
                                   "\x05\x00\x00\x00"
                                   "defgh",
                                   9);
  // Guards the lengths typed by hand above, 2 + 17 + 17 + 17 + 7 + 9, so that a slip there is not
  // mistaken for a fault in tqpak.
  ASSERT_EQ(expected.size(), 69u);
  EXPECT_EQ(readFile("T.TQ"), expected);
}

TEST_F(TqpakBuild, ReadsTheListAsRawBytes) {
  struct Case {
    std::string label;
    std::string list;
    std::vector<std::string> names;
  };
  // Bytes up to 0x20 and from 0x80 on part names, while 0x7F belongs to one. NUL and 0x1A are
  // plain separators here, whereas tqmake ends its list at them. B is a hex digit, so literals
  // with an escape in front of it are split, or the escape would swallow it.
  const Case cases[] = {
      {"blank", "A B", {"A", "B"}},
      {"tab", "A\tB", {"A", "B"}},
      {"CR", "A\rB", {"A", "B"}},
      {"LF", "A\nB", {"A", "B"}},
      {"0x00", std::string("A\0B", 3), {"A", "B"}},
      {"0x1A separates and ends nothing",
       "A\x1A"
       "B",
       {"A", "B"}},
      {"0x7F belongs to a name",
       "A\x7F"
       "B",
       {"A\x7F"
        "B"}},
      {"0x80 splits a word",
       "A\x80"
       "B",
       {"A", "B"}},
      {"0xFF splits a word",
       "A\xFF"
       "B",
       {"A", "B"}},
      {"last name with no line end", "A\r\nB", {"A", "B"}},
      {"several names a line, separators around", " \t A B\r\n\r\nA\x01\x1F\x20 ", {"A", "B", "A"}},
  };
  writeFile("A", "abc");
  writeFile("B", "defgh");
  // The name with 0x7F needs a file of its own. If that byte were a separator, the row would pack
  // A and B instead and the comparison would fail.
  writeFile(
      "A\x7F"
      "B",
      "del");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    writeFile("LIST", c.list);
    const ProcessResult run = runProgram(TQPAK_PATH, {"T.TQ", "LIST"}, "");
    EXPECT_EQ(run.status, 0);
    // The expected members follow the order of the names, repeats included, so the last row
    // expects A to be stored a second time behind B.
    Members members;
    std::string out = "Reading:\n";
    for (const auto& name : c.names) {
      members.emplace_back(name, readFile(name));
      out += name + "\n";
    }
    EXPECT_EQ(run.out, hostText(out));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile("T.TQ"), framedArchive(members));
  }
}

TEST_F(TqpakBuild, CopiesMembersOfEverySize) {
  // 8000 bytes is the copy's chunk: whole chunks, one more byte, two chunks.
  const Members members = {{"ZERO", ""},
                           {"K8000", patternBytes(8000, 2)},
                           {"K8001", patternBytes(8001, 3)},
                           {"K16000", patternBytes(16000, 4)},
                           {"TWELVE.CHARS", "x"}};
  Files files(members.begin(), members.end());
  std::string list, out = "Reading:\n";
  for (const auto& [name, bytes] : members) {
    // The list has CRLF line ends while the names are echoed one to a line, so a CR kept as part
    // of a name would show in the output.
    list += name + "\r\n";
    out += name + "\n";
  }
  files["LIST"] = list;
  check({"members of 0, 8000, 8001 and 16000 bytes", files, {"T.TQ", "LIST"}, 0, out, "", framedArchive(members)});
}

TEST_F(TqpakBuild, StopsAtTheFirstMemberThatCannotBeRead) {
#ifdef _WIN32
  const std::string kNullDevice = "NUL";
#else
  // A device exists and can be opened, but as a member it is still reported as not found.
  const std::string kNullDevice = "/dev/null";
#endif
  const Files files = {{"A", "abc"}, {"B", "defgh"}, {"DIR/", ""}};
  // The rows fail at two stages. A name that can't be used is found before the archive is created,
  // so not even "Reading:" is printed. A list without names passes that check: the archive is
  // created, "Reading:" appears, and the first slot then fails with an empty name, leaving the
  // archive of no members behind.
  const BuildCase cases[] = {
      {"empty list: the first slot has no name",
       {{"LIST", ""}},
       {"T.TQ", "LIST"},
       2,
       "Reading:\n",
       "Couldn't find ",
       kEmptyArchive},
      {"only separators",
       {{"LIST", " \r\n\t\x1A\x80"}},
       {"T.TQ", "LIST"},
       2,
       "Reading:\n",
       "Couldn't find ",
       kEmptyArchive},
      {"missing member: nothing is created",
       {{"LIST", "A NOSUCH B"}},
       {"T.TQ", "LIST"},
       2,
       "",
       "Couldn't find NOSUCH",
       std::nullopt},
      {"member is a directory", {{"LIST", "DIR"}}, {"T.TQ", "LIST"}, 2, "", "Couldn't find DIR", std::nullopt},
      {"member is a device",
       {{"LIST", kNullDevice}},
       {"T.TQ", "LIST"},
       2,
       "",
       "Couldn't find " + kNullDevice,
       std::nullopt},
  };
  for (const auto& c : cases) {
    check(c, files);
  }
}

// The list is checked against the disk before the archive is created, so a
// mistake the tool can see costs no file: not the archive's old contents, and
// not a file the list names.
TEST_F(TqpakBuild, AListThatCannotBeBuiltLeavesEveryFileAsItWas) {
  const std::string oldArchive = framedArchive({{"A", "abc"}});
  const std::map<std::string, std::string> folder = {
      {"A", "abc"}, {"README.TXT", "the user's text\r\n"}, {"OLD.TQ", oldArchive}};
  struct Case {
    std::string label;
    std::string list;
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  // A clash with the archive gives status 4, a missing member 2. The .\NAME row is expected to
  // clash on every host, so a backslash has to count as a folder separator outside Windows too.
  // The hard link shares no part of its name with README.TXT, so it is found by the file it leads
  // to.
  const Case cases[] = {
      {"the list names the archive",
       "A README.TXT",
       {"README.TXT", "FILES.LST"},
       4,
       hostText("Would overwrite a member: README.TXT\n")},
      {"as ./NAME",
       "./README.TXT",
       {"README.TXT", "FILES.LST"},
       4,
       hostText("Would overwrite a member: ./README.TXT\n")},
      {"as .\\NAME",
       ".\\README.TXT",
       {"README.TXT", "FILES.LST"},
       4,
       hostText("Would overwrite a member: .\\README.TXT\n")},
      {"by a hard link", "A LINK", {"README.TXT", "FILES.LST"}, 4, hostText("Would overwrite a member: LINK\n")},
      {"re-packing names the old archive",
       "A OLD.TQ",
       {"OLD.TQ", "FILES.LST"},
       4,
       hostText("Would overwrite a member: OLD.TQ\n")},
      {"the archive does not exist yet and is listed",
       "A NEW.TQ",
       {"NEW.TQ", "FILES.LST"},
       4,
       hostText("Would overwrite a member: NEW.TQ\n")},
      {"a misspelt member", "A READMY.TXT", {"OLD.TQ", "FILES.LST"}, 2, "Couldn't find READMY.TXT"},
  };
  for (const auto& c : cases) {
    Files before(folder.begin(), folder.end());
    before["FILES.LST"] = c.list;
    // Expected standard output is empty in these rows because the refusal comes before "Reading:".
    // The pair at the end gives LINK and its target for the hard link row.
    runCase({c.label, before, tqpak(c.arguments), c.status, "", c.err, {}, "", {{"LINK", "README.TXT"}}});
  }
}

TEST_F(TqpakBuild, RefusesAListItCannotStoreBeforeTheArchiveIsTouched) {
  // Far past the 1023 characters a message shows. The expected text is the first 1023 of them
  // followed by three dots.
  const std::string longName(2000, 'N');
  const BuildCase cases[] = {
      {"name of 13 bytes",
       {{"LIST", "A THIRTEEN.CHRS B"}},
       {"T.TQ", "LIST"},
       3,
       "",
       hostText("Name longer than 12 characters: THIRTEEN.CHRS\n"),
       "keep me"},
      {"a very long name is shown cut",
       {{"LIST", "A " + longName}},
       {"T.TQ", "LIST"},
       3,
       "",
       hostText("Name longer than 12 characters: " + longName.substr(0, 1023) + "...\n"),
       "keep me"},
  };
  for (const auto& c : cases) {
    // A, B and an older T.TQ exist for both rows, so the long name is the sole cause of failure
    // and "keep me" shows that the archive was not opened for writing.
    check(c, {{"A", "abc"}, {"B", "defgh"}, {"T.TQ", "keep me"}});
  }
}

// 1023 members and the closing entry make 1024 directory entries, or 17408 bytes.
TEST_F(TqpakBuild, Holds1023MembersAndRefusesThe1024th) {
  Members members;
  std::string list, out = "Reading:\n";
  for (int i = 0; i < 1023; ++i) {
    const std::string name = "F" + std::to_string(i);
    members.emplace_back(name, std::to_string(i));
    list += name + "\n";
    out += name + "\n";
  }
  const Files files(members.begin(), members.end());
  check({"1023 names", {{"LIST", list}}, {"T.TQ", "LIST"}, 0, out, "", framedArchive(members)}, files);
  // The extra name is F0 again, a file that exists and may be repeated, so the refusal can come
  // from the count alone. No name is echoed, since the count is checked before the build starts.
  check({"1024 names",
         {{"LIST", list + "F0"}, {"T.TQ", "keep me"}},
         {"T.TQ", "LIST"},
         3,
         "",
         hostText("Too many files\n"),
         "keep me"},
        files);
}

TEST_F(TqpakBuild, AnArchiveThatCannotBeCreated) {
  std::filesystem::create_directory("T.TQ");
  writeFile("A", "abc");
  writeFile("LIST", "A");
  const ProcessResult run = runProgram(TQPAK_PATH, {"T.TQ", "LIST"}, "");
  EXPECT_EQ(run.status, 4);
  // Nothing is printed here, as "Reading:" follows once the archive has been created.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Couldn't open T.TQ");
  EXPECT_TRUE(std::filesystem::is_directory("T.TQ"));
}

TEST_F(TqpakBuild, AnArchiveThatIsTheListIsRefusedAndTheListKept) {
  writeFile("A", "abc");
  writeFile("LIST", "A\n");
  std::filesystem::create_hard_link("LIST", "SAME");
  // Three ways to reach one file: the same name, the same name behind ./ and a hard link. The
  // message repeats the archive argument as it was typed, not the list's name.
  for (const std::string archive : {"LIST", "./LIST", "SAME"}) {
    const ProcessResult run = runProgram(TQPAK_PATH, {archive, "LIST"}, "");
    EXPECT_EQ(run.status, 4) << archive;
    EXPECT_EQ(run.out, "") << archive;
    EXPECT_EQ(run.err, hostText("Would overwrite the list: " + archive + "\n")) << archive;
    EXPECT_EQ(readFile("LIST"), "A\n") << archive;
  }
}

TEST_F(TqpakBuild, AFullDeviceTakesTheGiveUpPath) {
  const auto full = fullDevice();
  if (!full) {
    GTEST_SKIP() << "this host has no device that is always full";
  }
  writeFile("A", "abc");
  writeFile("LIST", "A");
  const ProcessResult run = runProgram(TQPAK_PATH, {*full, "LIST"}, "");
  EXPECT_EQ(run.status, 3);
  // The write fails in the space kept for the size word and directory, ahead of "Reading:", so
  // standard output stays empty.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, kGiveUp);
}

TEST_F(TqpakBuild, AMemberOf2GiBIsRefusedBeforeTheArchiveIsTouched) {
  // Sparse: nothing of it is read before the refusal.
  writeFile("A", "abc");
  writeFile("BIG", "");
  // 2 GiB is 2147483648 bytes, one more than 0x7FFFFFFF, the largest signed 32-bit number. The
  // file has to exist before it can be resized, hence the empty write first.
  std::filesystem::resize_file("BIG", std::uintmax_t{1} << 31);
  writeFile("LIST", "A BIG");
  writeFile("T.TQ", "keep me");
  const ProcessResult run = runProgram(TQPAK_PATH, {"T.TQ", "LIST"}, "");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, hostText("File too big: BIG\n"));
  EXPECT_EQ(readFile("T.TQ"), "keep me");
}

#ifdef __linux__
// The link can be opened and fails on the read, so the message differs from the one for a missing
// list and has a line end. Nothing has been created at that point.
TEST_F(TqpakBuild, AReadErrorInTheListIsAFailure) {
  // Reading a process's own memory at position 0 fails with EIO.
  check({"list fails",
         {{"MEM", "-> /proc/self/mem"}},
         {"T.TQ", "MEM"},
         2,
         "",
         hostText("Couldn't read MEM\n"),
         std::nullopt});
}
#endif

// In-process runs: lowered limits, a file size limit, state between runs.
class TqpakBuildInProcess : public ScratchTest {
 protected:
  // Both outputs are cleared first, so after a call they hold the text of that run alone and a
  // loop over cases can compare them directly.
  int run(const std::vector<std::string>& arguments, const tqpak::TqpakLimits& limits = {}) {
    out.text.clear();
    err.text.clear();
    test::MemoryInput in("");
    host::Console console{in, out, err};
    return tqpak::runTqpak(console, arguments, limits);
  }
  test::MemoryOutput out, err;
};

TEST_F(TqpakBuildInProcess, RefusesWhatTheFramesCannotHold) {
  writeFile("A", "abc");
  writeFile("B", "defgh");
  writeFile("LIST", "A B");
  struct Case {
    std::string label;
    tqpak::TqpakLimits limits;
    int status;
    std::string err;
  };
  // The first limit is the largest member length, the second the last position where a frame may
  // start. B has 5 bytes and its frame starts at 60, so 5 and 60 pass while 4 and 59 are refused.
  // The second limit binds the start and not the end: with 60 allowed, the finished archive still
  // runs to 69 bytes.
  const Case cases[] = {
      {"B's frame starts at the last position an offset may hold", {0x7FFFFFFF, 60}, 0, ""},
      {"B's frame would start past it", {0x7FFFFFFF, 59}, 3, hostText("Archive too big to hold B\n")},
      {"B has the largest length", {5, 0xFFFFFFFF}, 0, ""},
      {"B is one byte longer", {4, 0xFFFFFFFF}, 3, hostText("File too big: B\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Written anew for each case, as a successful one replaces it with an archive.
    writeFile("T.TQ", "keep me");
    EXPECT_EQ(run({"T.TQ", "LIST"}, c.limits), c.status);
    EXPECT_EQ(out.text, c.status == 0 ? hostText("Reading:\nA\nB\n") : "");
    EXPECT_EQ(err.text, c.err);
    EXPECT_EQ(readFile("T.TQ"), c.status == 0 ? framedArchive({{"A", "abc"}, {"B", "defgh"}}) : "keep me");
  }
}

#ifndef _WIN32
TEST_F(TqpakBuildInProcess, APipeIsNotOpenedBeforeItsTurn) {
  ASSERT_EQ(::mkfifo("PIPE", 0600), 0);
  writeFile("LIST", "PIPE");
  FifoWatch watch("PIPE");
  // tqpak turns a pipe away as not found, where tqmake copies it to its end. The watch shows that
  // it was judged without being opened, which could wait for a writer.
  EXPECT_EQ(run({"T.TQ", "LIST"}), 2);
  EXPECT_FALSE(watch.stop()) << "the pipe was opened";
  EXPECT_EQ(err.text, "Couldn't find PIPE");
  EXPECT_FALSE(exists("T.TQ"));
}
#endif

TEST_F(TqpakBuildInProcess, EachRunStartsWithAnEmptyTable) {
  for (const char* name : {"A", "B", "C", "D"}) {
    writeFile(name, name);
  }
  writeFile("LIST3", "A B C");
  writeFile("LIST1", "D");
  // The longer list goes first on purpose: had its names stayed in the table, B and C would follow
  // D in the second archive.
  ASSERT_EQ(run({"X.TQ", "LIST3"}), 0);
  EXPECT_EQ(run({"Y.TQ", "LIST1"}), 0);
  EXPECT_EQ(readFile("Y.TQ"), framedArchive({{"D", "D"}}));
}

#ifndef _WIN32
// A file size limit makes the archive's writes fail at a chosen byte: the
// write across it is accepted in part, the next is refused.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // Copying the saved limits keeps the hard limit as it was. Lowering that one too could not be
    // undone by a process without special rights, and the destructor would fail to restore it.
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
    // SIGXFSZ stays ignored afterwards: valgrind queues the signals it
    // catches and may hand one raised here over after the scope, where the
    // default action would end the whole suite.
    ::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
  // A copy would put the old limit back when it is destroyed, while the first object is still
  // meant to hold it down.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
};

TEST_F(TqpakBuildInProcess, AFailedWriteAnywhereTakesTheGiveUpPath) {
  // E is empty: nothing is copied behind its length field, so only the check
  // of that write itself stops a broken archive from passing for finished.
  const Members members = {{"A", patternBytes(8001, 5)}, {"B", patternBytes(300, 6)}, {"E", ""}};
  for (const auto& [name, bytes] : members) {
    writeFile(name, bytes);
  }
  writeFile("LIST", "A B E");
  // Size word 0-1, directory 2-69, A's length 70-73 and data 74-8074, B's
  // length 8075-8078 and data 8079-8378, E's length 8379-8382.
  const std::string placeholder = framedArchive(members, false);
  ASSERT_EQ(placeholder.size(), 8383u);
  struct Case {
    std::string label;
    rlim_t limit;
    std::string out;
  };
  // A limit of n lets through bytes 0 to n - 1, so 72 leaves two of the four bytes of A's length,
  // and 8378 stops one byte short of B's end. A name is echoed before its length is written, which
  // is why a limit of 70 already shows A. The first two rows fail ahead of "Reading:".
  const Case cases[] = {
      {"inside the size word", 1, ""},
      {"inside the placeholder", 69, ""},
      {"at A's length field", 70, "Reading:\nA\n"},
      {"inside A's length field", 72, "Reading:\nA\n"},
      {"inside A's data, mid chunk", 74 + 5000, "Reading:\nA\n"},
      {"inside B's length field", 8077, "Reading:\nA\nB\n"},
      {"before B's last byte", 8378, "Reading:\nA\nB\n"},
      {"inside E's length field", 8381, "Reading:\nA\nB\nE\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    int status;
    {
      // The block ends the limit before the checks, so the test program's own writes are not held
      // to it.
      FileSizeLimit limit(c.limit);
      status = run({"T.TQ", "LIST"});
    }
    EXPECT_EQ(status, 3);
    EXPECT_EQ(out.text, hostText(c.out));
    EXPECT_EQ(err.text, kGiveUp);
    // Exactly what was accepted, nothing skipped or shifted.
    EXPECT_EQ(readFile("T.TQ"), placeholder.substr(0, c.limit));
  }
  int fitting;
  {
    // Exactly the archive's size. Filling in the directory afterwards rewrites bytes already in
    // the file, so it needs no room beyond the limit.
    FileSizeLimit limit(8383);
    fitting = run({"T.TQ", "LIST"});
  }
  EXPECT_EQ(fitting, 0) << "an archive that fits the limit exactly";
  EXPECT_EQ(readFile("T.TQ"), framedArchive(members));
}

#endif

}  // namespace
}  // namespace tq::test
