// tq add, delete and rename through the built program: the changed archive is
// byte for byte what tq create writes of the same list, in either layout,
// and every refusal, failed write or signal leaves the archive and its
// folder as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/clock.h"
#include "support/host_rules.h"
#include "support/memory_console.h"
#include "tests/support/process.h"
#include "support/scratch.h"
#include "tq/cli/tq.h"

#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tq::test {
namespace {

// Runs tq's editing commands on small archives and checks two promises: a change gives the bytes
// create would write, and a failure changes nothing. The tests of changes make the expected
// archive separately with tq create and compare whole files. The tests of failures take
// folderContents before the command and again after it, so that a stray temporary file shows as
// well as a changed archive. Most run the built program; the signal test instead forks and calls
// runTq in the child, since it must supply its own clock and standard error.
ProcessResult tq(const std::vector<std::string>& arguments) { return runProgram(TQ_PATH, arguments, ""); }

class TqEditing : public ScratchTest {};

// The option goes straight behind the command word, so `arguments` must not be empty. For the
// plain layout nothing is added, plain being what create writes by default.
std::vector<std::string> withLayout(std::vector<std::string> arguments, bool framed) {
  if (framed) {
    arguments.insert(arguments.begin() + 1, "--framed");
  }
  return arguments;
}

// Each change of X.TQ, made of `inputs` by tq create, compared with tq create
// of the list it should hold, made in WANT/ of the files there.
TEST_F(TqEditing, ChangesGiveWhatCreateWritesOfTheSameList) {
  // `inputs` and `changed` set up X.TQ and the files, `command` edits it, and `want` with
  // `wantInputs` describe the archive it should then equal.
  struct Case {
    const char* label;
    std::vector<std::string> inputs;  // X.TQ's, from the files below
    // Written only once X.TQ exists, so that a file can differ from the member made of it.
    Files changed;                    // written after X.TQ is made
    std::vector<std::string> command;
    std::string err;
    Files want;
    // The order matters: it is the order of the members in the expected archive.
    std::vector<std::string> wantInputs;
  };
  const Files files = {
      {"A.TXT", "alpha"}, {"B.BIN", patternBytes(70000, 2)}, {"D/C.TXT", "below"}, {"D/E.TXT", ""}, {"N.TXT", "new"}};
  // Names match without regard to case, but the stored spelling is the new one: adding a.txt takes
  // over the place of A.TXT and is stored as a.txt. In the case with create's options, "." under
  // -C D offers C.TXT and E.TXT; the exclusion drops E.TXT, and -s turns C.TXT into Z.TXT, still
  // holding "below".
  const Case cases[] = {
      {"add after the last",
       {"A.TXT", "B.BIN"},
       {},
       {"add", "X.TQ", "N.TXT"},
       "",
       {{"A.TXT", "alpha"}, {"B.BIN", patternBytes(70000, 2)}, {"N.TXT", "new"}},
       {"A.TXT", "B.BIN", "N.TXT"}},
      {"add a folder",
       {"A.TXT"},
       {},
       {"add", "X.TQ", "D"},
       "",
       {{"A.TXT", "alpha"}, {"D/C.TXT", "below"}, {"D/E.TXT", ""}},
       {"A.TXT", "D"}},
      {"add to an empty archive", {}, {}, {"add", "X.TQ", "N.TXT"}, "", {{"N.TXT", "new"}}, {"N.TXT"}},
      {"add replaces a member where it stands",
       {"A.TXT", "B.BIN", "N.TXT"},
       {{"a.txt", "ALPHA, longer now"}},
       {"add", "X.TQ", "a.txt"},
       "tq: note: replaced member A.TXT of X.TQ\n",
       {{"a.txt", "ALPHA, longer now"}, {"B.BIN", patternBytes(70000, 2)}, {"N.TXT", "new"}},
       {"a.txt", "B.BIN", "N.TXT"}},
      {"add with create's options",
       {"A.TXT"},
       {},
       {"add", "-C", "D", "--exclude", "E.TXT", "-s", "/C/Z/", "X.TQ", "."},
       "",
       {{"A.TXT", "alpha"}, {"Z.TXT", "below"}},
       {"A.TXT", "Z.TXT"}},
      {"delete a name",
       {"A.TXT", "B.BIN", "N.TXT"},
       {},
       {"delete", "X.TQ", "b.bin"},
       "",
       {{"A.TXT", "alpha"}, {"N.TXT", "new"}},
       {"A.TXT", "N.TXT"}},
      {"delete a folder and a pattern",
       {"A.TXT", "D", "B.BIN", "N.TXT"},
       {},
       {"delete", "X.TQ", "D", "N.*"},
       "",
       {{"A.TXT", "alpha"}, {"B.BIN", patternBytes(70000, 2)}},
       {"A.TXT", "B.BIN"}},
      {"delete every member", {"A.TXT", "N.TXT"}, {}, {"delete", "X.TQ", "*"}, "", {}, {}},
      {"rename a member",
       {"A.TXT", "B.BIN", "N.TXT"},
       {},
       {"rename", "X.TQ", "B.BIN", "NEW.BIN"},
       "",
       {{"A.TXT", "alpha"}, {"NEW.BIN", patternBytes(70000, 2)}, {"N.TXT", "new"}},
       {"A.TXT", "NEW.BIN", "N.TXT"}},
      {"rename a folder",
       {"A.TXT", "D", "N.TXT"},
       {},
       {"rename", "X.TQ", "d/", "F"},
       "",
       {{"A.TXT", "alpha"}, {"F/C.TXT", "below"}, {"F/E.TXT", ""}, {"N.TXT", "new"}},
       {"A.TXT", "F", "N.TXT"}},
  };
  for (const bool framed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (framed ? ", framed" : ", plain"));
      std::filesystem::remove_all("WANT");
      std::filesystem::remove("X.TQ");
      makeFiles(files);
      // An archive of no members is written directly and is the same in both rounds, plain even
      // when `framed` is set.
      if (c.inputs.empty()) {
        writeFile("X.TQ", plainArchive({}));
      } else {
        std::vector<std::string> create = withLayout({"create", "X.TQ"}, framed);
        create.insert(create.end(), c.inputs.begin(), c.inputs.end());
        ASSERT_EQ(tq(create).status, 0);
      }
      makeFiles(c.changed);
      const ProcessResult run = tq(c.command);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, hostText(c.err));
      EXPECT_EQ(run.out, "");

      std::filesystem::create_directory("WANT");
      // create runs inside WANT so that it stores bare names, as it did for X.TQ. The step back to
      // the parent must come before the comparison, whose paths start there.
      std::filesystem::current_path("WANT");
      makeFiles(c.want);
      // Where X.TQ began as the empty plain archive, the wanted one is plain in both rounds too:
      // add keeps the layout it finds.
      std::vector<std::string> create = withLayout({"create", "Y.TQ"}, framed && !c.inputs.empty());
      create.insert(create.end(), c.wantInputs.begin(), c.wantInputs.end());
      // Deleting the last member must give these same bytes in both rounds, also when the archive
      // was framed.
      if (c.wantInputs.empty()) {
        writeFile("Y.TQ", plainArchive({}));
      } else {
        ASSERT_EQ(tq(create).status, 0);
      }
      std::filesystem::current_path("..");
      EXPECT_TRUE(readFile("X.TQ") == readFile("WANT/Y.TQ")) << "the archive differs from create's";
      std::filesystem::remove_all("D");
    }
  }
}

// Transfer padding behind the last frame is dropped, with a note.
TEST_F(TqEditing, TransferPaddingIsDropped) {
  makeFiles({{"A.TXT", "alpha"}, {"B.TXT", "beta"}});
  ASSERT_EQ(tq({"create", "--framed", "X.TQ", "A.TXT", "B.TXT"}).status, 0);
  // Y.TQ is what X.TQ should be once A.TXT and the padding are gone.
  ASSERT_EQ(tq({"create", "--framed", "Y.TQ", "B.TXT"}).status, 0);
  writeFile("X.TQ", readFile("X.TQ") + "\x1a");
  const ProcessResult run = tq({"delete", "X.TQ", "A.TXT"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, hostText("tq: note: dropping the transfer padding behind the last member of X.TQ (1 byte)\n"));
  EXPECT_TRUE(readFile("X.TQ") == readFile("Y.TQ"));

  // Bytes behind the last frame that are no padding, read framed as asked,
  // are no member's: they go too, said so.
  ASSERT_EQ(tq({"create", "--framed", "X.TQ", "A.TXT", "B.TXT"}).status, 0);
  // The text is 17 bytes with its line end, the number the note gives. As it is no padding,
  // --layout framed is passed to have the file read as framed all the same.
  writeFile("X.TQ", readFile("X.TQ") + "an editor's line\n");
  const ProcessResult stray = tq({"delete", "--layout", "framed", "X.TQ", "A.TXT"});
  EXPECT_EQ(stray.status, 0) << stray.err;
  EXPECT_EQ(stray.err,
            hostText("tq: note: dropping 17 bytes behind the last frame of X.TQ that are not transfer padding\n"));
  EXPECT_TRUE(readFile("X.TQ") == readFile("Y.TQ"));
}

// Every refusal comes before the first write: the folder stays as it was.
TEST_F(TqEditing, RefusalsLeaveEveryFileAsItWas) {
  struct Case {
    const char* label;
    std::vector<std::string> command;
    int status;
    std::string err;
  };
  // A length of 4 and then 4 bytes: one complete frame. In P.TQ, Z.BIN follows, and its first four
  // bytes read as a length of 4294967295, which runs past the end and breaks the chain. Deleting
  // Z.BIN leaves bytes that chain to the end, so the plain result must be refused although P.TQ
  // itself was fine.
  const std::string chains1 = u32le(4) + "abcd";
  // 1025 files are more than the 1023 members a framed archive holds, even before the two already
  // in F.TQ are counted.
  Files many;
  for (int k = 0; k < 1025; ++k) {
    many["MANY/" + std::to_string(k)] = "";
  }
  // Status 1 is a refusal over names, files or the archive, and 2 is wrong usage. The pick of
  // nothing also names A.TXT, which is there: it must survive, and each pick without a match gets
  // its own line.
  const Case cases[] = {
      {"a name too long",
       {"add", "X.TQ", "LONGERNAME.TXT"},
       1,
       "tq: cannot store LONGERNAME.TXT: it is longer than 12 bytes (--short-names would shorten it)\n"},
      {"a new name too long",
       {"rename", "X.TQ", "A.TXT", "LONGERNAME.TXT"},
       1,
       "tq: cannot store LONGERNAME.TXT: it is longer than 12 bytes\n"},
      {"a name taken",
       {"rename", "X.TQ", "A.TXT", "c.bin"},
       1,
       "tq: cannot store C.BIN twice: names must differ in more than case\n"},
      {"past the layout's limit", {"add", "F.TQ", "MANY"}, 1, "tq: too many members: the framed layout holds 1023\n"},
      {"a plain archive that would read framed",
       {"delete", "P.TQ", "Z.BIN"},
       1,
       "tq: cannot write a plain archive of these files: from member CHAINS1 on, their bytes chain as frames and it "
       "would read as framed\n"},
      {"a name held, with -k",
       {"add", "-k", "X.TQ", "A.TXT"},
       1,
       "tq: will not replace member A.TXT of X.TQ: it exists (-k)\n"},
      {"a pick of nothing",
       {"delete", "X.TQ", "A.TXT", "NONE", "Q*"},
       1,
       "tq: X.TQ holds no member NONE\ntq: X.TQ holds no member Q*\n"},
      {"a rename of nothing", {"rename", "X.TQ", "NONE", "A.TXT"}, 1, "tq: X.TQ holds no member NONE\n"},
      {"the archive itself", {"add", "X.TQ", "X.TQ"}, 1, "tq: cannot store X.TQ: it is the archive being written\n"},
      {"a damaged archive",
       {"delete", "CUT.TQ", "A.TXT"},
       1,
       "tq: CUT.TQ is damaged: the framed archive is cut short: the file ends at byte 62, inside the frame of member "
       "C.BIN at offset 58, whose length, 5, runs it to byte 67\n"},
      {"standard input", {"delete", "-", "A.TXT"}, 2, "tq: tq delete changes a TQ file in place, not standard input\n"},
  };
  makeFiles({{"A.TXT", "a"},
             {"C.BIN", "cbyte"},
             {"LONGERNAME.TXT", "long"},
             {"CHAINS1", chains1},
             {"Z.BIN", "\xff\xff\xff\xffzz"}});
  makeFiles(many);
  ASSERT_EQ(tq({"create", "X.TQ", "A.TXT", "C.BIN"}).status, 0);
  ASSERT_EQ(tq({"create", "--framed", "F.TQ", "A.TXT", "C.BIN"}).status, 0);
  ASSERT_EQ(tq({"create", "P.TQ", "CHAINS1", "Z.BIN"}).status, 0);
  ASSERT_EQ(tq({"create", "--framed", "CUT.TQ", "A.TXT", "C.BIN"}).status, 0);
  // C.BIN's frame starts at 58 with a length of 4 bytes, so the cut at 62 keeps the length and
  // none of the 5 bytes that should run to 67.
  writeFile("CUT.TQ", readFile("CUT.TQ").substr(0, 62));
  // Taken once for all the cases: each must leave the folder like this, so each starts from it
  // too.
  const Files before = folderContents(".");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ProcessResult run = tq(c.command);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, hostText(c.err));
    EXPECT_TRUE(folderContents(".") == before);
  }
}

// extract --folder: a new folder named after the archive, or an empty one
// of that name; anything else there is refused before the first write.
TEST_F(TqEditing, ExtractIntoAFolderOfItsOwn) {
  struct Case {
    const char* label;
    // A name that ends in a slash stands for a folder, here and in what folderContents returns.
    Files before;  // besides GAMES.TQ
    std::vector<std::string> arguments;
    int status;
    std::string err;
    Files after;  // besides GAMES.TQ
  };
  const Files unpacked = {{"GAMES/", ""}, {"GAMES/A.TXT", "a"}, {"GAMES/D/", ""}, {"GAMES/D/C.TXT", "c"}};
  // The same tree with OUT/ put before each name. OUT itself is added separately, as extract has
  // to make it.
  Files inside;
  for (const auto& [name, bytes] : unpacked) {
    inside["OUT/" + name] = bytes;
  }
  inside["OUT/"] = "";
  const Case cases[] = {
      {"the name free", {}, {"extract", "--folder", "GAMES.TQ"}, 0, "", unpacked},
      {"an empty folder", {{"GAMES/", ""}}, {"extract", "--folder", "GAMES.TQ"}, 0, "", unpacked},
      {"inside -C's folder", {}, {"extract", "-C", "OUT", "--folder", "GAMES.TQ"}, 0, "", inside},
      {"taken by a file",
       {{"GAMES", "mine"}},
       {"extract", "--folder", "GAMES.TQ"},
       1,
       "tq: will not unpack into GAMES: it exists and is not an empty folder (--folder)\n",
       {{"GAMES", "mine"}}},
      {"taken by a folder that holds a file",
       {{"GAMES/", ""}, {"GAMES/MINE", "mine"}},
       {"extract", "--folder", "GAMES.TQ"},
       1,
       "tq: will not unpack into GAMES: it exists and is not an empty folder (--folder)\n",
       {{"GAMES/", ""}, {"GAMES/MINE", "mine"}}},
      {"standard input",
       {},
       {"extract", "--folder", "-"},
       2,
       "tq: --folder names a folder after the archive, and standard input has no name\n",
       {}},
  };
  makeFiles({{"A.TXT", "a"}, {"D/C.TXT", "c"}});
  ASSERT_EQ(tq({"create", "GAMES.TQ", "A.TXT", "D"}).status, 0);
  // Kept for two uses: it is fed to standard input for the case that names "-", and it shows
  // afterwards that GAMES.TQ was not altered.
  const std::string archive = readFile("GAMES.TQ");
  // The packed files go, so that what a case finds in the folder is GAMES.TQ, its own `before` and
  // what extract wrote.
  std::filesystem::remove_all("D");
  std::filesystem::remove("A.TXT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    makeFiles(c.before);
    const ProcessResult run = runProgram(TQ_PATH, c.arguments, archive);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, hostText(c.err));
    Files after = c.after;
    after["GAMES.TQ"] = archive;
    EXPECT_EQ(folderContents("."), after);
    // A case may have made either folder, and the next one needs both names free.
    std::filesystem::remove_all("GAMES");
    std::filesystem::remove_all("OUT");
  }
}

#ifndef _WIN32
// A read-only archive is refused, as create refuses to replace one, even as
// root (who could write it).
TEST_F(TqEditing, AReadOnlyArchiveIsRefused) {
  makeFiles({{"A.TXT", "a"}});
  ASSERT_EQ(tq({"create", "X.TQ", "A.TXT"}).status, 0);
  ASSERT_EQ(::chmod("X.TQ", 0444), 0);
  const Files before = folderContents(".");
  // Each command would succeed on a writable archive, so the refusal can only come from the mode.
  for (const std::vector<std::string>& command : {std::vector<std::string>{"add", "X.TQ", "A.TXT"},
                                                  {"delete", "X.TQ", "A.TXT"},
                                                  {"rename", "X.TQ", "A.TXT", "B.TXT"}}) {
    const ProcessResult run = tq(command);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tq: will not replace X.TQ: it is read-only\n");
    EXPECT_TRUE(folderContents(".") == before);
  }
}

// A write that fails (the file-size limit a full disk stands for) leaves the
// archive as it was, and no temporary file.
TEST_F(TqEditing, AFailedWriteLeavesTheArchive) {
  makeFiles({{"A.BIN", patternBytes(300000, 1)}, {"B.BIN", patternBytes(300000, 2)}});
  ASSERT_EQ(tq({"create", "X.TQ", "A.BIN", "B.BIN"}).status, 0);
  const Files before = folderContents(".");
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"rename", "X.TQ", "A.BIN", "Z.BIN"}, {"delete", "X.TQ", "A.BIN"}}) {
    // Both results are far past 100000 bytes, about 600000 for the rename and 300000 for the
    // delete, so the write fails partway and not at its start. The limit is set for the program
    // run, not for the test itself.
    const ProcessResult run = runProgramUnder({.fileSizeLimit = 100000}, TQ_PATH, command, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tq: cannot write X.TQ: File too large\n");
    EXPECT_TRUE(folderContents(".") == before);
  }
}

// Stands still but for a second at each look, so that the progress line
// shows at the first piece copied.
class SecondEachLook final : public host::Clock {
 public:
  // Time moves only when it is asked for, so the result does not hang on how fast the machine
  // copies.
  Time now() override {
    now_ += std::chrono::seconds(1);
    return now_;
  }

 private:
  Time now_{};
};

// Standard error that tells the test when the first progress line is drawn
// (the new archive then half written) and waits for its word to go on.
class Holding final : public host::ByteOutput {
 public:
  // The descriptors are borrowed: this class does not close them.
  Holding(int told, int resume) : told_(told), resume_(resume) {}
  host::Status write(std::span<const std::uint8_t> bytes) override {
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Text of nothing but carriage returns and blanks wipes the line, and a message without a
    // percent sign is no progress; neither may stop the writing.
    if (holding_ && text.find_first_not_of("\r ") != std::string::npos && text.find('%') != std::string::npos) {
      // Cleared before the wait, so later progress lines pass straight through and the child stops
      // once at most.
      holding_ = false;
      char go = 0;
      // The read blocks the child in the middle of its work until the parent sends a byte. If
      // either pipe fails, the child leaves at once with status 90, which the parent's check tells
      // apart from an end by signal.
      if (::write(told_, "held\n", 5) != 5 || ::read(resume_, &go, 1) != 1) {
        ::_exit(90);
      }
    }
    return {};
  }

 private:
  int told_;
  int resume_;
  bool holding_ = true;
};

// A signal while the new archive is written: tq ends of it, the archive as
// it was and no temporary file left.
TEST_F(TqEditing, ASignalMidWriteLeavesTheArchive) {
  // 16 MiB in all, so that the copying is still under way when progress is first drawn.
  makeFiles({{"A.BIN", patternBytes(8 << 20, 1)}, {"B.BIN", patternBytes(8 << 20, 2)}});
  ASSERT_EQ(tq({"create", "X.TQ", "A.BIN", "B.BIN"}).status, 0);
  const Files before = folderContents(".");
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // `told` carries the child's word that it is holding, `resume` the parent's leave to go on.
    // Each process closes the ends it does not use; if the child dies early, the parent then sees
    // the end of `told` and does not wait out the time limit.
    int told[2], resume[2];
    ASSERT_EQ(::pipe(told), 0);
    ASSERT_EQ(::pipe(resume), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(told[0]);
      ::close(resume[1]);
      // No core file, which would count as one more file in the folder.
      const struct rlimit none { 0, 0 };
      ::setrlimit(RLIMIT_CORE, &none);
      SecondEachLook clock;
      MemoryInput in{""};
      MemoryOutput out;
      Holding err(told[1], resume[0]);
      host::Console console{in, out, err};
      cli::Start start;
      // The progress line is drawn for a terminal, and the child's standard error here is an
      // object in memory, so tq has to be told that it is one.
      start.errorIsTerminal = true;
      start.clock = &clock;
      ::_exit(cli::runTq(console, {"rename", "X.TQ", "B.BIN", "Z.BIN"}, start));
    }
    ASSERT_GT(child, 0);
    ::close(told[1]);
    ::close(resume[0]);
    struct pollfd ready {
      told[0], POLLIN, 0
    };
    char word[5] = {};
    // Waits a minute at most. A child that ended without its word makes poll return too, but then
    // read gives 0 bytes and `held` is false.
    const bool held = ::poll(&ready, 1, 60'000) == 1 && ::read(told[0], word, sizeof word) == 5;
    std::size_t whileHeld = 0;
    // Counted while the child is stopped, before any signal is sent. The folder has no subfolders,
    // so this can be compared with the size of `before`: 3 files, and a fourth for the new archive
    // being written.
    for (const auto& item : std::filesystem::directory_iterator(".")) {
      (void)item;
      ++whileHeld;
    }
    // The signal goes out before the byte that lets the child continue. A child that never
    // reported is killed outright, so that waitpid cannot hang.
    if (held) {
      ::kill(child, signal);
    } else {
      ::kill(child, SIGKILL);
    }
    (void)!::write(resume[1], "g", 1);
    ::close(told[0]);
    ::close(resume[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Asserted only now, when the pipes are closed and the child has been waited for, so a failure
    // leaves no process behind.
    ASSERT_TRUE(held) << "tq never drew its progress line";
    EXPECT_EQ(whileHeld, before.size() + 1) << "no temporary file while the archive was written";
    // tq must die of the signal itself, so that its caller sees a signal and not an ordinary exit
    // status.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    EXPECT_TRUE(folderContents(".") == before);
  }
}
#endif

}  // namespace
}  // namespace tq::test
