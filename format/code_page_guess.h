// Which code page an archive's names were most likely stored in, judged from
// the names alone. Detectors trained on running text are weakest on DOS
// names: a few letters, upper case, a dot and an extension. So each code page
// is scored on how plausible its reading is as DOS file names: letters of one
// script a word, in the case DOS stored them (a lower-case letter whose upper
// case the page holds would have been folded), few box-drawing or other
// graphic characters, and, in the double-byte pages, letters from the part of
// the table text is mostly written in.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "format/code_page.h"

namespace tq::format {

struct CodePageGuess {
  CodePage page = CodePage::cp437;
  // How sure the guess is, in [0, 1]: how plausible its reading is, how far
  // ahead of the next reading it is, and how many bytes it rests on.
  double confidence = 1.0;
  bool ascii = true;  // no name holds a byte above 0x7F (then 437, sure)
  // The other code pages that read every name the same as the guess.
  std::vector<CodePage> same;
  // Those reading them otherwise that it cannot tell from the guess: nearly
  // as plausible, or apart in one character only.
  std::vector<CodePage> close;
};

// A guess at or above this confidence is taken as the names' code page.
inline constexpr double kConfidentGuess = 0.8;

CodePageGuess guessCodePage(std::span<const std::string> storedNames);

}  // namespace tq::format
