#include "text/utf8.h"

namespace tq::text {

Utf8Character utf8At(std::string_view text, std::size_t at) {
  const auto byteAt = [&](std::size_t k) {
    return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0x100u;
  };
  const unsigned lead = byteAt(0);
  if (lead < 0x80) {
    return {lead, 1};
  }
  // The ranges of the second byte rule out the overlong forms (E0 80 to 9F,
  // F0 80 to 8F), the surrogates (ED A0 to BF) and what lies past U+10FFFF
  // (F4 90 up); C0, C1 and F5 up lead nothing.
  std::size_t length = 0;
  char32_t point = 0;
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0Fu;
    low = lead == 0xE0 ? 0xA0 : low;
    high = lead == 0xED ? 0x9F : high;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07u;
    low = lead == 0xF0 ? 0x90 : low;
    high = lead == 0xF4 ? 0x8F : high;
  } else {
    return {};
  }
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned next = byteAt(k);
    if (next < (k == 1 ? low : 0x80u) || next > (k == 1 ? high : 0xBFu)) {
      return {};
    }
    point = (point << 6) | (next & 0x3Fu);
  }
  return {point, length};
}

}  // namespace tq::text
