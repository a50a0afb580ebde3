// tq extract through the built program: where members land, which ones are
// picked, and every refusal made before the first write, with a check of
// every file left on disk afterwards.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/framed.h"
#include "support/host_rules.h"
#include "tests/support/process.h"
#include "support/scratch.h"
#include "tests/support/sparse.h"

namespace tq::test {
namespace {

ProcessResult tq(const std::vector<std::string>& arguments) { return runProgram(TQ_PATH, arguments, ""); }

// Every file below the working folder but T.TQ.
Files tree() {
  Files files = folderContents(".");
  files.erase("T.TQ");
  return files;
}

// 0x80 decodes to U+00C7, C with cedilla.
const Members kMembers = {
    {"README.TXT", "read me"}, {"SUB\\A.DAT", "in sub"}, {"sub/b.dat", "also in sub"}, {"\x80.TXT", "c"}};

class TqExtract : public ScratchTest {};

TEST_F(TqExtract, UnpacksEitherLayoutIntoFoldersOfTheNames) {
  for (const std::string& archive : {plainArchive(kMembers), framedArchive(kMembers)}) {
    std::filesystem::remove_all("OUT");
    writeFile("T.TQ", archive);
    const ProcessResult run = tq({"extract", "-v", "-C", "OUT/DEEP", "T.TQ"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, hostText("README.TXT\nSUB\\A.DAT\nsub/b.dat\n\xc3\x87.TXT\n"));
    EXPECT_EQ(run.err, "");
    Files expected = {{"OUT/", ""},
                      {"OUT/DEEP/", ""},
                      {"OUT/DEEP/README.TXT", "read me"},
                      {"OUT/DEEP/SUB/", ""},
                      {"OUT/DEEP/SUB/A.DAT", "in sub"},
                      {"OUT/DEEP/sub/", ""},
                      {"OUT/DEEP/sub/b.dat", "also in sub"},
                      {"OUT/DEEP/\xc3\x87.TXT", "c"}};
#ifdef _WIN32
    // One folder: Windows names ignore case.
    expected.erase("OUT/DEEP/sub/");
    expected.erase("OUT/DEEP/sub/b.dat");
    expected["OUT/DEEP/SUB/b.dat"] = "also in sub";
#endif
    EXPECT_EQ(tree(), expected);
  }
}

TEST_F(TqExtract, MemberArgumentsPickByNameIgnoringCaseAndSlash) {
  // 0x80 decodes to U+00C7, C with cedilla.
  writeFile("T.TQ", plainArchive({{"A.TXT", "a"}, {"SUB\\B.TXT", "b"}, {"\x80.TXT", "c"}, {"a.txt", "second a"}}));
  struct Case {
    std::string label;
    std::vector<std::string> members;
    Files files;
  };
  std::vector<Case> cases = {
      {"case ignored, every match picked", {"a.TXT"}, {{"A.TXT", "a"}, {"a.txt", "second a"}}},
      {"the other slash", {"sub/b.txt"}, {{"SUB/", ""}, {"SUB/B.TXT", "b"}}},
  };
#ifndef _WIN32
  // The test passes arguments to a Windows program through its own code
  // page, which is not UTF-8; a lone 0x80 byte is no text at all.
  cases.push_back({"the decoded name", {"\xc3\x87.txt"}, {{"\xc3\x87.TXT", "c"}}});
  cases.push_back({"the stored bytes", {"\x80.TXT"}, {{"\xc3\x87.TXT", "c"}}});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all("O");
    std::vector<std::string> arguments = {"extract", "-C", "O", "T.TQ"};
    arguments.insert(arguments.end(), c.members.begin(), c.members.end());
    const ProcessResult run = tq(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    Files expected = {{"O/", ""}};
    for (const auto& [name, bytes] : c.files) {
      expected["O/" + name] = bytes;
    }
#ifdef _WIN32
    // One file, as Windows names ignore case: the later member wins.
    if (c.label.find("case ignored") != std::string::npos) {
      expected = {{"O/", ""}, {"O/A.TXT", "second a"}};
    }
#endif
    EXPECT_EQ(tree(), expected);
  }
}

struct RefusalCase {
  std::string label;
  std::string archive;
  std::vector<std::string> arguments;  // after "extract"
  std::string err;
};

TEST_F(TqExtract, RefusesBeforeTheFirstWrite) {
  const std::string good = plainArchive({{"A.TXT", "new a"}, {"B.TXT", "new b"}});
  std::vector<RefusalCase> cases = {
      {"a member that is not there", good, {"T.TQ", "A.TXT", "C.TXT"}, "tq: T.TQ holds no member C.TXT\n"},
      {"an existing file with -k", good, {"-k", "T.TQ"}, "tq: will not replace B.TXT: it exists (-k)\n"},
      {"a name leading out",
       plainArchive({{"A.TXT", "1"}, {"..\\UP", "2"}}),
       {"T.TQ"},
       "tq: refusing member ..\\UP: it leads out of the folder\n"},
      {"an absolute name",
       plainArchive({{"A.TXT", "1"}, {"/UP", "2"}}),
       {"T.TQ"},
       "tq: refusing member /UP: it is an absolute path\n"},
      {"a control byte",
       plainArchive({{"A.TXT", "1"}, {"X\x1b[2J", "2"}}),
       {"T.TQ"},
       "tq: refusing member X\\x1b[2J: it holds a control character\n"},
      // Found once the first file stood written: the rename of B\ failed.
      {"a name that ends as a folder",
       plainArchive({{"A.TXT", "1"}, {"B\\", "2"}}),
       {"T.TQ"},
       "tq: refusing member B\\: it names a folder, not a file\n"},
      // A\. once wrote OK.TXT, made folder A and failed at the rename.
      {"a . part",
       plainArchive({{"OK.TXT", "1"}, {"A\\.", "2"}}),
       {"T.TQ"},
       "tq: refusing member A\\.: it has an empty or . part (a rule of tq's that tqsplit and tqpak do not apply)\n"},
      {"dot parts",
       plainArchive({{"OK.TXT", "1"}, {"B\\.\\.", "2"}}),
       {"T.TQ"},
       "tq: refusing member B\\.\\.: it has an empty or . part (a rule of tq's that tqsplit and tqpak do not apply)\n"},
      {"an empty part",
       plainArchive({{"OK.TXT", "1"}, {"A\\\\B", "2"}}),
       {"T.TQ"},
       "tq: refusing member A\\\\B: it has an empty or . part (a rule of tq's that tqsplit and tqpak do not apply)\n"},
      {"a file where another member needs a folder",
       plainArchive({{"SUB\\X", "1"}, {"SUB", "2"}}),
       {"T.TQ"},
       "tq: refusing member SUB: member SUB\\X needs it as a folder\n"},
      {"the archive itself",
       plainArchive({{"A.TXT", "1"}, {"t.tq", "2"}, {"T.TQ", "3"}}),
       {"T.TQ"},
#ifdef _WIN32
       // Windows names ignore case.
       "tq: refusing member t.tq: it is the archive being read\n"},
#else
       "tq: refusing member T.TQ: it is the archive being read\n"},
#endif
      {"a cut archive",
       framedArchive({{"A.TXT", "1"}, {"B.TXT", "22"}}).substr(0, 60),
       {"T.TQ"},
       "tq: T.TQ is damaged: the framed archive is cut short: the file ends at byte 60, inside the length of the "
       "frame of member B.TXT at offset 58\n"},
      {"a file that is not TQ",
       "just text, no archive",
       {"T.TQ"},
       "tq: T.TQ is not a TQ file nor an archive tq reads\n"},
  };
#ifdef _WIN32
  cases.push_back({"a device name",
                   plainArchive({{"A.TXT", "1"}, {"NUL.TXT", "2"}}),
                   {"T.TQ"},
                   "tq: refusing member NUL.TXT: it names a device\n"});
#endif
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all("O");
    std::filesystem::create_directory("O");
    writeFile("O/B.TXT", "old b");
    writeFile("O/T.TQ", c.archive);
    const Files before = {{"O/", ""}, {"O/B.TXT", "old b"}, {"O/T.TQ", c.archive}};
    const ProcessResult run = runProgramIn(
        "O", TQ_PATH,
        [&] {
          std::vector<std::string> arguments = {"extract"};
          arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
          return arguments;
        }(),
        "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, hostText(c.err));
    EXPECT_EQ(tree(), before);
  }
}

TEST_F(TqExtract, ExistingTargetsAreReplacedUnlessReadOnly) {
  writeFile("T.TQ", plainArchive({{"A.TXT", "new a"}, {"R.TXT", "new r"}}));
  writeFile("A.TXT", "old a");
  writeFile("R.TXT", "old r");
  std::filesystem::permissions("R.TXT", std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  ProcessResult run = tq({"extract", "T.TQ"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, hostText("tq: will not replace R.TXT: it is read-only\n"));
  EXPECT_EQ(readFile("A.TXT"), "old a");
  EXPECT_EQ(readFile("R.TXT"), "old r");
  run = tq({"extract", "T.TQ", "A.TXT"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile("A.TXT"), "new a");
  std::filesystem::permissions("R.TXT", std::filesystem::perms::owner_all);
}

#ifndef _WIN32
TEST_F(TqExtract, ALinkIsReplacedNeverFollowedAndNeverAFolderPart) {
  writeFile("SECRET", "keep");
  std::filesystem::create_symlink("SECRET", "A.TXT");
  std::filesystem::create_directory("REAL");
  std::filesystem::create_directory_symlink("REAL", "SUB");
  writeFile("T.TQ", plainArchive({{"A.TXT", "new a"}}));
  ProcessResult run = tq({"extract", "T.TQ"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile("SECRET"), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink("A.TXT"));
  EXPECT_EQ(readFile("A.TXT"), "new a");

  writeFile("T.TQ", plainArchive({{"B.TXT", "b"}, {"SUB\\X", "x"}}));
  run = tq({"extract", "T.TQ"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tq: cannot create folder SUB: a file or a link is in the way\n");
  EXPECT_FALSE(exists("B.TXT"));
  EXPECT_TRUE(std::filesystem::is_empty("REAL"));
}

// A new member goes through an unnamed file; where the file system has
// none (a preloaded library refuses them), through a temporary name, as a
// member that replaces a file always does.
struct NewFileRoute {
  std::string label;
  std::optional<std::string> preload;
};

std::vector<NewFileRoute> newFileRoutes() {
  std::vector<NewFileRoute> routes = {{"unnamed", std::nullopt}};
#ifdef TQ_NO_UNNAMED_FILES
  routes.push_back({"named", TQ_NO_UNNAMED_FILES});
#endif
  return routes;
}

TEST_F(TqExtract, AFailedWriteLeavesNoHalfMemberAndNoTemporaryFile) {
  const std::string big = patternBytes(3 * 1024 * 1024, 9);
  for (const NewFileRoute& route : newFileRoutes()) {
    for (const bool replacing : {false, true}) {
      SCOPED_TRACE(route.label + (replacing ? ", replacing" : ", new"));
      for (const auto& item : std::filesystem::directory_iterator(".")) {
        std::filesystem::remove_all(item.path());
      }
      writeFile("T.TQ", plainArchive({{"SMALL", "small"}, {"BIG", big}, {"LATE", "late"}}));
      Files left = {{"SMALL", "small"}};
      if (replacing) {
        writeFile("BIG", "the old big");
        left["BIG"] = "the old big";
      }
      const ProcessResult run =
          runProgramUnder({.fileSizeLimit = 1 << 20, .preload = route.preload}, TQ_PATH, {"extract", "T.TQ"}, "");
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "tq: cannot write BIG: File too large\n");
      EXPECT_EQ(tree(), left);
    }
  }
}

TEST_F(TqExtract, ANewMemberHasTheModeTheUmaskGives) {
  writeFile("T.TQ", plainArchive({{"A.TXT", "a"}, {"SUB\\B.TXT", "b"}}));
  for (const NewFileRoute& route : newFileRoutes()) {
    SCOPED_TRACE(route.label);
    std::filesystem::remove_all("OUT");
    const ProcessResult run =
        runProgramUnder({.umask = 027, .preload = route.preload}, TQ_PATH, {"extract", "-C", "OUT", "T.TQ"}, "");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile("OUT/SUB/B.TXT"), "b");
    for (const char* name : {"OUT/A.TXT", "OUT/SUB/B.TXT"}) {
      EXPECT_EQ(std::filesystem::status(name).permissions(), std::filesystem::perms::owner_read |
                                                                 std::filesystem::perms::owner_write |
                                                                 std::filesystem::perms::group_read)
          << name;
    }
  }
}
// A sparse file keeps its holes into the archive and out of it again, each
// hole passed over, not written, whichever layout holds it.
TEST_F(TqExtract, ASparseMemberKeepsItsHolesBothWays) {
  constexpr std::uint64_t kSize = 48ull << 20;
  const std::vector<Extent> extents = {
      {0, "head"}, {(20ull << 20) + 12345, patternBytes(70000, 3)}, {kSize - 5000, patternBytes(3000, 4)}};
  ASSERT_TRUE(writeSparse("HOLES.BIN", kSize, extents));
  if (!holesReported("HOLES.BIN")) {
    GTEST_SKIP() << "the file system reports no holes";
  }
  for (const bool framed : {false, true}) {
    SCOPED_TRACE(framed ? "framed" : "plain");
    std::filesystem::remove_all("OUT");
    std::vector<std::string> create = {"create", "-q", "S.TQ", "HOLES.BIN"};
    if (framed) {
      create.insert(create.begin() + 1, "--framed");
    }
    ProcessResult run = tq(create);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_LT(diskBytes("S.TQ"), 1u << 20);
    run = tq({"extract", "-q", "-C", "OUT", "S.TQ"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_LT(diskBytes("OUT/HOLES.BIN"), 1u << 20);
    EXPECT_TRUE(readFile("OUT/HOLES.BIN") == sparseImage(kSize, extents));
    std::filesystem::remove("S.TQ");
  }
}

// Linking an unnamed file in by its handle alone asked, before Linux 6.10,
// for a privilege a user lacks; the link then goes through the handle's
// entry in /proc. Either way a user's extract must put every member in.
TEST_F(TqExtract, AUserWithoutPrivilegesLinksNewMembersIn) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to run as another user";
  }
  std::filesystem::permissions(scratch.path(), std::filesystem::perms::all);
  writeFile("T.TQ", plainArchive({{"A.TXT", "a"}, {"SUB\\B.TXT", "b"}}));
  const ProcessResult run =
      runProgramUnder({.user = 65534, .group = 65534}, TQ_PATH, {"extract", "-C", "OUT", "T.TQ"}, "");
  if (run.status != 0 && run.err.find("Permission denied") != std::string::npos && !exists("OUT")) {
    GTEST_SKIP() << "cannot run as another user here: " << run.err;
  }
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(tree(), (Files{{"OUT/", ""}, {"OUT/A.TXT", "a"}, {"OUT/SUB/", ""}, {"OUT/SUB/B.TXT", "b"}}));
}
#endif

}  // namespace
}  // namespace tq::test
