// The names create and convert give members to fit a TQ file: the rules of
// -s, --flatten and --short-names as pure functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/code_page.h"
#include "tq/lib/renaming.h"
#include "tq/words/renaming.h"

namespace tq::test {
namespace {

using cli::parseSubstitution;
using cli::Renaming;
using cli::SubstitutionFault;

// renameAll and tooLongHint take the encoding as a parameter, and this adapter gives both the same
// code page.
const cli::Encoder kCodePage437 = [](std::string_view text) { return format::encodeCodePage437(text); };

// Rule order is kept, because the first rule that matches a name is the one applied. Only the
// substitutions are filled in, so flatten and shortNames keep their defaults.
Renaming rules(const std::vector<std::string>& texts) {
  Renaming renaming;
  for (const std::string& text : texts) {
    const cli::ParsedSubstitution parsed = parseSubstitution(text);
    // A fatal assertion cannot be used in a function that returns a value, so a text that fails to
    // parse is reported here and the loop carries on.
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
  // Two cases traced: in doc/Sub/x the comma delimiter lets OLD hold a slash, OLD matches "Sub/",
  // and ~- puts back that match with a dash, giving doc/Sub/-x. In aabab the match starts at the
  // first a, \1 takes "aa" and the plain b ends it, so "aab" becomes "[aa]" and "ab" is left over.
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
    // The comparison below turns "no rule matched" into "", which is also what a match that leaves
    // nothing gives. This case must therefore prove that a result exists; renameAll depends on the
    // difference, dropping the one name and keeping the other.
    if (c.rules.front() == "/.*//") {
      ASSERT_TRUE(got);
      EXPECT_EQ(got->name, "");
      continue;
    }
    EXPECT_EQ(got ? got->name : "", c.expected);
  }
}

TEST(TqRenamingRules, ASubstitutionThatIsNoRuleIsRefusedWithItsFault) {
  // A form fault means the three delimiters are not all there, as in /a/b. In /a\/b/x/ the escaped
  // slash still ends OLD, so OLD is a\, NEW is b, and "x/" is left to be read as flags. A group
  // fault compares NEW with OLD: \2 fails when OLD has one group.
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
  // The sentence carries no "tq: " and no newline; the program's error output has both around it.
  EXPECT_EQ(cli::substitutionFaultSentence(SubstitutionFault::group, "/a/\\1/"),
            "-s /a/\\1/: NEW names a group \\N that OLD does not have");
}

// Only for inputs whose new names are all distinct, since any clash fails the test. A dropped name
// keeps its place as "(dropped)", so results line up with the inputs by index.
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
    // The part before the dot may hold 8 characters, tail included: LONGNA and ~1 fill it, and ~10
    // leaves room for only LONGN.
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
    // A second run over the same names must give the same tails, so no numbering may carry over
    // from one call to the next.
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
  // Either option alone would leave more than 12 bytes here: flattening gives 16, short names with
  // the folders kept give 21.
  EXPECT_EQ(renamed({"doc/bash/longfilename.txt"}, both), std::vector<std::string>{"LONGFI~1.TXT"});
  // -s goes first, sees `/` for either separator, and leaves a name of
  // nothing out; its separators become `\`.
  Renaming substituted = rules({",^doc/,,", ",x,d/x,", "/drop//"});
  // One name per outcome: doc\a.txt is matched as doc/a.txt, x gains a folder whose slash is
  // stored as \, drop is emptied and so left out, and keep matches no rule and passes unchanged.
  EXPECT_EQ(renamed({"doc\\a.txt", "x", "drop", "keep"}, substituted),
            (std::vector<std::string>{"a.txt", "d\\x", "(dropped)", "keep"}));

  // Flattened, these become x.txt, a.txt, X.TXT and x.txt, and case does not tell names apart.
  // Each later duplicate is paired with the first holder of the name, giving the index pairs 0 and
  // 2, then 0 and 3. renameAll is called directly because renamed() fails on any clash.
  const std::vector<std::string> clashing = {"d1/x.txt", "a.txt", "d2/X.TXT", "d3/x.txt"};
  const cli::RenameOutcome outcome = cli::renameAll(clashing, flatten, kCodePage437);
  ASSERT_EQ(outcome.clashes.size(), 2u);
  EXPECT_EQ(outcome.clashes[0].first, 0u);
  EXPECT_EQ(outcome.clashes[0].second, 2u);
  // A clash holds indices, so the sentence needs the same list that was given to renameAll to show
  // the names as they were before renaming.
  EXPECT_EQ(cli::clashSentence(outcome.clashes[1], clashing, outcome),
            "cannot store d1/x.txt and d3/x.txt both as x.txt");
}

TEST(TqRenamingRules, ANameStillTooLongSaysWhatWouldShortenIt) {
  Renaming none;
  Renaming shortNames;
  shortNames.shortNames = true;
  // A hint offers only what brings the name within 12 bytes and is not already given. The parts of
  // d/e/f/g/h/i/j are short already, so only flattening helps its 13 bytes; averylongfolder\x fits
  // either as AVERYL~1\x or as x. The field given is a reference, so none and shortNames must
  // outlive this array.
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

}  // namespace
}  // namespace tq::test
