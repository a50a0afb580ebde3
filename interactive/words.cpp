/*
 * Splits a byte stream into words and asks the interactive tools' two questions. All bytes come
 * through one private step that turns the first Ctrl-Z or end of input into a lasting end, so both
 * answers of askTwo share one reader and its position.
 */
#include "interactive/words.h"

#include <utility>

#include "format/member_name.h"

namespace tq::interactive {
int WordReader::get() {
  if (ended_) {
    return host::kEndOfInput;
  }
  const int c = in_.get();
  if (c == host::kEndOfInput || c == format::kCtrlZ) {
    ended_ = true;
    return host::kEndOfInput;
  }
  return c;
}

Word WordReader::next(std::size_t maxLength) {
  Word word;
  int c = get();
  while (format::isListWhiteSpace(c)) {
    c = get();
  }
  if (c == host::kEndOfInput) {
    return word;
  }
  word.found = true;
  bool afterNul = false;
  // The white space that ends the word is consumed with it. Bytes behind a NUL are read but
  // dropped, so "ab", NUL, "cd" gives "ab" and is not too long.
  for (; c != host::kEndOfInput && !format::isListWhiteSpace(c); c = get()) {
    if (afterNul) {
      continue;
    }
    if (c == 0) {
      afterNul = true;
    } else if (word.text.size() < maxLength) {
      word.text.push_back(static_cast<char>(c));
    } else {
      word.tooLong = true;
      word.controlPastKept = word.controlPastKept || c < 0x20;
    }
  }
  return word;
}

Answers askTwo(host::ByteOutput& out, WordReader& answers, std::string_view firstPrompt, std::string_view secondPrompt,
               std::size_t maxLength) {
  // A prompt that cannot be shown does not stop the run: the answers may come
  // from a file, and the archive is the job.
  Answers result;
  (void)host::writeRaw(out, firstPrompt);
  Word first = answers.next(maxLength);
  if (first.tooLong) {
    result.tooLong = true;
    return result;
  }
  (void)host::writeRaw(out, secondPrompt);
  Word second = answers.next(maxLength);
  result.tooLong = second.tooLong;
  result.first = std::move(first.text);
  result.second = std::move(second.text);
  return result;
}

}  // namespace tq::interactive
