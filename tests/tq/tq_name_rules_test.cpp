// tq's stricter name rules as pure functions: which two members clash as a
// file and a folder, when two names are the same member, which leading dot
// parts are dropped, and how a refusal and a DOS tool's other judgement are
// worded.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tq/lib/name_rules.h"
#include "tq/words/names.h"

namespace tq::cli {
namespace {

using format::NameJudge;
using format::NameRefusal;

// The pair folderClash reports, as positions in the list of names: file is the member whose name
// another needs as a folder, below the member that lies under it. Equality is defaulted so that
// EXPECT_EQ can compare whole optionals, an absent clash included.
struct Clash {
  std::size_t file, below;
  bool operator==(const Clash&) const = default;
};

// Copies folderClash's result field by field into the comparable Clash, and keeps "no clash" as
// nullopt so that it stays distinct from a clash at {0, 0}.
std::optional<Clash> clashOf(const std::vector<std::string_view>& names, bool ignoreCase) {
  const auto clash = folderClash(names, ignoreCase);
  return clash ? std::optional<Clash>(Clash{clash->file, clash->below}) : std::nullopt;
}

TEST(FolderClash, AFileWhereAnotherMemberNeedsAFolder) {
  struct Case {
    std::string_view label;
    std::vector<std::string_view> names;
    std::optional<Clash> exact, folded;  // case kept, ASCII case folded
  };
  // When several pairs clash, the lowest below decides, not the lowest file. In A, B, B\Y, A\X
  // both files have a member under them, but B\Y at 2 comes before A\X at 3, so the answer is {1,
  // 2} and not {0, 3}.
  const Case cases[] = {
      {"none", {"A", "B\\A", "B\\C"}, std::nullopt, std::nullopt},
      {"the file after the member below it", {"SUB\\X", "SUB"}, Clash{1, 0}, Clash{1, 0}},
      {"the file first", {"SUB", "SUB/X"}, Clash{0, 1}, Clash{0, 1}},
      {"deeper down", {"A\\B", "A\\B\\C\\D"}, Clash{0, 1}, Clash{0, 1}},
      {"case apart", {"sub\\x", "SUB"}, std::nullopt, Clash{1, 0}},
      {"either slash", {"SUB/X", "SUB\\Y", "SUB"}, Clash{2, 0}, Clash{2, 0}},
      {". and empty parts dropped", {".\\SUB\\\\X", "SUB"}, Clash{1, 0}, Clash{1, 0}},
      {"a name twice is no clash", {"A", "A", "a"}, std::nullopt, std::nullopt},
      {"a prefix that is not a part", {"SU", "SUB\\X", "SUB.X\\Y"}, std::nullopt, std::nullopt},
      {"the first member below a file", {"A", "B", "B\\Y", "A\\X"}, Clash{1, 2}, Clash{1, 2}},
      {"no names", {}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The same list goes through both modes, since folding may only add clashes: sub\x with SUB
    // passes when case is kept and gives {1, 0} when it is folded.
    EXPECT_EQ(clashOf(c.names, false), c.exact);
    EXPECT_EQ(clashOf(c.names, true), c.folded);
  }
}

TEST(SameNameFolded, AsciiCaseAndTheSlashAreOne) {
  struct Case {
    std::string_view one, other;
    bool same;
  };
  // This comparison is narrower than folderClash's: ./A and A differ here because a . part is not
  // dropped, runs of blanks are not merged, and two different bytes above ASCII stay different.
  const Case cases[] = {
      {"sub\\a.txt", "SUB/A.TXT", true}, {"A", "A", true},       {"A", "B", false}, {"./A", "A", false},
      {"\x84", "\x8e", false},           {"A B", "A  B", false},
  };
  for (const Case& c : cases) {
    // Both orders are tried because the answer must not depend on which name comes first.
    EXPECT_EQ(sameNameFolded(c.one, c.other), c.same) << c.one << " / " << c.other;
    EXPECT_EQ(sameNameFolded(c.other, c.one), c.same) << c.other << " / " << c.one;
  }
}

TEST(RefusalSentence, SaysWhichDosToolsJudgeTheNameOtherwise) {
  struct Case {
    NameRefusal refusal;
    NameJudge judge;
    std::string sentence;
  };
  // The judge can change the wording for a refusal, but need not: controlByte reads the same for
  // tqStore and tqExtract.
  const Case cases[] = {
      // Storing: the DOS tools that would refuse what tq extract takes.
      {NameRefusal::blank, NameJudge::tqStore, "it holds a blank, which tqsplit refuses"},
      {NameRefusal::tooLong, NameJudge::tqStore, "it is longer than 12 bytes"},
      {NameRefusal::controlByte, NameJudge::tqStore, "it holds a control character"},
      // Extracting: one of tq's own rules, where the DOS tools take the name.
      {NameRefusal::dotOrEmptyPart, NameJudge::tqExtract,
       "it has an empty or . part (a rule of tq's that tqsplit and tqpak do not apply)"},
      {NameRefusal::folderName, NameJudge::tqExtract, "it names a folder, not a file"},
      {NameRefusal::absolute, NameJudge::tqExtract, "it is an absolute path"},
      {NameRefusal::controlByte, NameJudge::tqExtract, "it holds a control character"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusalSentence(c.refusal, c.judge), c.sentence);
  }
}

// The name policy judges the decoded name and counts the bytes stored.
TEST(StoreRefusal, JudgesTheTextAndCountsTheBytesStored) {
  // Ten letters of code page 866 in sixteen bytes of UTF-8.
  EXPECT_EQ(storeRefusal("ОТЧЕТ1.TXT",
                         "\x8e\x92\x97\x85\x92"
                         "1.TXT"),
            NameRefusal::none);
  EXPECT_EQ(storeRefusal("ソフトウェア.TXT", std::string(16, 'x')), NameRefusal::tooLong);
  // A 0x5C second byte in the bytes is no separator: the text has none.
  EXPECT_EQ(storeRefusal("ソ", "\x83\x5c"), NameRefusal::none);
  EXPECT_EQ(extractRefusal("ソ", true, HostNames{}), NameRefusal::none);
  EXPECT_EQ(extractRefusal("A\\", true, HostNames{}), NameRefusal::folderName);
  EXPECT_EQ(extractRefusal("\xdb", false, HostNames{}), NameRefusal::undecodable);
  EXPECT_EQ(refusalSentence(NameRefusal::undecodable, NameJudge::tqExtract, format::CodePage::cp874),
            "it holds bytes that are no character of code page 874");
}

TEST(WithoutLeadingDots, DropsALeadingDotPartUnlessTheNameThenClashes) {
  struct Case {
    std::string_view label;
    std::vector<std::string_view> names;
    std::vector<std::string> exact, folded;  // case kept, ASCII case folded
    std::size_t droppedExact, droppedFolded;
  };
  const Case cases[] = {
      {"none", {"A", "B\\C"}, {"A", "B\\C"}, {"A", "B\\C"}, 0, 0},
      {"either slash, more than one", {".\\A", "./B", ".\\./C"}, {"A", "B", "C"}, {"A", "B", "C"}, 3, 3},
      {"another member has the rest", {".\\A", "A"}, {".\\A", "A"}, {".\\A", "A"}, 0, 0},
      {"two dots with one rest", {".\\A", "./A"}, {".\\A", "./A"}, {".\\A", "./A"}, 0, 0},
      {"alike once case is folded", {".\\a", "A"}, {"a", "A"}, {".\\a", "A"}, 1, 0},
      {"an empty part after it, or nothing",
       {".\\\\B", "./", ".", "./."},
       {".\\\\B", "./", ".", "./."},
       {".\\\\B", "./", ".", "./."},
       0,
       0},
      {"a dot part further in", {"A\\.\\B"}, {"A\\.\\B"}, {"A\\.\\B"}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const DotsDropped exact = withoutLeadingDots(c.names, false);
    EXPECT_EQ(exact.names, c.exact);
    EXPECT_EQ(exact.dropped, c.droppedExact);
    const DotsDropped folded = withoutLeadingDots(c.names, true);
    EXPECT_EQ(folded.names, c.folded);
    EXPECT_EQ(folded.dropped, c.droppedFolded);
  }
}

TEST(DosToolNotes, NameWhatOneDosToolTakesAndTheOtherRefuses) {
  struct Case {
    std::string_view name;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"README.TXT", {}},
      {"A B", {"holds a blank: tqpak unpacks it, tqsplit refuses it"}},
      {"A LONG NAME.TXT", {"holds a blank: tqpak unpacks it, tqsplit refuses it"}},
      {"THIRTEEN.CHAR", {}},  // both DOS tools take it
      {"A\\.", {}},           // tq refuses it itself
  };
  for (const Case& c : cases) {
    const format::NameRefusals refusals = format::nameRefusals(c.name, false);
    EXPECT_EQ(dosToolNotes({refusals.begin(), refusals.end()}), c.notes) << c.name;
  }
}

}  // namespace
}  // namespace tq::cli
