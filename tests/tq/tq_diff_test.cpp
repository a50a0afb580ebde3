// tq diff: a TQ file against a folder and against another TQ file, through
// the built program, with diff's statuses; and the comparison of bytes it
// rests on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/host_rules.h"
#include "tests/support/process.h"
#include "support/scratch.h"
#include "tests/support/framed.h"
#include "tq/lib/comparing.h"

namespace tq::test {
namespace {

// Runs the built tq diff on small archives and compares status, output and messages; a last test
// calls the byte comparer directly. makeArchive rebuilds the folder S and packs it, and the tests
// then change S, or make a second archive, before they run diff. S is therefore shared state: a
// call of makeArchive throws away what was done to it. Status 0 means the same, 1 a difference and
// 2 trouble.
ProcessResult tq(const std::vector<std::string>& arguments) { return runProgram(TQ_PATH, arguments, ""); }

class TqDiff : public ScratchTest {};

// The names carry S/ because makeFiles works from the scratch folder; the members lose it, as
// create runs inside S.
const Files kFolder = {{"S/A.TXT", "hello"}, {"S/B.TXT", "world"}, {"S/D/C.TXT", "x"}};

// Leaves S holding exactly `files`, ready to be compared with the archive. The inputs are fixed,
// so `files` must have A.TXT, B.TXT and something under D. A failed ASSERT here returns from this
// helper alone, not from the test that called it.
void makeArchive(const std::string& name, bool framed, const Files& files) {
  std::filesystem::remove_all("S");
  makeFiles(files);
  std::vector<std::string> create = {"create", "../" + name, "A.TXT", "B.TXT", "D"};
  if (framed) {
    // Options follow the command word, so the insertion is at index 1.
    create.insert(create.begin() + 1, "--framed");
  }
  ASSERT_EQ(runProgramIn("S", TQ_PATH, create, "").status, 0);
}

// Each kind of difference from the folder, one a case.
TEST_F(TqDiff, AgainstAFolderEachKindOfDifference) {
  struct Case {
    const char* label;
    Files changed;                     // written over the folder
    // Removal comes before `changed` is written, so that a file can give way to a folder of the
    // same name, as S/B.TXT does for S/B.TXT/X.
    std::vector<std::string> removed;  // taken from it first
    std::vector<std::string> options;
    int status;
    std::string out;
  };
  // Byte positions in the output count from 1: "hello" and "help" share "hel", so the first
  // different byte is 4. Where one side is a start of the other, it is the byte behind the
  // shorter: "hello" against "hello!" gives 6. Members are printed with a backslash, files that no
  // member names with a slash.
  const Case cases[] = {
      {"the same", {}, {}, {}, 0, ""},
      {"the same, --all", {}, {}, {"--all"}, 0, ""},
      {"a file beside, without --all", {{"S/NEW.TXT", "new"}}, {}, {}, 0, ""},
      {"bytes differ", {{"S/B.TXT", "wOrld"}}, {}, {}, 1, "B.TXT: differs from byte 2 (5 bytes in X.TQ, 5 in S)\n"},
      {"a longer file", {{"S/A.TXT", "hello!"}}, {}, {}, 1, "A.TXT: differs from byte 6 (5 bytes in X.TQ, 6 in S)\n"},
      {"a shorter file", {{"S/A.TXT", ""}}, {}, {}, 1, "A.TXT: differs from byte 1 (5 bytes in X.TQ, 0 in S)\n"},
      {"missing", {}, {"S/D/C.TXT"}, {}, 1, "D\\C.TXT: missing from S\n"},
      {"a file where its folder was", {{"S/D", "x"}}, {"S/D"}, {}, 1, "D\\C.TXT: not a regular file in S\n"},
      {"a folder in its place",
       {{"S/B.TXT/X", ""}},
       {"S/B.TXT"},
       {"--all"},
       1,
       "B.TXT: not a regular file in S\nB.TXT/X: not in X.TQ\n"},
      {"files no member names, --all",
       {{"S/NEW.TXT", "new"}, {"S/D/E.TXT", ""}},
       {},
       {"--all"},
       1,
       "D/E.TXT: not in X.TQ\nNEW.TXT: not in X.TQ\n"},
      {"--json",
       {{"S/A.TXT", "help"}},
       {"S/B.TXT"},
       {"--json"},
       1,
       "[{\"name\":\"A.TXT\",\"difference\":\"differs\",\"size\":5,\"other_size\":4,\"first_different_byte\":4},"
       "{\"name\":\"B.TXT\",\"difference\":\"missing\"}]\n"},
      {"--json, the same", {}, {}, {"--json"}, 0, "[]\n"},
  };
  for (const bool framed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (framed ? ", framed" : ", plain"));
      // Made anew for each case, because the case before has changed S.
      makeArchive("X.TQ", framed, kFolder);
      for (const std::string& name : c.removed) {
        std::filesystem::remove_all(name);
      }
      makeFiles(c.changed);
      std::vector<std::string> arguments = {"diff"};
      arguments.insert(arguments.end(), c.options.begin(), c.options.end());
      arguments.insert(arguments.end(), {"X.TQ", "S"});
      const ProcessResult run = tq(arguments);
      EXPECT_EQ(run.status, c.status) << run.err;
      EXPECT_EQ(run.out, hostText(c.out));
      EXPECT_EQ(run.err, "");
    }
  }
}

#ifndef _WIN32
// A member's file is reached as extract writes it: no folder part through a
// link, and no name extract refuses, which is trouble.
TEST_F(TqDiff, ReachesFilesAsExtractWritesThem) {
  makeArchive("X.TQ", false, kFolder);
  makeFiles({{"ELSEWHERE/C.TXT", "x"}});
  // The link leads to a C.TXT with the member's very bytes, so a diff that followed it would call
  // the two the same.
  std::filesystem::remove_all("S/D");
  std::filesystem::create_symlink("../ELSEWHERE", "S/D");
  const ProcessResult linked = tq({"diff", "X.TQ", "S"});
  EXPECT_EQ(linked.status, 1) << linked.err;
  EXPECT_EQ(linked.out, "D\\C.TXT: not a regular file in S\n");

  // SECRET, beside S, holds what the member holds, so following the name would find no difference.
  // A.TXT is sound and the same, yet nothing may be printed on standard output.
  writeFile("U.TQ", plainArchive({{"..\\SECRET", "top"}, {"A.TXT", "hello"}}));
  writeFile("SECRET", "top");
  const ProcessResult unsafe = tq({"diff", "U.TQ", "S"});
  EXPECT_EQ(unsafe.status, 2);
  EXPECT_EQ(unsafe.out, "");
  EXPECT_EQ(unsafe.err, "tq: refusing member ..\\SECRET: it leads out of the folder\n");
}
#endif

TEST_F(TqDiff, AgainstAnotherArchive) {
  struct Case {
    const char* label;
    bool framed;  // the second archive's layout
    Files second;
    int status;
    std::string out;
    std::string err;
  };
  // A difference in layout alone is a note on standard error and leaves the status at 0; only
  // members and their bytes count.
  const Case cases[] = {
      {"the same", false, kFolder, 0, "", ""},
      {"the same members, another layout", true, kFolder, 0, "", "tq: note: X.TQ is plain, Y.TQ framed\n"},
      {"a member differs, one in each alone",
       false,
       {{"S/A.TXT", "hellO"}, {"S/B.TXT", "world"}, {"S/D/Q.TXT", "x"}},
       1,
       "A.TXT: differs from byte 5 (5 bytes in X.TQ, 5 in Y.TQ)\nD\\C.TXT: only in X.TQ\nD\\Q.TXT: only in Y.TQ\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The second call replaces S, which does no harm: X.TQ lies outside it and is already written.
    makeArchive("X.TQ", false, kFolder);
    makeArchive("Y.TQ", c.framed, c.second);
    const ProcessResult run = tq({"diff", "X.TQ", "Y.TQ"});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, hostText(c.out));
    EXPECT_EQ(run.err, hostText(c.err));
  }
}

// Trouble is status 2, whatever differs: a damaged archive, a side that is
// missing.
TEST_F(TqDiff, TroubleIsStatusTwo) {
  makeArchive("X.TQ", true, kFolder);
  // One byte less leaves the last member's frame shorter than the length it states.
  writeFile("CUT.TQ", readFile("X.TQ").substr(0, readFile("X.TQ").size() - 1));
  struct Case {
    std::vector<std::string> arguments;
    int status;
  };
  // Besides damage and a missing side, wrong usage counts as trouble: --all with two archives, and
  // a single operand.
  const Case cases[] = {
      {{"diff", "CUT.TQ", "S"}, 2},           {{"diff", "X.TQ", "CUT.TQ"}, 2}, {{"diff", "X.TQ", "NONE"}, 2},
      {{"diff", "--all", "X.TQ", "X.TQ"}, 2}, {{"diff", "X.TQ"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const ProcessResult run = tq(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
  }
}

// The first byte that differs, past a piece of the comparison too, and
// where one side is a start of the other.
TEST(CompareBytes, FindsTheFirstByteThatDiffers) {
  const std::string big = patternBytes(3 << 20, 1);
  // Makes a reader over a string. It holds the string by reference, so the string must outlive the
  // comparison.
  const auto reading = [](const std::string& bytes) {
    return [&bytes](std::uint64_t at, format::Bytes into) {
      // At or past the end it gives 0 bytes, which also keeps the unsigned subtraction from
      // wrapping round.
      const std::size_t n = at >= bytes.size() ? 0 : std::min<std::size_t>(into.size(), bytes.size() - at);
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, into.begin());
      return n;
    };
  };
  std::string late = big;
  late[(2 << 20) + 7] ^= 1;
  const std::string shorter = big.substr(0, 1 << 20);
  // `at` counts from 0, unlike the positions tq diff prints. With a 1 MiB start of the big string
  // it is 1 << 20, the length of the shorter side; for equal sides it is 0.
  struct Case {
    const std::string* one;
    const std::string* other;
    cli::Difference difference;
    std::uint64_t at;
  };
  const std::string empty;
  const Case cases[] = {
      {&big, &big, cli::Difference::same, 0},
      {&big, &late, cli::Difference::differs, (2 << 20) + 7},
      {&big, &shorter, cli::Difference::differs, 1 << 20},
      {&empty, &shorter, cli::Difference::differs, 0},
      {&empty, &empty, cli::Difference::same, 0},
  };
  // One comparer serves all the cases, so nothing left from one comparison may show in the next.
  cli::ByteComparer comparer;
  for (const Case& c : cases) {
    const cli::Compared compared = comparer.compare(reading(*c.one), c.one->size(), reading(*c.other), c.other->size());
    EXPECT_EQ(compared.difference, c.difference);
    EXPECT_EQ(compared.at, c.at);
  }
}

}  // namespace
}  // namespace tq::test
