/*
 * Settles which code page an archive's member names are read in and words the notes that tell the
 * user. A page the user gave is left alone; otherwise settleCodePage guesses from the names'
 * stored bytes and, by the choice made and the confidence, hints, decodes the names again or
 * refuses. The functions before it turn the guess into text for those messages. The archive is
 * changed in place, so callers settle the page before they use the decoded names.
 */
#include "tq/cli/code_page_choice.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "format/code_page_guess.h"

namespace tq::cli {
namespace {

std::string number(format::CodePage page) { return std::to_string(format::codePageNumber(page)); }

std::string numbers(const std::vector<format::CodePage>& pages) {
  std::vector<std::string> words;
  for (const format::CodePage page : pages) {
    words.push_back(number(page));
  }
  return eitherOf(words);
}

// "; 857 and 858 read them the same" and alike, "" where there are none.
std::string alikeClause(const format::CodePageGuess& guess) {
  // Each part opens with its own "; ", so either, both or neither can follow the confidence inside
  // the note's parentheses.
  std::string clause;
  if (!guess.same.empty()) {
    clause += "; " + numbers(guess.same) + (guess.same.size() == 1 ? " reads" : " read") + " them the same";
  }
  if (!guess.close.empty()) {
    clause += "; it cannot tell it from " + numbers(guess.close);
  }
  return clause;
}

}  // namespace

// Rounds to whole hundredths first, then splits them: 0.934 gives 93 and "0.93", 0.05 gives 5 and
// needs the padding zero for "0.05", 0.996 gives 100 and "1.00". The sign is not handled, so
// confidence must not be negative. Decisions compare the unrounded value.
std::string shownConfidence(double confidence) {
  const long hundredths = std::lround(confidence * 100);
  const std::string digits = std::to_string(hundredths % 100);
  return std::to_string(hundredths / 100) + "." + (digits.size() == 1 ? "0" : "") + digits;
}

int settleCodePage(Context& context, TqArchive& archive, const std::string& shown, PageChoice choice, bool writes) {
  if (choice == PageChoice::given) {
    return kSucceeded;
  }
  // The guess needs the bytes as stored: member.name has already been through a code page.
  std::vector<std::string> stored;
  stored.reserve(archive.members.size());
  for (const Member& member : archive.members) {
    stored.push_back(member.stored);
  }
  const format::CodePageGuess guess = format::guessCodePage(stored);
  if (guess.ascii) {
    return kSucceeded;
  }
  const std::string page = number(guess.page);
  const std::string confidence = shownConfidence(guess.confidence);
  if (choice == PageChoice::defaulted) {
    // 437 also counts as the guess when it is among the pages that read these names the same,
    // since -e would then change nothing.
    const bool same437 = guess.page == format::CodePage::cp437 ||
                         std::find(guess.same.begin(), guess.same.end(), format::CodePage::cp437) != guess.same.end();
    if (!writes && !same437 && guess.confidence >= format::kConfidentGuess) {
      note(context, "the names may be code page " + page + " (confidence " + confidence + "): give -e " + page);
    }
    return kSucceeded;
  }
  if (guess.confidence < format::kConfidentGuess) {
    if (writes) {
      return complain(context, "cannot tell the code page of " + shown + "'s names: give --code-page");
    }
    note(context, "names read as code page 437 (the guess, " + page + ", is not sure: confidence " + confidence +
                      alikeClause(guess) + ")");
    return kSucceeded;
  }
  // The page and the names change together, because runAdd encodes new names in archive.codePage.
  // whole is set again too, as it depends on the page that decoded the name.
  archive.codePage = guess.page;
  for (Member& member : archive.members) {
    format::DecodedName decoded = format::decodeName(member.stored, guess.page);
    member.name = std::move(decoded.text);
    member.whole = decoded.whole;
  }
  note(context, "names read as code page " + page + " (guessed, confidence " + confidence + alikeClause(guess) + ")");
  return kSucceeded;
}

}  // namespace tq::cli
