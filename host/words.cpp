/*
 * Splits raw input into words at white space and asks two questions whose answers are one word
 * each. WordReader::next builds on get, which takes kCtrlZ as the end of input and remembers it,
 * so later calls read nothing more. askTwo takes both answers from one reader, in order, and gives
 * up after a first answer that is too long.
 */
#include "host/words.h"

#include <utility>

namespace tq::host {
namespace {

bool isWhiteSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

int WordReader::get() {
  if (ended_) {
    return kEndOfInput;
  }
  const int c = in_.get();
  if (c == kEndOfInput || c == kCtrlZ) {
    ended_ = true;
    return kEndOfInput;
  }
  return c;
}

Word WordReader::next(std::size_t maxLength) {
  Word word;
  int c = get();
  while (isWhiteSpace(c)) {
    c = get();
  }
  if (c == kEndOfInput) {
    return word;
  }
  word.found = true;
  bool afterNul = false;
  for (; c != kEndOfInput && !isWhiteSpace(c); c = get()) {
    if (afterNul) {
      continue;
    }
    // What follows a NUL is read to the word's end but dropped, so a word starting with NUL is
    // found yet empty.
    if (c == 0) {
      afterNul = true;
    } else if (word.text.size() < maxLength) {
      word.text.push_back(static_cast<char>(c));
    } else {
      // With maxLength 3, abcde keeps abc and gets here at d.
      word.tooLong = true;
      word.controlPastKept = word.controlPastKept || c < 0x20;
    }
  }
  return word;
}

Answers askTwo(ByteOutput& out, WordReader& answers, std::string_view firstPrompt, std::string_view secondPrompt,
               std::size_t maxLength) {
  // A prompt that cannot be shown does not stop the run: the answers may come
  // from a file, and the archive is the job.
  Answers result;
  (void)writeRaw(out, firstPrompt);
  Word first = answers.next(maxLength);
  if (first.tooLong) {
    result.tooLong = true;
    return result;
  }
  (void)writeRaw(out, secondPrompt);
  Word second = answers.next(maxLength);
  result.tooLong = second.tooLong;
  result.first = std::move(first.text);
  result.second = std::move(second.text);
  return result;
}

}  // namespace tq::host
