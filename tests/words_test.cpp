// interactive/'s word reader over the standard input, as tqmake and tqsplit
// read their answers and lists.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "interactive/words.h"
#include "support/memory_console.h"

namespace tq::interactive {
namespace {

using interactive::Word;
using interactive::WordReader;

// Gathers words until next finds none, with + behind each one that was too long, so that a single
// list comparison checks both text and flag.
std::vector<std::string> allWords(std::string_view text, std::size_t maxLength = 100) {
  test::MemoryInput in(text);
  WordReader reader(in);
  std::vector<std::string> words;
  // The loop tests found and not the text, because a word that starts with NUL is found with empty
  // text and others may follow it.
  for (Word w = reader.next(maxLength); w.found; w = reader.next(maxLength)) {
    words.push_back(w.text + (w.tooLong ? "+" : ""));
  }
  return words;
}

TEST(WordReaderTest, SplitsOnWhiteSpaceAndStopsAtCtrlZ) {
  using Words = std::vector<std::string>;
  struct Case {
    std::string_view label;
    std::string text;
    Words words;
  };
  // Texts holding a NUL are built with their length, as a string made from the bare literal would
  // end at that NUL.
  const Case cases[] = {
      {"empty", "", {}},
      {"white space only", " \t\r\n\v\f", {}},
      {"one per line, CRLF", "A.DAT\r\nB.DAT\r\n", {"A.DAT", "B.DAT"}},
      {"several on a line", "A B\tC", {"A", "B", "C"}},
      {"no line end at the end", "\n\nLAST", {"LAST"}},
      {"high bytes belong to words", "\x80\xE9t\xFF x", {"\x80\xE9t\xFF", "x"}},
      {"Ctrl-Z ends the text",
       "A\r\nB\x1A"
       "C D",
       {"A", "B"}},
      {"Ctrl-Z alone",
       "\x1A"
       "A",
       {}},
      {"a word is used up to its NUL", std::string("AB\0CD E", 7), {"AB", "E"}},
      {"a word starting with NUL is empty", std::string("\0X Y", 4), {"", "Y"}},
      {"longer than kept", "ABCDEFGHIJ HI", {"ABCDEFGH+", "HI"}},
      {"long tail after NUL is not too long", std::string("AB\0CDEFGHIJK", 13), {"AB"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(allWords(c.text, 8), c.words) << c.label;
  }
}

TEST(WordReaderTest, StaysEndedAfterCtrlZ) {
  test::MemoryInput in(
      "A\x1A"
      "B");
  WordReader reader(in);
  EXPECT_EQ(reader.next(10).text, "A");
  EXPECT_FALSE(reader.next(10).found);
  // Asked once more, the reader must still not go on to the B behind the Ctrl-Z.
  EXPECT_FALSE(reader.next(10).found);
}

}  // namespace
}  // namespace tq::interactive
