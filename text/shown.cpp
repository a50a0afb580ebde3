/*
 * Turns bytes into text for display, either escaping some of them or writing each as two hex
 * digits. The escaping is one pass that tests each position for a C1 pair, then a bidirectional
 * control, then a lone byte to escape, and copies what is left unchanged. Every branch steps past
 * exactly the bytes it wrote.
 */
#include "text/shown.h"

#include <cstddef>

#include "text/utf8.h"

namespace tq::text {
namespace {

// Past the end this gives 0x100, which equals no byte, so callers may look ahead without checking
// the size.
unsigned byteAt(std::string_view bytes, std::size_t at) {
  return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0x100u;
}

constexpr char kHex[] = "0123456789abcdef";

void appendEscaped(std::string& out, unsigned byte) {
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0Fu];
}

// Whether bytes[at] starts the UTF-8 form of a bidirectional control:
// E2 80 8E/8F (U+200E, U+200F), E2 80 AA to AE (U+202A to U+202E), E2 81 A6
// to A9 (U+2066 to U+2069).
bool bidiAt(std::string_view bytes, std::size_t at) {
  if (byteAt(bytes, at) != 0xE2) {
    return false;
  }
  const unsigned second = byteAt(bytes, at + 1);
  const unsigned third = byteAt(bytes, at + 2);
  return (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE))) ||
         (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

}  // namespace

std::string shown(std::string_view bytes, Escaping escaping) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const unsigned byte = byteAt(bytes, at);
    const unsigned next = byteAt(bytes, at + 1);
    // Tested before utf8At, which would accept C2 85 as a well-formed character and let it be
    // copied.
    if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      appendEscaped(out, byte);
      appendEscaped(out, next);
      at += 2;
      continue;
    }
    if (escaping.bidi && bidiAt(bytes, at)) {
      // bidiAt has matched all three bytes, so none is the 0x100 that would index past the digits
      // in appendEscaped.
      for (std::size_t k = 0; k < 3; ++k) {
        appendEscaped(out, byteAt(bytes, at + k));
      }
      at += 3;
      continue;
    }
    // Without notUtf8 each byte counts as a character of its own, so length is 0 only for
    // malformed UTF-8.
    const std::size_t length = escaping.notUtf8 ? utf8At(bytes, at).length : 1;
    if (byte < 0x20 || (byte == 0x7F && escaping.del) || length == 0) {
      appendEscaped(out, byte);
      // Only one byte is passed, and the next is judged afresh: with kTq, E2 82 41 becomes
      // \xe2\x82A.
      ++at;
      continue;
    }
    out.append(bytes.substr(at, length));
    at += length;
  }
  return out;
}

std::string hexOf(std::string_view bytes) {
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (const char c : bytes) {
    // The cast keeps a byte from 0x80 up from becoming a negative index where char is signed; 0x8B
    // gives 8, then b.
    hex += kHex[static_cast<unsigned char>(c) >> 4];
    hex += kHex[static_cast<unsigned char>(c) & 0x0Fu];
  }
  return hex;
}

}  // namespace tq::text
