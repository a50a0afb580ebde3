// What tar's users reach for, through the built program: member arguments
// that pick a name, a folder or a pattern, --exclude, --strip-components,
// --skip-old-files against -k, and create's -C, -T, ./ and --dereference;
// each case checks every file left in its folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/host_rules.h"
#include "tests/support/run_case.h"
#include "support/scratch.h"

namespace tq::test {
namespace {

Call tq(std::vector<std::string> arguments, std::string input = "") {
  return {TQ_PATH, std::move(arguments), std::move(input)};
}

class TqPaths : public ScratchTest {};

const std::string kArchive =
    plainArchive({{"README.TXT", "r"}, {"SUB\\A.TXT", "a"}, {"SUB\\DD\\B.DAT", "b"}, {"SUBWAY", "w"}});
const Files kSub = {{"SUB/", ""}, {"SUB/A.TXT", "a"}, {"SUB/DD/", ""}, {"SUB/DD/B.DAT", "b"}};

// The case's files: the archive X.TQ and more.
Files withArchive(Files files) {
  files["X.TQ"] = kArchive;
  return files;
}

TEST_F(TqPaths, ExtractPicksANameThenAFolderThenAPattern) {
  const Files x = withArchive({});
  const std::vector<RunCase> cases = {
      {"a name, ASCII case and slash kind ignored",
       x,
       tq({"extract", "X.TQ", "sub/a.txt"}),
       0,
       "",
       "",
       {{"SUB/", ""}, {"SUB/A.TXT", "a"}}},
      {"a folder", x, tq({"extract", "X.TQ", "SUB"}), 0, "", "", kSub},
      {"a folder ending in a slash of either kind", x, tq({"extract", "X.TQ", "SUB\\", "sub/"}), 0, "", "", kSub},
      {"a pattern below a folder, in the archive's order", x, tq({"extract", "-v", "X.TQ", "SUB/*"}), 0,
       "SUB\\A.TXT\nSUB\\DD\\B.DAT\n", "", kSub},
      {"a pattern whose * crosses folders",
       x,
       tq({"extract", "X.TQ", "*.txt"}),
       0,
       "",
       "",
       {{"README.TXT", "r"}, {"SUB/", ""}, {"SUB/A.TXT", "a"}}},
      {"./ as tar's users write it", x, tq({"extract", "X.TQ", "./README.TXT"}), 0, "", "", {{"README.TXT", "r"}}},
      {"each argument that picks nothing named, nothing written",
       x,
       tq({"extract", "X.TQ", "README.TXT", "NONE", "S?B"}),
       1,
       "",
       hostText("tq: X.TQ holds no member NONE\ntq: X.TQ holds no member S?B\n"),
       {}},
      {"--exclude a pattern",
       x,
       tq({"extract", "--exclude", "*.DAT", "X.TQ"}),
       0,
       "",
       "",
       {{"README.TXT", "r"}, {"SUB/", ""}, {"SUB/A.TXT", "a"}, {"SUBWAY", "w"}}},
      {"--exclude a folder at any depth, twice",
       x,
       tq({"extract", "--exclude", "dd", "--exclude", "README.TXT", "X.TQ"}),
       0,
       "",
       "",
       {{"SUB/", ""}, {"SUB/A.TXT", "a"}, {"SUBWAY", "w"}}},
      {"--exclude within what an argument picks",
       x,
       tq({"extract", "X.TQ", "SUB", "--exclude", "A.TXT"}),
       0,
       "",
       "",
       {{"SUB/", ""}, {"SUB/DD/", ""}, {"SUB/DD/B.DAT", "b"}}},
      {"--strip-components skips the names it leaves nothing of",
       x,
       tq({"extract", "--strip-components", "1", "X.TQ"}),
       0,
       "",
       hostText("tq: note: --strip-components 1 left out 2 members with fewer than 2 parts\n"),
       {{"A.TXT", "a"}, {"DD/", ""}, {"DD/B.DAT", "b"}}},
      {"--strip-components with an empty N", x, tq({"extract", "--strip-components", "", "X.TQ"}), 2, "",
       hostText("tq: --strip-components takes a number, not an empty value (see tq extract --help)\n")},
      {"arguments match the stored name, before --strip-components",
       x,
       tq({"extract", "--strip-components", "2", "X.TQ", "SUB/DD"}),
       0,
       "",
       "",
       {{"B.DAT", "b"}}},
  };
  for (const RunCase& c : cases) {
    runCase(c);
  }
}

TEST_F(TqPaths, SkipOldFilesSkipsWhatExistsWhereKRefusesTheRun) {
  const Files old = withArchive({{"README.TXT", "old"}, {"SUBWAY", "old"}});
  const std::vector<RunCase> cases = {
      {"--skip-old-files", old, tq({"extract", "-v", "--skip-old-files", "X.TQ"}), 0, "SUB\\A.TXT\nSUB\\DD\\B.DAT\n",
       hostText("tq: note: skipping README.TXT: it exists (--skip-old-files)\n"
                "tq: note: skipping SUBWAY: it exists (--skip-old-files)\n"),
       kSub},
      {"-k", old, tq({"extract", "-k", "X.TQ"}), 1, "", hostText("tq: will not replace README.TXT: it exists (-k)\n")},
      // The later member's name is taken when the earlier one's file is
      // made, on a host whose names ignore case.
      {"--skip-old-files and a later member of the same name",
       {{"X.TQ", plainArchive({{"A.TXT", "first"}, {"a.txt", "second"}})}},
       tq({"extract", "--skip-old-files", "X.TQ"}),
       0,
       "",
#ifdef _WIN32
       hostText("tq: note: skipping a.txt: it exists (--skip-old-files)\n"),
       {{"A.TXT", "first"}}},
#else
       "",
       {{"A.TXT", "first"}, {"a.txt", "second"}}},
#endif
  };
  for (const RunCase& c : cases) {
    runCase(c);
  }
}

TEST_F(TqPaths, ExtractNamesEveryUnsafeMemberBeforeTheFirstWrite) {
  const std::string unsafe = plainArchive({{"OK.TXT", "1"}, {"..\\UP", "2"}, {"/ABS", "3"}});
  const std::vector<RunCase> cases = {
      {"every one",
       {{"X.TQ", unsafe}},
       tq({"extract", "X.TQ"}),
       1,
       "",
       hostText("tq: refusing member ..\\UP: it leads out of the folder\n"
                "tq: refusing member /ABS: it is an absolute path\n")},
      {"judged as written, once --strip-components has shortened it",
       {{"X.TQ", plainArchive({{"..\\UP", "2"}})}},
       tq({"extract", "--strip-components", "1", "X.TQ"}),
       0,
       "",
       "",
       {{"UP", "2"}}},
  };
  for (const RunCase& c : cases) {
    runCase(c);
  }
}

TEST_F(TqPaths, ListPicksAsExtractDoes) {
  const Files x = withArchive({});
  const std::vector<RunCase> cases = {
      {"a pattern", x, tq({"list", "X.TQ", "SUB/*"}), 0, "SUB\\A.TXT\nSUB\\DD\\B.DAT\n", ""},
      {"--exclude", x, tq({"list", "--exclude", "SUB*", "X.TQ"}), 0, "README.TXT\n", ""},
      {"-v is -l, of the members picked", x, tq({"list", "-v", "X.TQ", "SUBWAY", "README.TXT"}), 0,
       "plain, 4 members, 91 bytes\n87 1 README.TXT\n90 1 SUBWAY\n", ""},
      {"what picks nothing", x, tq({"list", "X.TQ", "NONE"}), 1, "", hostText("tq: X.TQ holds no member NONE\n")},
  };
  for (const RunCase& c : cases) {
    runCase(c);
  }
}

TEST_F(TqPaths, CreateTakesPathsAsTarDoes) {
  const Files files = {{"D/", ""},       {"D/A.TXT", "a"},           {"D/S/", ""},   {"D/S/B.DAT", "b"},
                       {"D/X.BAK", "x"}, {"D/TOOLONGNAME.TXT", "l"}, {"R.TXT", "r"}, {"L.LST", "A.TXT\r\nS/B.DAT\n\n"}};
  const std::string fromD = plainArchive({{"A.TXT", "a"}, {"S\\B.DAT", "b"}});
  const std::vector<RunCase> cases = {
      {"./ dropped, --exclude spares a name that cannot be stored",
       files,
       tq({"create", "T.TQ", "./R.TXT", "./D", "--exclude", "*.BAK", "--exclude", "TOOLONG*"}),
       0,
       "",
       "",
       {{"T.TQ", plainArchive({{"R.TXT", "r"}, {"D\\A.TXT", "a"}, {"D\\S\\B.DAT", "b"}})}}},
      {"without --exclude it refuses the run", files, tq({"create", "T.TQ", "D/"}), 1, "",
       hostText("tq: cannot store D\\TOOLONGNAME.TXT: it is longer than 12 bytes (--short-names with --flatten would "
                "shorten it)\n")},
      {"-C: FILE found in DIR, the archive where tq started",
       files,
       tq({"create", "-C", "D", "T.TQ", "A.TXT", "S"}),
       0,
       "",
       "",
       {{"T.TQ", fromD}}},
      {"-C and .",
       files,
       tq({"create", "-C", "D", "T.TQ", ".", "--exclude", "X.BAK", "--exclude", "TOOLONG*"}),
       0,
       "",
       "",
       {{"T.TQ", fromD}}},
      {"-T where tq started, its names in -C's folder",
       files,
       tq({"create", "-C", "D", "-T", "L.LST", "T.TQ"}),
       0,
       "",
       "",
       {{"T.TQ", plainArchive({{"A.TXT", "a"}, {"S/B.DAT", "b"}})}}},
      {"-T - reads standard input",
       files,
       tq({"create", "--files-from", "-", "T.TQ", "R.TXT"}, "D/A.TXT\n"),
       0,
       "",
       "",
       {{"T.TQ", plainArchive({{"R.TXT", "r"}, {"D/A.TXT", "a"}})}}},
      {"a -T line holding a NUL, which no directory can store",
       {{"A", "a"}, {"N.LST", std::string("A\0B\n", 4)}},
       tq({"create", "-T", "N.LST", "T.TQ"}),
       1,
       "",
       hostText("tq: cannot store A\\x00B: it holds a control character\n")},
      {"-C a folder that is not there", files, tq({"create", "-C", "NONE", "T.TQ", "A.TXT"}), 1, "",
       hostText("tq: cannot open folder NONE: No such file or directory\n")},
      {"no files", files, tq({"create", "T.TQ"}), 2, "",
       hostText("tq: no files to store: name them, or a file that lists them with -T\n")},
  };
  for (const RunCase& c : cases) {
    runCase(c);
  }
}

#ifndef _WIN32
TEST_F(TqPaths, DereferenceFollowsSymbolicLinks) {
  const Files files = {{"D/", ""},          {"D/A.TXT", "a"},      {"D/L", "-> ../R.TXT"}, {"D/S/", ""},
                       {"D/S/UP", "-> .."}, {"D/GONE", "-> NONE"}, {"R.TXT", "r"}};
  const std::vector<RunCase> cases = {
      {"links skipped",
       files,
       tq({"create", "T.TQ", "D"}),
       0,
       "",
       "tq: note: skipping symbolic link D/GONE\ntq: note: skipping symbolic link D/L\n"
       "tq: note: skipping symbolic link D/S/UP\n",
       {{"T.TQ", plainArchive({{"D\\A.TXT", "a"}})}}},
      {"--dereference",
       files,
       tq({"create", "--dereference", "T.TQ", "D"}),
       0,
       "",
       "tq: note: skipping symbolic link D/GONE: it leads nowhere\n"
       "tq: note: skipping D/S/UP: it leads back to a folder above it\n",
       {{"T.TQ", plainArchive({{"D\\A.TXT", "a"}, {"D\\L", "r"}})}}},
  };
  for (const RunCase& c : cases) {
    runCase(c);
  }
}

TEST_F(TqPaths, CreateSaysEachNameAsItsMemberIsWritten) {
  // The limit stops the write in the second member: the first is said.
  const Files files = {{"A.TXT", "a"}, {"B.BIN", patternBytes(5000)}};
  Hostility limited;
  limited.fileSizeLimit = 2000;
  runCase({"create", files, tq({"create", "-v", "T.TQ", "A.TXT", "B.BIN"}), 1, "A.TXT\n",
           "tq: cannot write T.TQ: File too large\n"},
          limited);
}
#endif

#ifdef TQ_CONVERT
TEST_F(TqPaths, ConvertPicksAndStripsAsExtractDoes) {
  const Files x = withArchive({{"R.TQ", plainArchive({{"/ETC", "e"}, {"././A", "a"}})}});
  const std::vector<RunCase> cases = {
      {"a folder, stripped",
       x,
       tq({"convert", "-v", "--strip-components", "1", "X.TQ", "Y.TQ", "SUB"}),
       0,
       "A.TXT\nDD\\B.DAT\n",
       "",
       {{"Y.TQ", plainArchive({{"A.TXT", "a"}, {"DD\\B.DAT", "b"}})}}},
      {"--exclude",
       x,
       tq({"convert", "--exclude", "SUB*", "X.TQ", "Y.TQ"}),
       0,
       "",
       "",
       {{"Y.TQ", plainArchive({{"README.TXT", "r"}})}}},
      {"what picks nothing", x, tq({"convert", "X.TQ", "Y.TQ", "NONE"}), 1, "",
       hostText("tq: X.TQ holds no member NONE\n")},
      {"leading / and ./ dropped",
       x,
       tq({"convert", "R.TQ", "Y.TQ"}),
       0,
       "",
       hostText("tq: note: removing the leading .\\ or ./ from 1 member name\n"
                "tq: note: removing the leading / from member names\n"),
       {{"Y.TQ", plainArchive({{"ETC", "e"}, {"A", "a"}})}}},
  };
  for (const RunCase& c : cases) {
    runCase(c);
  }
}
#endif

}  // namespace
}  // namespace tq::test
