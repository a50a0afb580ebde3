// The one name policy: what a stored name may be and which program refuses
// it, how names compare, and their bytes.
#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "format/member_name.h"
#include "text/shown.h"

namespace tq::format {
namespace {

// Whether the name policy finds a byte in the name that ends a list word.
bool breaksAListWord(std::string_view name) {
  const format::NameRefusals refusals = format::nameRefusals(name, false);
  // Searches the whole list of refusals, because a name can earn several: a tab is a control byte
  // and also ends a list word.
  return std::find(refusals.begin(), refusals.end(), format::NameRefusal::blank) != refusals.end();
}

TEST(MemberPaths, AreAlikeOnceSlashesAndLeadingDotsAgree) {
  struct Case {
    std::string_view one, other;
    bool same;
  };
  // Separators and leading "./" parts are ignored, however often the latter repeat, but letter
  // case still counts here, and a separator is never dropped: SUB/A is not SUBA.
  const Case cases[] = {
      {"README.TXT", "README.TXT", true},
      {"./README.TXT", "README.TXT", true},
      {".\\README.TXT", "README.TXT", true},
      {"SUB\\A.DAT", "SUB/A.DAT", true},
      {"././A", "A", true},
      {"readme.txt", "README.TXT", false},
      {"A", "B", false},
      {"SUB/A", "SUBA", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sameMemberPath(c.one, c.other), c.same) << c.one << " / " << c.other;
    // Asked both ways round, since the answer must not depend on which name carries the "./" or
    // the backslash.
    EXPECT_EQ(sameMemberPath(c.other, c.one), c.same) << c.other << " / " << c.one;
  }
}

TEST(MemberNameBytes, ControlBytesAndListBreakers) {
  struct Case {
    std::string_view name;
    bool control, breaksList;
  };
  // Only space, tab and 0x1A break a list word in these rows; 0x1F is a control byte that does
  // not. 0x80 and 0xFF are negative where char is signed, so a plain "less than 0x20" test would
  // wrongly count them as control bytes.
  const Case cases[] = {
      {"A.TXT", false, false}, {"A B", false, true},          {"A\tB", true, true},
      {"A\x1a", true, true},   {"\x1b]0;X\x07", true, false}, {"A\x7f\x80\xff", false, false},
      {"A\x1f", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(holdsControlByte(c.name), c.control) << text::shown(c.name, text::kDos);
    EXPECT_EQ(breaksAListWord(c.name), c.breaksList) << text::shown(c.name, text::kDos);
  }
}

TEST(MemberNameCheck, RefusesWhatLeavesTheFolder) {
  using R = NameRefusal;
  struct Case {
    std::string_view name;
    NameRefusal dosRules;    // device names refused
    NameRefusal plainRules;  // device names allowed
  };
  // Two dots refuse a name only as a whole part, so "..A" and "A.." pass. A device name counts in
  // any part and any case, with an extension or colon behind it, but COM0 and LPT10 are not
  // devices. A colon means a drive only after a single letter: com1:x passes once devices are
  // allowed. CON\.. breaks two rules and shows that the device refusal is reported ahead of the
  // parent one.
  const Case cases[] = {
      {"A.DAT", R::none, R::none},
      {"SUB/A.DAT", R::none, R::none},
      {"SUB\\A.DAT", R::none, R::none},
      {"...", R::none, R::none},
      {"..A", R::none, R::none},
      {"A..", R::none, R::none},
      {"", R::empty, R::empty},
      {"/etc/passwd", R::absolute, R::absolute},
      {"\\AUTOEXEC.BAT", R::absolute, R::absolute},
      {"C:COMMAND.COM", R::drive, R::drive},
      {"z:\\X", R::drive, R::drive},
      {"..", R::parent, R::parent},
      {"../A", R::parent, R::parent},
      {"..\\A", R::parent, R::parent},
      {"SUB/../../A", R::parent, R::parent},
      {"SUB\\..", R::parent, R::parent},
      {"CON", R::reservedDevice, R::none},
      {"nul.txt", R::reservedDevice, R::none},
      {"Com1", R::reservedDevice, R::none},
      {"LPT9.X", R::reservedDevice, R::none},
      {"SUB/AUX", R::reservedDevice, R::none},
      {"NUL:", R::reservedDevice, R::none},
      {"com1:x", R::reservedDevice, R::none},
      {"CON\\..", R::reservedDevice, R::parent},
      {"COM0", R::none, R::none},
      {"CONFIG.SYS", R::none, R::none},
      {"LPT10", R::none, R::none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(judgeName(c.name, NameJudge::tqpak, true), c.dosRules) << c.name;
    EXPECT_EQ(judgeName(c.name, NameJudge::tqpak, false), c.plainRules) << c.name;
  }
}

// Which program refuses which name: each refusal of the policy for each
// judge, device names reserved.
TEST(MemberNamePolicy, EachJudgeRefusesItsOwnKinds) {
  using R = NameRefusal;
  struct Case {
    std::string_view name;
    NameRefusal tqsplit, tqpak, tqExtract, tqStore;
  };
  // Where a name breaks several rules the judge's order decides: for the tab in "A\tB", tqsplit
  // and tqStore report blank, while tqpak and tqExtract, which accept "A B", report the control
  // byte. THIRTEEN.CHAR has 13 characters, too long only for tqStore.
  const Case cases[] = {
      {"README.TXT", R::none, R::none, R::none, R::none},
      {"/ETC", R::absolute, R::absolute, R::absolute, R::absolute},
      {"A\\.", R::none, R::none, R::dotOrEmptyPart, R::dotOrEmptyPart},
      {"B\\.\\.", R::none, R::none, R::dotOrEmptyPart, R::dotOrEmptyPart},
      {"A\\\\B", R::none, R::none, R::dotOrEmptyPart, R::dotOrEmptyPart},
      {"./A", R::none, R::none, R::dotOrEmptyPart, R::dotOrEmptyPart},
      {"SUB\\", R::none, R::none, R::folderName, R::folderName},
      {"A B", R::blank, R::none, R::none, R::blank},
      {"A\x1a", R::blank, R::controlByte, R::controlByte, R::blank},
      {"A\x1b[2J", R::controlByte, R::controlByte, R::controlByte, R::controlByte},
      {"A\tB", R::blank, R::controlByte, R::controlByte, R::blank},
      {"AUX.TXT", R::reservedDevice, R::reservedDevice, R::reservedDevice, R::reservedDevice},
      {"THIRTEEN.CHAR", R::none, R::none, R::none, R::tooLong},
      {"A\\..\\B", R::parent, R::parent, R::parent, R::parent},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(judgeName(c.name, NameJudge::tqsplit, true), c.tqsplit) << c.name;
    EXPECT_EQ(judgeName(c.name, NameJudge::tqpak, true), c.tqpak) << c.name;
    EXPECT_EQ(judgeName(c.name, NameJudge::tqExtract, true), c.tqExtract) << c.name;
    // Passes false, yet AUX.TXT must still come back as reservedDevice: this judge refuses device
    // names whatever the flag says.
    EXPECT_EQ(judgeName(c.name, NameJudge::tqStore, false), c.tqStore) << c.name;
  }
  // The flag governs letter case alone; backslashes become slashes either way.
  EXPECT_EQ(foldedName("sub\\a.Txt", true), "SUB/A.TXT");
  EXPECT_EQ(foldedName("sub\\a.Txt", false), "sub/a.Txt");
}

TEST(MemberNameFolds, FirstOfSameNameIsTheFirstOfItsFold) {
  const std::vector<std::string_view> names{"a.txt", "SUB\\A", "A.TXT", "sub/a", "A.TX",
                                            "",      "\xe9",   "\xc9",  "",      "a.txt"};
  // Entry k holds the index of the first name with the same fold, or k itself if there is none
  // earlier. A.TXT at 2 thus points to 0, and the second empty name at 8 to 5. Bytes E9 and C9
  // stay apart, as only ASCII letters fold.
  EXPECT_EQ(firstOfSameName(names, true), (std::vector<std::size_t>{0, 1, 0, 1, 4, 5, 6, 7, 5, 0}));
  EXPECT_EQ(firstOfSameName(names, false), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 5, 0}));
  EXPECT_TRUE(firstOfSameName({}, true).empty());

  // Many names of few bytes, so that hashes crowd the table: each agrees
  // with the first of its folded bytes.
  std::vector<std::string> many;
  for (std::size_t k = 0; k < 3000; ++k) {
    std::string name;
    // The scrambled k is read as base-5 digits, each picking one of five characters, for a length
    // of 1 to 3. For k = 1, rest is 1242, whose digits 2 and 3 give a backslash and a slash. At
    // most 155 different names exist, so 3000 draws repeat heavily, and the sequence is the same
    // on each run.
    for (std::size_t rest = k * 2654435761u % 4099; name.size() < 1 + k % 3; rest /= 5) {
      name += "aA\\/z"[rest % 5];
    }
    many.push_back(name);
  }
  // Taken only once the vector has stopped growing: a reallocation moves the strings, and views
  // into short ones would dangle.
  const std::vector<std::string_view> views(many.begin(), many.end());
  for (const bool ignoreCase : {true, false}) {
    std::map<std::string, std::size_t> firstOfFold;
    std::vector<std::size_t> expected;
    for (std::size_t k = 0; k < many.size(); ++k) {
      // emplace leaves an existing entry alone and returns it, so the map yields the earliest
      // index for each fold, without the hashing under test.
      expected.push_back(firstOfFold.emplace(foldedName(many[k], ignoreCase), k).first->second);
    }
    EXPECT_EQ(firstOfSameName(views, ignoreCase), expected) << ignoreCase;
  }
}

}  // namespace
}  // namespace tq::format
