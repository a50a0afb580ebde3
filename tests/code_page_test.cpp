// The DOS code pages names are stored in, both ways, alike on every host.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "format/code_page.h"

namespace tq::format {
namespace {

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
