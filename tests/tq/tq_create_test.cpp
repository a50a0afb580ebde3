// tq create through the built program: the same bytes as tqmake and tqpak
// for the same names, folders stored as DOS writes them, and every refusal
// made before the archive, or an old one, is touched.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/host_rules.h"
#include "tests/support/process.h"
#include "support/scratch.h"

namespace tq::test {
namespace {

ProcessResult tq(const std::vector<std::string>& arguments) { return runProgram(TQ_PATH, arguments, ""); }

class TqCreate : public ScratchTest {};

// An archive that create may replace.
const std::string kOldArchive = plainArchive({{"OLD.TXT", "the old archive"}});

TEST_F(TqCreate, WritesWhatTqmakeAndTqpakWriteForTheSameNames) {
  makeFiles({{"A.TXT", "alpha"}, {"B.BIN", patternBytes(70000, 4)}, {"E.DAT", ""}, {"LIST", "A.TXT B.BIN E.DAT"}});
  ProcessResult run = runProgram(TQMAKE_PATH, {}, "MAKE.TQ LIST");
  ASSERT_EQ(run.status, 0) << run.err;
  run = runProgram(TQPAK_PATH, {"PAK.TQ", "LIST"}, "");
  ASSERT_EQ(run.status, 0) << run.err;

  run = tq({"create", "-v", "PLAIN.TQ", "A.TXT", "B.BIN", "E.DAT"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, hostText("A.TXT\nB.BIN\nE.DAT\n"));
  EXPECT_TRUE(readFile("PLAIN.TQ") == readFile("MAKE.TQ"));
  run = tq({"create", "--framed", "FRAMED.TQ", "A.TXT", "B.BIN", "E.DAT"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_TRUE(readFile("FRAMED.TQ") == readFile("PAK.TQ"));
}

TEST_F(TqCreate, FoldersAddTheirRegularFilesSortedAndJoinedWithBackslashes) {
  makeFiles({{"D/", ""}, {"D/b", "b"}, {"D/S/", ""}, {"D/S/x", "x"}, {"D/A", "a"}, {"Z", "z"}});
#ifndef _WIN32
  std::filesystem::create_symlink("A", "D/L");
#endif
  struct Case {
    std::vector<std::string> inputs;
    std::string names;  // as tq list prints them
  };
  const Case cases[] = {
      // Sorted by the stored bytes within a folder; the arguments keep their order.
      {{"Z", "D"}, "Z\nD\\A\nD\\S\\x\nD\\b\n"},
      {{"D/", "Z"}, "D\\A\nD\\S\\x\nD\\b\nZ\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    std::vector<std::string> arguments = {"create", "T.TQ"};
    arguments.insert(arguments.end(), c.inputs.begin(), c.inputs.end());
    const ProcessResult run = tq(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
#ifndef _WIN32
    EXPECT_EQ(run.err, "tq: note: skipping symbolic link D/L\n");
#endif
    EXPECT_EQ(tq({"list", "T.TQ"}).out, hostText(c.names));
  }
  // "." adds its files with no folder part.
  const ProcessResult run = runProgramIn("D/S", TQ_PATH, {"create", "../../DOT.TQ", "."}, "");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(tq({"list", "DOT.TQ"}).out, hostText("x\n"));
}

TEST_F(TqCreate, RefusesBeforeAnythingIsWritten) {
  makeFiles({{"A.TXT", "a"},
             {"a.txt", "second a"},
             {"A B", "blank"},
             {"LONGERTHAN.12", "long"},
             {"DIR/", ""},
             {"ZERO4", std::string(4, '\0')},
             {"OLD.TQ", kOldArchive},
             {"RO.TQ", "read-only"}});
  std::filesystem::permissions("RO.TQ", std::filesystem::perms::owner_read);
  struct Case {
    std::string label;
    std::vector<std::string> arguments;  // after "create"
    std::string err;
  };
  std::vector<Case> cases = {
      {"a missing file", {"OLD.TQ", "A.TXT", "GONE"}, "tq: cannot find GONE: No such file or directory\n"},
      {"a blank, which tqsplit refuses",
       {"OLD.TQ", "A B"},
       "tq: cannot store A B: it holds a blank, which tqsplit refuses\n"},
      {"more than 12 bytes",
       {"OLD.TQ", "LONGERTHAN.12"},
       "tq: cannot store LONGERTHAN.12: it is longer than 12 bytes (--short-names would shorten it)\n"},
      {"a name leading out", {"OLD.TQ", "DIR/../A.TXT"}, "tq: cannot store DIR/../A.TXT: it leads out of the folder\n"},
      {"the archive itself",
       {"OLD.TQ", "A.TXT", "OLD.TQ"},
       "tq: cannot store OLD.TQ: it is the archive being written\n"},
      {"a plain archive that would read as framed",
       {"OLD.TQ", "ZERO4"},
       "tq: cannot write a plain archive of these files: from member ZERO4 on, their bytes chain as frames and it "
       "would read as framed (use --framed)\n"},
      {"a read-only archive", {"RO.TQ", "A.TXT"}, "tq: will not replace RO.TQ: it is read-only\n"},
      {"a folder in the archive's place", {"DIR", "A.TXT"}, "tq: will not replace DIR: it is a folder\n"},
  };
#ifndef _WIN32
  // Windows names ignore case: there A.TXT and a.txt are one file.
  cases.push_back({"two names that differ in case alone",
                   {"OLD.TQ", "A.TXT", "a.txt"},
                   "tq: cannot store a.txt twice: names must differ in more than case\n"});
  // Every host must unpack it, and on Windows sub is the folder SUB.
  makeFiles({{"sub", "f"}, {"SUB/", ""}, {"SUB/X", "x"}});
  cases.push_back({"a file where another member needs a folder",
                   {"OLD.TQ", "sub", "SUB"},
                   "tq: cannot store sub: member SUB\\X needs it as a folder\n"});
  // Not yet there, the archive is known by its path, `\` read as `/`:
  // SUB\NEW.TQ, one file name here, spells the same path.
  makeFiles({{"SUB\\NEW.TQ", "n"}});
  cases.push_back({"the archive's path spelt with the other slash",
                   {"SUB/NEW.TQ", "SUB\\NEW.TQ"},
                   "tq: cannot store SUB\\NEW.TQ: it is the archive being written\n"});
  makeFiles({{"\xe6\x97\xa5", "kanji"}});
  cases.push_back({"not code page 437",
                   {"OLD.TQ", "\xe6\x97\xa5"},
                   "tq: cannot store \xe6\x97\xa5: not a name code page 437 can spell\n"});
#endif
  const Files before = folderContents(".");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> arguments = {"create"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProcessResult run = tq(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, hostText(c.err));
    EXPECT_TRUE(folderContents(".") == before);
  }
  std::filesystem::permissions("RO.TQ", std::filesystem::perms::owner_all);
#ifndef _WIN32
  // Looked at, never opened: opening would wait for a writer.
  ASSERT_EQ(mkfifo("PIPE", 0644), 0);
  const ProcessResult run = tq({"create", "OLD.TQ", "A.TXT", "PIPE"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tq: cannot store PIPE: not a regular file or a folder\n");
  EXPECT_EQ(readFile("OLD.TQ"), kOldArchive);
#endif
  // The framed layout takes what the plain one refused.
  EXPECT_EQ(tq({"create", "--framed", "OLD.TQ", "ZERO4"}).status, 0);
}

#ifndef _WIN32
TEST_F(TqCreate, AFailedWriteLeavesTheOldArchiveAndNoTemporaryFile) {
  makeFiles({{"BIG", patternBytes(3 * 1024 * 1024, 9)}, {"T.TQ", kOldArchive}});
  const ProcessResult run =
      runProgramUnder({.outputReaderGone = false, .fileSizeLimit = 1 << 20}, TQ_PATH, {"create", "T.TQ", "BIG"}, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tq: cannot write T.TQ: File too large\n");
  EXPECT_EQ(folderContents(".").size(), 2u);
  EXPECT_EQ(readFile("T.TQ"), kOldArchive);
}

// Past the files it may hold open, create opens a member again at its turn
// the way its walk reached it (a link below a folder only with
// --dereference, a named one always): the same archive as one made with
// every member held.
TEST_F(TqCreate, MembersPastTheOpenFileLimitAreOpenedAgainAsTheWalkReachedThem) {
  std::filesystem::create_directories("OUT");
  std::filesystem::create_directories("T/S/D");
  for (int k = 0; k < 120; ++k) {
    const std::string name = std::to_string(1000 + k);
    writeFile("T/S/D/" + name, "d" + name);
    writeFile("OUT/" + name, "o" + name);
  }
  writeFile("T/NAMED", "named");
  std::filesystem::create_directory_symlink(std::filesystem::absolute("OUT"), "T/S/L");
  std::filesystem::create_symlink("NAMED", "T/LINK");
  const Hostility fewFiles{.outputReaderGone = false, .fileSizeLimit = std::nullopt, .openFileLimit = 100};
  for (const bool dereference : {false, true}) {
    SCOPED_TRACE(dereference);
    std::vector<std::string> arguments = {"create", "--framed", "-C", "T"};
    if (dereference) {
      arguments.push_back("--dereference");
    }
    const std::vector<std::string> inputs = {"LINK", "S"};
    std::vector<std::string> held = arguments;
    held.push_back("HELD.TQ");
    held.insert(held.end(), inputs.begin(), inputs.end());
    std::vector<std::string> reopened = arguments;
    reopened.push_back("AGAIN.TQ");
    reopened.insert(reopened.end(), inputs.begin(), inputs.end());
    const ProcessResult first = tq(held);
    ASSERT_EQ(first.status, 0) << first.err;
    const ProcessResult again = runProgramUnder(fewFiles, TQ_PATH, reopened, "");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, first.err);
    EXPECT_TRUE(readFile("AGAIN.TQ") == readFile("HELD.TQ"));
    const std::string names = tq({"list", "AGAIN.TQ"}).out;
    EXPECT_EQ(std::count(names.begin(), names.end(), '\n'), dereference ? 241 : 121);
  }
}
#endif

}  // namespace
}  // namespace tq::test
