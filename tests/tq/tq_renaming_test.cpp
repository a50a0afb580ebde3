// The names create and convert give members to fit a TQ file: the rules of
// -s, --flatten and --short-names as pure functions, then create and
// convert over a real tree through the built program.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "format/code_page.h"
#include "support/host_rules.h"
#include "tests/support/process.h"
#include "support/scratch.h"
#include "tq/lib/renaming.h"

namespace tq::test {
namespace {

using cli::parseSubstitution;
using cli::Renaming;
using cli::SubstitutionFault;

const cli::Encoder kCodePage437 = [](std::string_view text) { return format::encodeCodePage437(text); };

Renaming rules(const std::vector<std::string>& texts) {
  Renaming renaming;
  for (const std::string& text : texts) {
    const cli::ParsedSubstitution parsed = parseSubstitution(text);
    EXPECT_EQ(parsed.fault, SubstitutionFault::none) << text;
    renaming.substitutions.push_back(parsed.rule);
  }
  return renaming;
}

TEST(TqRenamingRules, SubstitutionsAreBasicExpressionsAndTheFirstThatMatchesApplies) {
  struct Case {
    std::vector<std::string> rules;
    std::string name;
    std::string expected;  // "" for no rule matching
  };
  const Case cases[] = {
      {{"/a/b/"}, "banana", "bbnana"},
      {{"/a/b/g"}, "banana", "bbnbnb"},
      {{"/an/[~]/g"}, "banana", "b[an][an]a"},  // ~ is the match
      {{"/\\(b\\)\\(a\\)/\\2\\1/"}, "banana", "abnana"},
      {{"/n/\\~\\\\/"}, "banana", "ba~\\ana"},  // \~ and \\ are themselves
      {{"/n/\\x/"}, "banana", "ba\\xana"},      // any other backslash stays
      {{"/x*/-/g"}, "abc", "-a-b-c-"},          // an empty match takes the next character along
      {{"/^/pre-/g"}, "banana", "pre-banana"},  // ^ only at the start, g or not
      {{"/a$/A/"}, "banana", "bananA"},
      {{"/\\./_/g"}, "a.b.c", "a_b_c"},
      {{"/a+/X/"}, "a+a", "Xa"},  // + is plain in a basic expression
      {{"/a\\{2\\}/X/"}, "baaa", "bXa"},
      {{",[[:upper:]][^/]*/,~-,"}, "doc/Sub/x", "doc/Sub/-x"},
      {{",a\\/b,x,"}, "a/b", "x"},                          // \/ stands for /, as most tools read it
      {{"/\\(a*\\)\\(ab\\)*b/[\\1]/"}, "aabab", "[aa]ab"},  // leftmost, then longest, as POSIX has it
      {{"/x/y/", "/a/b/", "/n/m/"}, "banana", "bbnana"},    // the first that matches, alone
      {{"/x/y/", "/z/y/"}, "banana", ""},
      {{"/.*//"}, "banana", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rules.front() + " on " + c.name);
    const auto got = cli::substitute(rules(c.rules).substitutions, c.name);
    if (c.rules.front() == "/.*//") {
      ASSERT_TRUE(got);
      EXPECT_EQ(got->name, "");
      continue;
    }
    EXPECT_EQ(got ? got->name : "", c.expected);
  }
}

TEST(TqRenamingRules, ASubstitutionThatIsNoRuleIsRefusedWithItsFault) {
  const std::pair<std::string, SubstitutionFault> cases[] = {
      {"", SubstitutionFault::form},
      {"/a/b", SubstitutionFault::form},
      {"a", SubstitutionFault::form},
      {"/a\\/b/x/", SubstitutionFault::flag},  // the delimiter is never escaped, as in bsdtar
      {"/a/b/gx", SubstitutionFault::flag},
      {"/\\(a/b/", SubstitutionFault::expression},
      {"/a/\\1/", SubstitutionFault::group},
      {"/\\(a\\)/\\2/", SubstitutionFault::group},
      {"/\\(a\\)/\\1/gp", SubstitutionFault::none},
  };
  for (const auto& [text, fault] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseSubstitution(text).fault, fault);
  }
  EXPECT_EQ(cli::substitutionFaultSentence(SubstitutionFault::group, "/a/\\1/"),
            "-s /a/\\1/: NEW names a group \\N that OLD does not have");
}

std::vector<std::string> renamed(const std::vector<std::string>& names, const Renaming& renaming) {
  const cli::RenameOutcome outcome = cli::renameAll(names, renaming, kCodePage437);
  EXPECT_TRUE(outcome.clashes.empty());
  std::vector<std::string> out;
  for (const cli::RenamedName& name : outcome.names) {
    out.push_back(name.dropped ? "(dropped)" : name.name);
  }
  return out;
}

TEST(TqRenamingRules, ShortNamesAreMadeAsDosMadeThem) {
  Renaming shortNames;
  shortNames.shortNames = true;
  std::vector<std::string> longNames;
  std::vector<std::string> tenShort;
  for (int n = 1; n <= 10; ++n) {
    longNames.push_back("longname" + std::to_string(n) + ".txt");
    tenShort.push_back(n < 10 ? "LONGNA~" + std::to_string(n) + ".TXT" : "LONGN~10.TXT");
  }
  struct Case {
    std::string label;
    std::vector<std::string> names;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a name that fits is kept, case and all", {"readme.txt", "D\\A.TXT"}, {"readme.txt", "D\\A.TXT"}},
      {"six characters, a tail, three of the extension", {"longfilename.html"}, {"LONGFI~1.HTM"}},
      {"fits in 12 bytes but is not 8.3", {"abcdefghi", "a.b.c"}, {"ABCDEF~1", "AB~1.C"}},
      {"two that would clash", {"longfilename.txt", "longfileother.txt"}, {"LONGFI~1.TXT", "LONGFI~2.TXT"}},
      {"a tail a kept name holds is passed over, whichever comes first",
       {"longfilename.txt", "LONGFI~1.TXT", "longfileother.txt"},
       {"LONGFI~2.TXT", "LONGFI~1.TXT", "LONGFI~3.TXT"}},
      {"the tenth takes a character of the name", longNames, tenShort},
      {"blanks and dots dropped, refused characters _, past ASCII _",
       {"a b.c", "x+y=z[1].htm", ".bashrc", "\xe6\x97\xa5\xe6\x9c\xac.TXT", "archive.tar.gz"},
       {"AB~1.C", "X_Y_Z_~1.HTM", "BASHRC~1", "__~1.TXT", "ARCHIV~1.GZ"}},
      {"a folder gets one short name for all below it, a part that is 8.3 stays",
       {"documentation/a.txt", "documentation\\b.txt", "documents/c.txt", "documents/sub/longfilename.txt"},
       {"DOCUME~1\\a.txt", "DOCUME~1\\b.txt", "DOCUME~2\\c.txt", "DOCUME~2\\sub\\LONGFI~1.TXT"}},
      {"the same name in two folders gets its tail in each",
       {"a/longfilename.txt", "b/longfilename.txt"},
       {"a\\LONGFI~1.TXT", "b\\LONGFI~1.TXT"}},
      {"parts the checks refuse stay as they are", {"../longfilename.txt"}, {"..\\LONGFI~1.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(renamed(c.names, shortNames), c.expected);
    EXPECT_EQ(renamed(c.names, shortNames), renamed(c.names, shortNames));
  }
}

TEST(TqRenamingRules, FlattenDropsFoldersAndNamesItMakesOneAreRefused) {
  Renaming flatten;
  flatten.flatten = true;
  EXPECT_EQ(renamed({"d/a.txt", "d\\e\\b.txt", "c.txt"}, flatten),
            (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  Renaming both = flatten;
  both.shortNames = true;
  EXPECT_EQ(renamed({"doc/bash/longfilename.txt"}, both), std::vector<std::string>{"LONGFI~1.TXT"});
  // -s goes first, sees `/` for either separator, and leaves a name of
  // nothing out; its separators become `\`.
  Renaming substituted = rules({",^doc/,,", ",x,d/x,", "/drop//"});
  EXPECT_EQ(renamed({"doc\\a.txt", "x", "drop", "keep"}, substituted),
            (std::vector<std::string>{"a.txt", "d\\x", "(dropped)", "keep"}));

  const std::vector<std::string> clashing = {"d1/x.txt", "a.txt", "d2/X.TXT", "d3/x.txt"};
  const cli::RenameOutcome outcome = cli::renameAll(clashing, flatten, kCodePage437);
  ASSERT_EQ(outcome.clashes.size(), 2u);
  EXPECT_EQ(outcome.clashes[0].first, 0u);
  EXPECT_EQ(outcome.clashes[0].second, 2u);
  EXPECT_EQ(cli::clashSentence(outcome.clashes[1], clashing, outcome),
            "cannot store d1/x.txt and d3/x.txt both as x.txt");
}

TEST(TqRenamingRules, ANameStillTooLongSaysWhatWouldShortenIt) {
  Renaming none;
  Renaming shortNames;
  shortNames.shortNames = true;
  const struct {
    std::string name;
    const Renaming& given;
    std::string hint;
  } cases[] = {
      {"longfilename.txt", none, " (--short-names would shorten it)"},
      {"doc\\bash\\README", none, " (--flatten would shorten it)"},
      {"d/e/f/g/h/i/j", none, " (--flatten would shorten it)"},
      {"averylongfolder\\x", none, " (--short-names or --flatten would shorten it)"},
      {"doc\\bash\\longfilename.txt", none, " (--short-names with --flatten would shorten it)"},
      {"doc\\bash\\longfilename.txt", shortNames, " (--flatten would shorten it)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cli::tooLongHint(c.name, c.given, kCodePage437), c.hint);
  }
}

// The names of a plain TQ file's directory, the terminator left out.
std::vector<std::string> storedNames(const std::string& archive) {
  std::vector<std::string> names;
  const std::size_t directory =
      std::size_t{static_cast<unsigned char>(archive[0])} | std::size_t{static_cast<unsigned char>(archive[1])} << 8;
  for (std::size_t at = 2; at + 2 * 17 <= 2 + directory; at += 17) {
    names.push_back(archive.substr(at + 4, archive.find('\0', at + 4) - (at + 4)));
  }
  return names;
}

// Every name at most 12 bytes, no two alike once case is folded.
void expectNamesFit(const std::string& archive, std::size_t count) {
  const std::vector<std::string> names = storedNames(archive);
  EXPECT_EQ(names.size(), count);
  std::set<std::string> folded;
  for (const std::string& name : names) {
    EXPECT_LE(name.size(), 12u) << name;
    std::string upper = name;
    for (char& c : upper) {
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_TRUE(folded.insert(upper).second) << name;
  }
}

ProcessResult tq(const std::vector<std::string>& arguments) { return runProgram(TQ_PATH, arguments, ""); }

class TqRenamingFiles : public ScratchTest {};

// A name -s leaves nothing of drops its file; each file after it keeps its
// own bytes and size under its own name.
TEST_F(TqRenamingFiles, AFileDroppedByARuleTakesNothingOfTheNextOnesWithIt) {
  writeFile("A.TXT", "aaaaaaaaaa");
  writeFile("B.TXT", "bbb");
  writeFile("C.TXT", "cccccc");
  const ProcessResult run = tq({"create", "-s", "/A.TXT//", "X.TQ", "A.TXT", "B.TXT", "C.TXT"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile("X.TQ"), plainArchive({{"B.TXT", "bbb"}, {"C.TXT", "cccccc"}}));
}

#ifdef TQ_CONVERT
// A rename to a name the code page cannot spell is said as such, whatever
// the source's format: the name read was whole.
TEST_F(TqRenamingFiles, ARenameTheCodePageCannotSpellIsSaidSo) {
  writeFile("IN.TQ", plainArchive({{"b.txt", "b"}}));
  const ProcessResult run = tq({"convert", "-q", "-s", "/b/\xd0\x96/", "IN.TQ", "OUT.TQ"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, hostText("tq: cannot store \xd0\x96.txt: not a name code page 437 can spell\n"));
  EXPECT_FALSE(exists("OUT.TQ"));
#ifdef TQ_BSDTAR
  writeFile("b.txt", "b");
  ASSERT_EQ(runProgram(TQ_BSDTAR, {"-cf", "IN.tar", "b.txt"}, "").status, 0);
  const ProcessResult fromTar = tq({"convert", "-q", "-s", "/b/\xd0\x96/", "IN.tar", "OUT.TQ"});
  EXPECT_EQ(fromTar.status, 1);
  EXPECT_EQ(fromTar.err, hostText("tq: cannot store \xd0\x96.txt: not a name code page 437 can spell\n"));
  EXPECT_FALSE(exists("OUT.TQ"));
#endif
}
#endif

// A real tree of long names, copied into the scratch folder as doc/bash.
class TqRenaming : public ScratchTest {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // Under wine the tree is the Linux host's, its links and names as wine
    // shows them: not a tree of this host's.
    GTEST_SKIP() << "a real tree is the Linux host's here";
#endif
    if (!std::filesystem::is_directory(kTree)) {
      GTEST_SKIP() << kTree << " is missing: no real tree to pack";
    }
    std::filesystem::create_directories("doc");
    std::filesystem::copy(kTree, "doc/bash", std::filesystem::copy_options::recursive);
    for (const auto& entry : std::filesystem::recursive_directory_iterator("doc")) {
      files += entry.is_regular_file() ? 1U : 0U;
    }
  }
  static constexpr const char* kTree = "/usr/share/doc/bash";
  std::size_t files = 0;
};

TEST_F(TqRenaming, ARealTreePacksWithShortNamesTheSameEachTime) {
  const ProcessResult refused = tq({"create", "A.TQ", "doc"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(": it is longer than 12 bytes (--short-names with --flatten would shorten it)\n"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(exists("A.TQ"));

  const ProcessResult packed = tq({"create", "--short-names", "--flatten", "-v", "A.TQ", "doc"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const std::string archive = readFile("A.TQ");
  expectNamesFit(archive, files);
  // Each rename, then each name as it is written.
  for (const std::string& name : storedNames(archive)) {
    EXPECT_NE(packed.out.find(" -> " + name + "\n"), std::string::npos) << name;
  }
  EXPECT_NE(packed.out.find("doc\\bash\\copyright -> COPYRI~1\n"), std::string::npos) << packed.out;

  ASSERT_EQ(tq({"create", "-q", "--short-names", "--flatten", "B.TQ", "doc"}).status, 0);
  EXPECT_EQ(readFile("B.TQ"), archive);

  // From inside the folder, short names alone fit.
  const ProcessResult inside = tq({"create", "-C", "doc/bash", "--short-names", "C.TQ", "."});
  ASSERT_EQ(inside.status, 0) << inside.err;
  EXPECT_EQ(inside.out, "");
  expectNamesFit(readFile("C.TQ"), files);

  // -s first, then the short names; p prints its renames alone.
  const ProcessResult substituted =
      tq({"create", "-s", ",^doc/bash/\\(.*\\)\\.gz$,\\1.z,p", "-s", ",^doc/bash/,,", "--short-names", "D.TQ", "doc"});
  ASSERT_EQ(substituted.status, 0) << substituted.err;
  EXPECT_NE(substituted.out.find("doc\\bash\\NEWS.gz -> NEWS.z\n"), std::string::npos) << substituted.out;
  EXPECT_EQ(substituted.out.find("copyright"), std::string::npos) << substituted.out;
  const std::vector<std::string> names = storedNames(readFile("D.TQ"));
  EXPECT_NE(std::find(names.begin(), names.end(), "NEWS.z"), names.end());
}

TEST_F(TqRenaming, FlattenRefusesNamesItMakesOneBeforeAnythingIsWritten) {
  std::filesystem::copy("doc/bash", "doc/copy", std::filesystem::copy_options::recursive);
  const ProcessResult run = tq({"create", "--flatten", "--short-names", "A.TQ", "doc"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("tq: cannot store doc\\bash\\CHANGES.gz and doc\\copy\\CHANGES.gz both as CHANGES.gz\n"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(exists("A.TQ"));
  const ProcessResult badRule = tq({"create", "-s", "/a/\\1/", "A.TQ", "doc"});
  EXPECT_EQ(badRule.status, 2);
  EXPECT_EQ(badRule.err, hostText("tq: -s /a/\\1/: NEW names a group \\N that OLD does not have\n"));
}

#if defined(TQ_CONVERT) && defined(TQ_BSDTAR)
TEST_F(TqRenaming, ConvertOfATarWithLongNamesRenamesToFit) {
  ASSERT_EQ(runProgram(TQ_BSDTAR, {"-cf", "T.tar", "doc"}, "").status, 0);
  const ProcessResult refused = tq({"convert", "T.tar", "A.TQ"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("(--short-names with --flatten would shorten it)"), std::string::npos) << refused.err;

  const ProcessResult run = tq({"convert", "-q", "--short-names", "--flatten", "T.tar", "A.TQ"});
  ASSERT_EQ(run.status, 0) << run.err;
  expectNamesFit(readFile("A.TQ"), files);
  EXPECT_NE(run.err.find(", the names of " + std::to_string(files) + " members (renamed to fit; -v lists them)\n"),
            std::string::npos)
      << run.err;

  const ProcessResult verbose = tq({"convert", "-q", "-v", "--short-names", "--flatten", "T.tar", "B.TQ"});
  ASSERT_EQ(verbose.status, 0) << verbose.err;
  EXPECT_NE(verbose.out.find("doc/bash/copyright -> COPYRI~1\n"), std::string::npos) << verbose.out;
  EXPECT_EQ(readFile("B.TQ"), readFile("A.TQ"));

  // A TQ source is renamed the same way, and another format's target not.
  ASSERT_EQ(tq({"convert", "-s", "/~1/\\~9/", "A.TQ", "C.TQ"}).status, 0);
  for (const std::string& name : storedNames(readFile("C.TQ"))) {
    EXPECT_EQ(name.find("~1"), std::string::npos) << name;
  }
  const ProcessResult other = tq({"convert", "--flatten", "A.TQ", "D.tar"});
  EXPECT_EQ(other.status, 2);
  EXPECT_EQ(other.err,
            hostText("tq: -s, --flatten and --short-names rename the members of a TQ target, not of a tar archive\n"));
}
#endif

}  // namespace
}  // namespace tq::test
