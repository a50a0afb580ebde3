// The one escaping function, under the DOS tools' policy and tq's: what
// reaches a terminal from a name, a list word, an answer or an argument.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/shown.h"
#include "format/code_page.h"
#include "tq/place/context.h"

namespace tq::test {
namespace {

// One input and the text each policy must give for it. An escaped byte becomes four plain
// characters, so in the expectations a doubled backslash means the byte was escaped, and a single
// one means the raw byte passed through.
struct ShownCase {
  std::string label;
  std::string bytes;
  // High bytes stand here even where they are not valid UTF-8. The exception is C2 followed by 80
  // to 9F, a C1 control to a UTF-8 terminal, which has both its bytes escaped.
  std::string dos;  // as tqmake, tqsplit and tqpak show it
  // Judged as UTF-8: well-formed sequences stand, apart from controls and the bidirectional ones,
  // and bytes that form no valid sequence are escaped one by one. In E0 E1 80 80 only E0 is
  // escaped, because reading resumes at the next byte and finds a good sequence.
  std::string tq;   // as tq shows it
};

TEST(Shown, EachPolicyEscapesWhatCouldDriveItsTerminal) {
  // Some literals are split because a hex escape takes in every hex digit after it: written in one
  // piece, 07 and the letter A would be read as a single number. The C0 row gives its length,
  // since its first byte is a NUL that would otherwise end the string.
  const ShownCase cases[] = {
      {"a plain name", "A.TXT", "A.TXT", "A.TXT"},
      {"the first and last C0 bytes", std::string("\0\x1f", 2), "\\x00\\x1f", "\\x00\\x1f"},
      {"a retitle",
       "\x1b]0;X\x07"
       "A",
       "\\x1b]0;X\\x07A", "\\x1b]0;X\\x07A"},
      {"the text of an escape stays", "\\x1b", "\\x1b", "\\x1b"},
      {"blank and tilde", " ~", " ~", " ~"},
      {"DEL: a code page 437 character, a control in UTF-8", "A\x7f", "A\x7f", "A\\x7f"},
      {"single high bytes: letters in code page 437, not UTF-8", "\x80\x9b\xff", "\x80\x9b\xff", "\\x80\\x9b\\xff"},
      {"C1 controls in UTF-8, both bytes",
       "\xc2\x80"
       "A\xc2\x9b"
       "2J\xc2\x9f",
       "\\xc2\\x80A\\xc2\\x9b2J\\xc2\\x9f", "\\xc2\\x80A\\xc2\\x9b2J\\xc2\\x9f"},
      {"U+00A0 follows the C1 range", "\xc2\xa0", "\xc2\xa0", "\xc2\xa0"},
      {"a lead byte before a C1 pair", "\xc2\xc2\x9b", "\xc2\\xc2\\x9b", "\\xc2\\xc2\\x9b"},
      {"a lead byte at the end", "A\xc2", "A\xc2", "A\\xc2"},
      {"three and four bytes", "\xe2\x82\xac\xf0\x9f\x98\x80", "\xe2\x82\xac\xf0\x9f\x98\x80",
       "\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"a sequence cut short, then ASCII",
       "\xe2\x82"
       "A",
       "\xe2\x82"
       "A",
       "\\xe2\\x82A"},
      {"overlong forms", "\xc0\xaf\xe0\x80\xaf", "\xc0\xaf\xe0\x80\xaf", "\\xc0\\xaf\\xe0\\x80\\xaf"},
      {"an overlong C1 control", "\xe0\x82\x9b", "\xe0\x82\x9b", "\\xe0\\x82\\x9b"},
      {"a surrogate", "\xed\xa0\x80", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"the last code points", "\xed\x9f\xbf\xf4\x8f\xbf\xbf", "\xed\x9f\xbf\xf4\x8f\xbf\xbf",
       "\xed\x9f\xbf\xf4\x8f\xbf\xbf"},
      {"past U+10FFFF", "\xf4\x90\x80\x80\xf5", "\xf4\x90\x80\x80\xf5", "\\xf4\\x90\\x80\\x80\\xf5"},
      {"a bad byte, then a good sequence", "\xe0\xe1\x80\x80", "\xe0\xe1\x80\x80", "\\xe0\xe1\x80\x80"},
      // Bidirectional controls reorder a name: escaped by tq, every byte;
      // their neighbours stand.
      {"U+202E, right-to-left override",
       "C\xe2\x80\xae"
       "TXT.EXE",
       "C\xe2\x80\xae"
       "TXT.EXE",
       "C\\xe2\\x80\\xaeTXT.EXE"},
      {"U+200E and U+200F, the marks", "\xe2\x80\x8e\xe2\x80\x8f", "\xe2\x80\x8e\xe2\x80\x8f",
       "\\xe2\\x80\\x8e\\xe2\\x80\\x8f"},
      {"U+202A to U+202E, the embeddings", "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad",
       "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad",
       "\\xe2\\x80\\xaa\\xe2\\x80\\xab\\xe2\\x80\\xac\\xe2\\x80\\xad"},
      {"U+2066 to U+2069, the isolates", "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9",
       "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9",
       "\\xe2\\x81\\xa6\\xe2\\x81\\xa7\\xe2\\x81\\xa8\\xe2\\x81\\xa9"},
      {"beside them: U+200D, U+2029, U+202F, U+2065, U+206A",
       "\xe2\x80\x8d\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
       "\xe2\x80\x8d\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
       "\xe2\x80\x8d\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
      {"a bidirectional control cut short", "\xe2\x80", "\xe2\x80", "\\xe2\\x80"},
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(text::shown(c.bytes, text::kDos), c.dos);
    EXPECT_EQ(text::shown(c.bytes, text::kTq), c.tq);
  }
}

// A stored name is code page 437: decoded, only C0 and DEL are controls, so
// C2 9B in a stored name is two letters, never U+009B.
TEST(Shown, EveryStoredByteIsALetterForTqButTheControls) {
  // Lower case, as the escapes are written.
  static constexpr char kHex[] = "0123456789abcdef";
  // Wider than a byte, so that the count can reach 256 and end the loop.
  for (unsigned byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    // The count form makes a string of one byte even for zero.
    const std::string stored(1, static_cast<char>(byte));
    // 80 to 9F are left out, since in code page 437 they are letters rather than C1 controls.
    const bool control = byte < 0x20 || byte == 0x7F;
    // For 1B the digits are 1 and b, from 1B >> 4 and 1B & 15. For a letter the decoded text is
    // its own expectation, as it must come through unchanged.
    EXPECT_EQ(cli::shownName(format::decodeCodePage437(stored)),
              control ? std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15] : format::decodeCodePage437(stored));
  }
  // C2 decodes to U+252C and 9B to U+00A2, five bytes of UTF-8 in all, and 2J follows as it is.
  // Undecoded, the same pair would be escaped as a C1 control, as the table above shows, so
  // decoding has to come first.
  EXPECT_EQ(cli::shownName(format::decodeCodePage437("\xc2\x9b"
                                                     "2J")),
            "\xe2\x94\xac\xc2\xa2"
            "2J");
}

}  // namespace
}  // namespace tq::test
