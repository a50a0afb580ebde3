// The one name policy: what a stored name may be and which program refuses
// it, how names compare, their bytes, the code page they are read in, and
// the host path a name becomes.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "format/code_page.h"
#include "format/member_name.h"
#include "host/names.h"
#include "text/shown.h"

namespace tq::format {
namespace {

TEST(MemberPaths, AreAlikeOnceSlashesAndLeadingDotsAgree) {
  struct Case {
    std::string_view one, other;
    bool same;
  };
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
    EXPECT_EQ(sameMemberPath(c.other, c.one), c.same) << c.other << " / " << c.one;
  }
}

TEST(MemberNameBytes, ControlBytesAndListBreakers) {
  struct Case {
    std::string_view name;
    bool control, breaksList;
  };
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

TEST(HostPaths, BackslashSeparatesFoldersOnEveryHost) {
#ifdef _WIN32
  EXPECT_EQ(host::hostPath("SUB\\A.DAT"), "SUB\\A.DAT");
#else
  EXPECT_EQ(host::hostPath("SUB\\A.DAT"), "SUB/A.DAT");
  EXPECT_EQ(host::hostPath("A\\\\B"), "A//B");
#endif
  EXPECT_EQ(host::hostPath("SUB/A.DAT"), "SUB/A.DAT");
}

TEST(MemberNameCheck, RefusesWhatLeavesTheFolder) {
  using R = NameRefusal;
  struct Case {
    std::string_view name;
    NameRefusal dosRules;    // device names refused
    NameRefusal plainRules;  // device names allowed
  };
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
    EXPECT_EQ(judgeName(c.name, NameJudge::tqStore, false), c.tqStore) << c.name;
  }
  EXPECT_EQ(foldedName("sub\\a.Txt", true), "SUB/A.TXT");
  EXPECT_EQ(foldedName("sub\\a.Txt", false), "sub/a.Txt");
}

TEST(MemberNameFolds, FirstOfSameNameIsTheFirstOfItsFold) {
  const std::vector<std::string_view> names{"a.txt", "SUB\\A", "A.TXT", "sub/a", "A.TX",
                                            "",      "\xe9",   "\xc9",  "",      "a.txt"};
  EXPECT_EQ(firstOfSameName(names, true), (std::vector<std::size_t>{0, 1, 0, 1, 4, 5, 6, 7, 5, 0}));
  EXPECT_EQ(firstOfSameName(names, false), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 5, 0}));
  EXPECT_TRUE(firstOfSameName({}, true).empty());

  // Many names of few bytes, so that hashes crowd the table: each agrees
  // with the first of its folded bytes.
  std::vector<std::string> many;
  for (std::size_t k = 0; k < 3000; ++k) {
    std::string name;
    for (std::size_t rest = k * 2654435761u % 4099; name.size() < 1 + k % 3; rest /= 5) {
      name += "aA\\/z"[rest % 5];
    }
    many.push_back(name);
  }
  const std::vector<std::string_view> views(many.begin(), many.end());
  for (const bool ignoreCase : {true, false}) {
    std::map<std::string, std::size_t> firstOfFold;
    std::vector<std::size_t> expected;
    for (std::size_t k = 0; k < many.size(); ++k) {
      expected.push_back(firstOfFold.emplace(foldedName(many[k], ignoreCase), k).first->second);
    }
    EXPECT_EQ(firstOfSameName(views, ignoreCase), expected) << ignoreCase;
  }
}

// Every byte is one character of the code page and comes back as itself;
// text that is not the shortest UTF-8 form spells no name.
TEST(CodePage437, EveryByteDecodesAndEncodesBack) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string stored(1, static_cast<char>(byte));
    const std::string text = decodeCodePage437(stored);
    EXPECT_EQ(encodeCodePage437(text), stored) << byte;
  }
  EXPECT_EQ(decodeCodePage437("\x80\xe1\xff"), "\xc3\x87\xc3\x9f\xc2\xa0");
  EXPECT_EQ(encodeCodePage437("\xc0\xaf"), std::nullopt);      // an overlong "/"
  EXPECT_EQ(encodeCodePage437("\xed\xa0\x80"), std::nullopt);  // a surrogate
  EXPECT_EQ(encodeCodePage437("\xe6\x97\xa5"), std::nullopt);  // a letter the code page lacks
  EXPECT_EQ(encodeCodePage437("\xc3"), std::nullopt);          // cut short
}

// A name in each code page as glibc's iconv spells it, read and written.
TEST(CodePages, DecodeAndEncodeNamesAsTheirMachinesStoredThem) {
  struct Case {
    CodePage page;
    std::string_view stored, text;
  };
  const Case cases[] = {
      {CodePage::cp866, "\x8e\x92\x97\x85\x92.TXT", "ОТЧЕТ.TXT"},
      {CodePage::cp855, "\xd7\xe6\xfc\xa9\xe6.TXT", "ОТЧЕТ.TXT"},
      {CodePage::cp737, "\x84\x8a\x8a\x80\x83\x80.TXT", "ΕΛΛΑΔΑ.TXT"},
      {CodePage::cp869, "\xa8\xb6\xb6\xa4\xa7\xa4.TXT", "ΕΛΛΑΔΑ.TXT"},
      {CodePage::cp850, "CAF\x90.TXT", "CAFÉ.TXT"},
      {CodePage::cp858, "\xd5.TXT", "€.TXT"},
      {CodePage::cp437, "\x80\xe1\xff", "\xc3\x87\xc3\x9f\xc2\xa0"},
      // The second byte 0x5C of a letter is the letter's; alone it is `\`.
      {CodePage::cp932, "\x83\x5c\x83\x74\x83\x67.TXT", "ソフト.TXT"},
      {CodePage::cp932, "\x95\x5c\\\x83\x5c.TXT", "表\\ソ.TXT"},
      {CodePage::cp932, "\xb1\xdd.TXT", "ｱﾝ.TXT"},
      {CodePage::cp936, "\xd6\xd0\xce\xc4.TXT", "中文.TXT"},
      {CodePage::cp936, "\x88\x5c\\A", "圽\\A"},
      {CodePage::cp936, "\x80.TXT", "€.TXT"},
      {CodePage::cp950, "\xa4\xa4\xa4\xe5.TXT", "中文.TXT"},
      {CodePage::cp950, "\xb3\x5c\xa5\x5c", "許功"},
      {CodePage::cp949, "\xc7\xd1\xb1\xb9.TXT", "한국.TXT"},
  };
  for (const Case& c : cases) {
    const DecodedName decoded = decodeName(c.stored, c.page);
    EXPECT_TRUE(decoded.whole) << codePageNumber(c.page) << " " << c.text;
    EXPECT_EQ(decoded.text, c.text) << codePageNumber(c.page);
    EXPECT_EQ(encodeName(c.text, c.page), c.stored) << codePageNumber(c.page) << " " << c.text;
  }
  // Bytes a code page does not define are kept as they are, and said so.
  for (const auto& [page, stored] :
       {std::pair{CodePage::cp874, std::string_view("A\xdb")}, std::pair{CodePage::cp932, std::string_view("\x85\x40")},
        std::pair{CodePage::cp949, std::string_view("\xc7")}}) {
    const DecodedName decoded = decodeName(stored, page);
    EXPECT_FALSE(decoded.whole) << codePageNumber(page);
    EXPECT_EQ(decoded.text, stored) << codePageNumber(page);
  }
  EXPECT_EQ(encodeName("ОТЧЕТ", CodePage::cp437), std::nullopt);
  EXPECT_EQ(encodeName("日本", CodePage::cp866), std::nullopt);
  EXPECT_EQ(encodeName("\xf0\x9f\x98\x80", CodePage::cp936), std::nullopt);  // outside the first plane
  EXPECT_EQ(codePageNumbered("866"), CodePage::cp866);
  EXPECT_EQ(codePageNumbered("1252"), std::nullopt);
  EXPECT_EQ(codePageNumbered("0866"), std::nullopt);
}

// The tables are the same on every host tq builds for: a digest of what
// every byte, and every pair of bytes from a byte above 0x7F, decodes to in
// each code page (the figures are those of glibc's iconv, asked the same). Every
// character read comes back as the bytes that read as it.
TEST(CodePages, ReadEveryByteAndPairAlikeOnEveryHost) {
  const std::map<unsigned, std::uint64_t> expected = {
      {437, 10187756879069130691u}, {737, 10648336140041521109u}, {775, 8612021927050589194u},
      {850, 10535806961151407533u}, {852, 13496743181122763930u}, {855, 6687471585661764327u},
      {857, 11896211172572369488u}, {858, 4696054895134973640u},  {860, 17509272212446700705u},
      {861, 9388720745159898618u},  {863, 8887414172031855293u},  {865, 8266745990291695643u},
      {866, 2274335351375639238u},  {869, 7406780947092211765u},  {874, 7206415045487960971u},
      {932, 963500420444274639u},   {936, 16646969612613337282u}, {949, 11525293615089289614u},
      {950, 3407742216331340783u},
  };
  std::map<unsigned, std::uint64_t> found;
  for (const CodePage page : codePages()) {
    std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
    const auto take = [&](std::string_view stored) {
      const DecodedName decoded = decodeName(stored, page);
      for (const char c : decoded.text + (decoded.whole ? "+" : "-")) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
      }
      if (decoded.whole) {
        const auto again = encodeName(decoded.text, page);
        ASSERT_TRUE(again.has_value()) << codePageNumber(page) << " " << stored;
        EXPECT_EQ(decodeName(*again, page).text, decoded.text) << codePageNumber(page);
      }
    };
    for (int first = 0; first < 256; ++first) {
      take(std::string(1, static_cast<char>(first)));
      for (int second = 0; first >= 0x80 && second < 256; ++second) {
        take(std::string{static_cast<char>(first), static_cast<char>(second)});
      }
    }
    found[codePageNumber(page)] = hash;
  }
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace tq::format
