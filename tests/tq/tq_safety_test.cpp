// What tq writes and where, attacked and mistaken: a folder part swapped for
// a symbolic link while an extract runs, a target that is not an archive, a
// replaced file's mode, owner and other links, a closed standard output, and
// (for the DOS tools) a member the run itself made read-only.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/support/framed.h"
#include "support/host_rules.h"
#include "tests/support/process.h"
#include "support/scratch.h"

namespace tq::test {
namespace {

namespace fs = std::filesystem;

ProcessResult tq(const std::vector<std::string>& arguments) { return runProgram(TQ_PATH, arguments, ""); }

#ifdef __linux__

// Every temporary file's name ends so.
bool anyTemporary(const fs::path& folder) {
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    if (item.path().filename().string().ends_with(".tmp")) {
      return true;
    }
  }
  return false;
}

// 1900 members alternating between folders A and B, so that each member
// reaches its folder again from the target's.
Members raceMembers() {
  Members members;
  for (int k = 0; k < 1900; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "%c\\F%04d", k % 2 == 0 ? 'A' : 'B', k);
    members.push_back({name, std::to_string(k)});
  }
  return members;
}

enum class Swap { onceAMemberAppears, overAndOver };

class TqRace : public ScratchTest, public testing::WithParamInterface<Swap> {};

// OUT/A is exchanged with OUT/LINK, a link to ELSEWHERE, by renameat2: once
// when OUT/A/F0010 appears, or again and again for the whole run. tq may stop
// at a link it meets, but writes nothing outside OUT and leaves no temporary
// file, and every file it wrote holds its member's bytes.
TEST_P(TqRace, AFolderSwappedForALinkSendsNothingOutside) {
  const Members members = raceMembers();
  writeFile("T.TQ", plainArchive(members));
  const fs::path elsewhere = scratch / "ELSEWHERE";
  for (int attempt = 0; attempt < 20; ++attempt) {
    SCOPED_TRACE(attempt);
    fs::remove_all("OUT");
    fs::remove_all(elsewhere);
    fs::create_directories("OUT");
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, "OUT/LINK");
    std::atomic<bool> done{false};
    std::thread swapper([&] {
      while (!done && GetParam() == Swap::onceAMemberAppears && !exists("OUT/A/F0010")) {
        std::this_thread::yield();
      }
      do {
        (void)::renameat2(AT_FDCWD, "OUT/A", AT_FDCWD, "OUT/LINK", RENAME_EXCHANGE);
      } while (!done && GetParam() == Swap::overAndOver);
    });
    const ProcessResult run = tq({"extract", "-q", "-C", "OUT", "T.TQ"});
    done = true;
    swapper.join();
    EXPECT_TRUE(run.status == 0 ||
                (run.status == 1 && run.err.find(": folder A is a symbolic link\n") != std::string::npos))
        << run.status << " " << run.err;
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_FALSE(anyTemporary("OUT"));
    for (const auto& item : fs::recursive_directory_iterator("OUT")) {
      if (item.is_regular_file()) {
        const std::string name = item.path().filename().string();
        ASSERT_EQ(name.size(), 5u) << item.path();
        EXPECT_EQ(readFile(item.path()), std::to_string(std::stoi(name.substr(1)))) << item.path();
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Swaps, TqRace, testing::Values(Swap::onceAMemberAppears, Swap::overAndOver),
                         [](const testing::TestParamInfo<Swap>& swap) {
                           return swap.param == Swap::onceAMemberAppears ? "OnceAMemberAppears" : "OverAndOver";
                         });

#endif

class TqReplace : public ScratchTest {};

struct ReplaceCase {
  std::string label;
  std::vector<std::string> arguments;
  int status;
  std::string err;  // "" when TARGET is replaced
};

// Each rule for an existing target, every file of the folder compared after
// the run: the target replaced by the archive, or everything as it was.
TEST_F(TqReplace, OnlyAnEmptyFileOrAnArchiveIsReplacedWithoutForce) {
  const std::string archive = plainArchive({{"NEW.TXT", "new"}});
  const std::string damaged = framedArchive({{"A", "aaaa"}, {"B", "bbbb"}}).substr(0, 60);
  const std::vector<std::pair<std::string, std::string>> olds = {{"TEXT", "a letter, not an archive"},
                                                                 {"EMPTY", ""},
                                                                 {"TQ", plainArchive({{"OLD", "old"}})},
                                                                 {"DAMAGED", damaged}};
  std::vector<ReplaceCase> cases = {
      {"a text file",
       {"create", "TARGET", "NEW.TXT"},
       1,
       "tq: will not replace TARGET: it is not a TQ file (--force replaces it)\n"},
      {"an empty file", {"create", "TARGET", "NEW.TXT"}, 0, ""},
      {"a TQ file", {"create", "TARGET", "NEW.TXT"}, 0, ""},
      {"a damaged TQ file", {"create", "TARGET", "NEW.TXT"}, 0, ""},
      {"a text file, --force", {"create", "--force", "TARGET", "NEW.TXT"}, 0, ""},
      {"a zip name",
       {"create", "OUT.ZIP", "NEW.TXT"},
       2,
       "tq: will not write a TQ file named OUT.ZIP: its extension names another format (tq convert writes it from a "
       "TQ file)\n"},
  };
  const std::vector<std::string> kinds = {"TEXT", "EMPTY", "TQ", "DAMAGED", "TEXT", "TEXT"};
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const ReplaceCase& c = cases[k];
    SCOPED_TRACE(c.label);
    for (const auto& item : fs::directory_iterator(".")) {
      fs::remove_all(item.path());
    }
    std::string old;
    for (const auto& [kind, bytes] : olds) {
      old = kind == kinds[k] ? bytes : old;
    }
    makeFiles({{"NEW.TXT", "new"}, {"TARGET", old}});
    const Files before = folderContents(".");
    const ProcessResult run = tq(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, hostText(c.err));
    Files expected = before;
    if (c.err.empty()) {
      expected["TARGET"] = archive;
    }
    EXPECT_TRUE(folderContents(".") == expected);
  }
}

#ifndef _WIN32
TEST_F(TqReplace, ALinkIsNeverReplacedNorFollowed) {
  const std::string old = plainArchive({{"OLD", "old"}});
  makeFiles({{"NEW.TXT", "new"}, {"REAL.TQ", old}});
  fs::create_symlink("REAL.TQ", "LINK.TQ");
  const Files before = folderContents(".");
  std::vector<std::vector<std::string>> runs = {{"create", "LINK.TQ", "NEW.TXT"},
                                                {"create", "--force", "LINK.TQ", "NEW.TXT"}};
#ifdef TQ_CONVERT  // a tq built without libarchive has no convert at all
  runs.push_back({"convert", "--force", "REAL.TQ", "LINK.TQ"});
#endif
  for (const std::vector<std::string>& arguments : runs) {
    SCOPED_TRACE(arguments[1]);
    const ProcessResult run = tq(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tq: will not replace LINK.TQ: it is a symbolic link\n");
    EXPECT_TRUE(folderContents(".") == before);
  }
}
#endif

#ifdef TQ_CONVERT
// convert also replaces an archive of its target's own format, and nothing
// of another: a tar under a zip name is kept.
TEST_F(TqReplace, ConvertReplacesAnArchiveOfItsTargetsFormat) {
  writeFile("T.TQ", plainArchive({{"A.TXT", "a"}}));
  ASSERT_EQ(tq({"convert", "T.TQ", "OLD.zip"}).status, 0);
  ASSERT_EQ(tq({"convert", "T.TQ", "OLD.tar.gz"}).status, 0);
  ASSERT_EQ(tq({"convert", "T.TQ", "OLD.tar"}).status, 0);
  fs::copy_file("OLD.tar", "TAR.zip");
  writeFile("OTHER.TQ", plainArchive({{"B.TXT", "bb"}}));
  for (const std::string target : {"OLD.zip", "OLD.tar.gz", "OLD.tar"}) {
    SCOPED_TRACE(target);
    const std::string before = readFile(target);
    const ProcessResult run = tq({"convert", "OTHER.TQ", target});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(readFile(target), before);
  }
  const Files before = folderContents(".");
  const ProcessResult run = tq({"convert", "OTHER.TQ", "TAR.zip"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "tq: will not replace TAR.zip: it is neither a TQ file nor an archive of the format its extension "
            "names (--force replaces it)\n");
  EXPECT_TRUE(folderContents(".") == before);
}
#endif

// tq create F/X.TQ F a second time: the old archive, met in F, is skipped
// with a note; named directly it is refused.
TEST_F(TqReplace, TheArchiveMetInAFolderIsSkippedWithANote) {
  makeFiles({{"F/", ""}, {"F/A.TXT", "a"}});
  ASSERT_EQ(tq({"create", "F/X.TQ", "F"}).status, 0);
  const ProcessResult run = tq({"create", "F/X.TQ", "F"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, hostText("tq: note: skipping F/X.TQ: it is the archive being written\n"));
  EXPECT_EQ(readFile("F/X.TQ"), plainArchive({{"F\\A.TXT", "a"}}));
  EXPECT_EQ(tq({"create", "F/X.TQ", "F/X.TQ"}).err,
            hostText("tq: cannot store F/X.TQ: it is the archive being written\n"));
}

#ifndef _WIN32
// A replaced file keeps its mode and, as root, its owner and group; its
// other links keep the old data, and tq says so.
TEST_F(TqReplace, KeepsModeOwnerAndNotesOtherLinks) {
  const std::string old = plainArchive({{"OLD", "old"}});
  makeFiles({{"A.TXT", "a"}, {"A.TQ", old}, {"M/", ""}, {"M/A.TXT", "before"}});
  fs::permissions("A.TQ", fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions("M/A.TXT", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown("A.TQ", 65534, 65534), 0);
  }
  fs::create_hard_link("A.TQ", "B.TQ");
  fs::create_hard_link("A.TQ", "C.TQ");
  ProcessResult run = tq({"create", "A.TQ", "A.TXT"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "tq: note: A.TQ had 2 other links, which keep the old data\n");
  EXPECT_EQ(readFile("A.TQ"), plainArchive({{"A.TXT", "a"}}));
  EXPECT_EQ(readFile("B.TQ"), old);
  struct stat st {};
  ASSERT_EQ(::stat("A.TQ", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_nlink, 1u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  // A member replaced by extract keeps its mode too.
  writeFile("T.TQ", plainArchive({{"A.TXT", "after"}}));
  run = tq({"extract", "-C", "M", "T.TQ"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile("M/A.TXT"), "after");
  ASSERT_EQ(::stat("M/A.TXT", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// With standard output closed, a command whose output is its result fails
// before it reads or writes anything; the others run, and with standard
// error closed too, tq reports by its status alone.
TEST_F(TqReplace, AClosedStandardOutputFailsACommandWhoseOutputIsItsResult) {
  makeFiles({{"A.TXT", "a"}, {"T.TQ", plainArchive({{"M.TXT", "m"}})}});
  const Files before = folderContents(".");
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"list", "T.TQ"},
                                                    {"check", "T.TQ"},
                                                    {"extract", "-v", "T.TQ"},
                                                    {"create", "-v", "NEW.TQ", "A.TXT"},
                                                    {"convert", "-v", "T.TQ", "NEW.TQ"},
                                                    {"--help"}}) {
    SCOPED_TRACE(arguments[0]);
    const ProcessResult run = runProgramUnder({.outputClosed = true}, TQ_PATH, arguments, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tq: standard output is closed\n");
    EXPECT_TRUE(folderContents(".") == before);
  }
  // diff's trouble is 2: its 1 says the two differ.
  ProcessResult run = runProgramUnder({.outputClosed = true}, TQ_PATH, {"diff", "T.TQ", "T.TQ"}, "");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "tq: standard output is closed\n");
  run = runProgramUnder({.outputClosed = true}, TQ_PATH, {"extract", "T.TQ"}, "");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile("M.TXT"), "m");
  run = runProgramUnder({.outputClosed = true, .errorClosed = true}, TQ_PATH, {"create", "A.TXT", "M.TXT"}, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(readFile("A.TXT"), "a");
}

// An archive named - with standard input closed is refused as closed, not
// read as the empty file put in its place.
TEST_F(TqReplace, AClosedStandardInputIsNoArchive) {
  makeFiles({{"A.TXT", "a"}});
  const Files before = folderContents(".");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"list", "-"}, {"check", "-"}, {"extract", "-"}}) {
    SCOPED_TRACE(arguments[0]);
    const ProcessResult run = runProgramUnder({.inputClosed = true}, TQ_PATH, arguments, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tq: standard input is closed\n");
    EXPECT_TRUE(folderContents(".") == before);
  }
}

// As a user other than root, with a umask that leaves new files read-only,
// a member name stored twice: the second rewrites the file the run made,
// which ends with the umask's mode. Run as nobody when the tests run as root.
TEST_F(TqReplace, TheDosToolsRewriteTheirOwnReadOnlyFileForAnyUser) {
  Hostility asUser{.umask = 0222};
  if (::geteuid() == 0) {
    asUser.user = 65534;
    asUser.group = 65534;
    fs::permissions(scratch.path(), fs::perms::all);
  }
  const fs::path probe = scratch / "PROBE";
  const ProcessResult tried = runProgramUnder(asUser, "/bin/sh", {"-c", "touch " + probe.string()}, "");
  if (tried.status != 0) {
    GTEST_SKIP() << "cannot run as another user here";
  }
  fs::remove(probe);
  struct Tool {
    std::string label;
    std::string program;
    std::vector<std::string> arguments;
    std::string input;
    std::string archive;
  };
  const Members twice = {{"C", "first"}, {"C", "second"}};
  for (const Tool& tool : {Tool{"tqsplit", TQSPLIT_PATH, {}, "T.TQ LIST", plainArchive(twice)},
                           Tool{"tqpak", TQPAK_PATH, {"T.TQ"}, "", framedArchive(twice)}}) {
    SCOPED_TRACE(tool.label);
    fs::remove("C");
    fs::remove("LIST");
    writeFile("T.TQ", tool.archive);
    const ProcessResult run = runProgramUnder(asUser, tool.program, tool.arguments, tool.input);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(readFile("C"), "second");
    struct stat st {};
    ASSERT_EQ(::stat("C", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
  }
}
#endif

}  // namespace
}  // namespace tq::test
