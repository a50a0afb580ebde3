// Words from text (list files and standard input, as the interactive tools
// read them): runs of bytes without white space.
#pragma once

#include <cstddef>
#include <string>

#include "host/console.h"

namespace tq::interactive {

struct Word {
  bool found = false;    // false: the text ended before a word began
  std::string text;      // up to the first NUL, at most the kept length
  bool tooLong = false;  // the part before the NUL was longer than kept
  // A byte from 0x01 to 0x1F in the part before the NUL that was not kept:
  // a cut word must not hide what its kept part would show.
  bool controlPastKept = false;
};

class WordReader {
 public:
  explicit WordReader(host::ByteInput& in) : in_(in) {}

  // Skips white space (space, tab, LF, CR, VT, FF), then reads one word. At
  // most maxLength bytes are kept; the rest of a longer word is consumed.
  Word next(std::size_t maxLength);
  // The read error that ended the text, 0 if it simply ended.
  int error() const { return in_.error(); }

 private:
  int get();
  host::ByteInput& in_;
  bool ended_ = false;
};

// The two answers of an interactive tool, each prompt written unbuffered so
// it shows before its answer is read. An answer longer than maxLength is
// refused, never cut: a cut name opens a different file. After a refused
// first answer the second question is not asked.
struct Answers {
  std::string first;
  std::string second;
  bool tooLong = false;
};
Answers askTwo(host::ByteOutput& out, WordReader& answers, std::string_view firstPrompt, std::string_view secondPrompt,
               std::size_t maxLength);

}  // namespace tq::interactive
