// The one reading of UTF-8: every program that takes text apart into
// characters reads it here, so that what one calls a character no other
// reads as something else.
#pragma once

#include <cstddef>
#include <string_view>

namespace tq::text {

struct Utf8Character {
  char32_t point = 0;
  std::size_t length = 0;  // its bytes; 0 where none begins
};

// The character whose UTF-8 form begins at text[at]: the shortest form of a
// code point up to U+10FFFF that is no surrogate. Any other bytes (an
// overlong "/" among them, which must not pass for one), a sequence cut by
// the end, and a position past it begin none.
Utf8Character utf8At(std::string_view text, std::size_t at);

}  // namespace tq::text
