/*
 * Answers an about request if the arguments make one, otherwise asks the two questions and keeps
 * their answers. A set status tells the caller to stop with it; while it is empty, first and
 * second hold the answers.
 */
#include "interactive/opening.h"

#include <utility>

#include "interactive/words.h"

namespace tq::interactive {
namespace {

constexpr std::size_t kMaxAnswer = 99;  // the answer buffers hold 100 characters

}  // namespace

// The status is the same whether or not the message could be written, so callers can return the
// call itself.
int fail(host::Console& console, const std::string& message) {
  (void)host::writeText(console.out, message);
  return kFailure;
}

Opening openRun(host::Console& console, std::span<const std::string> arguments, const Questions& questions) {
  Opening opening;
  if (const auto answer = text::aboutAnswer(arguments, questions.about)) {
    // What the console does with the answer does not change the status.
    (void)host::writeText(console.out, *answer);
    opening.status = 0;
    return opening;
  }
  WordReader words(console.in);
  Answers answers = askTwo(console.out, words, questions.firstPrompt, questions.secondPrompt, kMaxAnswer);
  if (answers.tooLong) {
    opening.status = fail(console, "answer too long (" + std::to_string(kMaxAnswer) + " characters at most)\n");
    return opening;
  }
  opening.first = std::move(answers.first);
  opening.second = std::move(answers.second);
  return opening;
}

}  // namespace tq::interactive
