// Bytes as the programs' messages, listings and notes show them: whatever
// could drive a terminal becomes `\x` and two lower-case hex digits, so no
// name, list word, answer or argument can retitle a window or clear a screen.
// The backslash itself stays, as DOS names hold it.
#pragma once

#include <string>
#include <string_view>

namespace tq::text {

// What is escaped besides what every program escapes: the bytes 0x00 to 0x1F
// and the UTF-8 form of U+0080 to U+009F (C2 80 to C2 9F, both bytes), the
// C1 controls a UTF-8 terminal acts on.
struct Escaping {
  bool del;      // 0x7F
  bool notUtf8;  // every byte that is not part of a well-formed UTF-8 sequence
  // The UTF-8 form of the bidirectional controls (U+200E, U+200F, U+202A to
  // U+202E, U+2066 to U+2069), every byte: they reorder what follows them on
  // the line, so `C<U+202E>TXT.EXE` would read as a name ending in `.TXT`.
  bool bidi;
};

// The DOS tools print a name's own bytes: a single byte from 0x7F up is a
// code page 437 character, printed as it is.
inline constexpr Escaping kDos{.del = false, .notUtf8 = false, .bidi = false};
// tq prints UTF-8: DEL is a control there, a byte that is not UTF-8 would
// reach the terminal as something other than the name, and so would a name
// that a bidirectional control reorders.
inline constexpr Escaping kTq{.del = true, .notUtf8 = true, .bidi = true};

std::string shown(std::string_view bytes, Escaping escaping);

// The bytes as two lower-case hexadecimal digits each ("1f8b"): a name's
// stored bytes in a listing, a checksum as sha256sum prints it.
std::string hexOf(std::string_view bytes);

}  // namespace tq::text
