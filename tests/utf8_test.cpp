// The one reading of UTF-8: shortest forms of code points, nothing else.
#include <gtest/gtest.h>

#include <string_view>

#include "text/utf8.h"

namespace tq::text {
namespace {

using namespace std::string_view_literals;

// A refused row expects point 0 as well as length 0, since utf8At then returns a default
// Utf8Character and none of the bits gathered so far.
TEST(Utf8, ReadsTheShortestFormOfEachCodePointAndNothingElse) {
  struct Case {
    std::string_view label;
    std::string_view bytes;
    char32_t point;
    std::size_t length;  // 0: no character begins there
  };
  // Accepted rows sit on the edges of each length, with refused ones just beyond some of them: ED
  // 9F BF is U+D7FF, while ED A0 80 would be U+D800. NUL needs the sv suffix, because a view made
  // from a bare literal stops at its first NUL and would be empty. The literal after C3 is split
  // so that the A is not taken as another hex digit.
  const Case cases[] = {
      {"NUL", "\0"sv, 0, 1},
      {"ASCII", "A", 'A', 1},
      {"two bytes, the least", "\xc2\x80", 0x80, 2},
      {"two bytes, the most", "\xdf\xbf", 0x7FF, 2},
      {"three bytes, the least", "\xe0\xa0\x80", 0x800, 3},
      {"three bytes, below the surrogates", "\xed\x9f\xbf", 0xD7FF, 3},
      {"three bytes, above them", "\xee\x80\x80", 0xE000, 3},
      {"four bytes, the least", "\xf0\x90\x80\x80", 0x10000, 4},
      {"four bytes, the last code point", "\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
      {"an overlong /", "\xc0\xaf", 0, 0},
      {"an overlong NUL", "\xc1\x80", 0, 0},
      {"an overlong three-byte form", "\xe0\x9f\xbf", 0, 0},
      {"an overlong four-byte form", "\xf0\x8f\xbf\xbf", 0, 0},
      {"a surrogate", "\xed\xa0\x80", 0, 0},
      {"past U+10FFFF", "\xf4\x90\x80\x80", 0, 0},
      {"a lead past F4", "\xf5\x80\x80\x80", 0, 0},
      {"a continuation byte alone", "\x80", 0, 0},
      {"cut by the end", "\xe2\x82", 0, 0},
      {"a lead before ASCII",
       "\xc3"
       "A",
       0, 0},
      {"nothing", "", 0, 0},
  };
  for (const Case& c : cases) {
    const Utf8Character character = utf8At(c.bytes, 0);
    EXPECT_EQ(character.length, c.length) << c.label;
    EXPECT_EQ(character.point, c.point) << c.label;
  }
  EXPECT_EQ(utf8At("A\xc3\x87", 1).point, U'\u00C7');  // from the middle of a text
  // Position 1 equals the size, so the lead reads as 0x100, which no range accepts.
  EXPECT_EQ(utf8At("A", 1).length, 0u);                // past its end
}

}  // namespace
}  // namespace tq::text
