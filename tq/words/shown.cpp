/*
 * Holds the small pieces that the other wordings are built from: escaped names, lists of choices
 * and counts with their nouns.
 */
#include "tq/words/shown.h"

#include "text/shown.h"

namespace tq::cli {

std::string shownName(std::string_view name) { return text::shown(name, text::kTq); }

std::string shownPath(std::string_view path) { return text::shown(path, text::kTq); }

std::string shownArchive(const std::string& path) { return path == "-" ? "standard input" : shownPath(path); }

std::string eitherOf(const std::vector<std::string>& words) {
  std::string text;
  for (std::size_t k = 0; k < words.size(); ++k) {
    // Three words give "a, b or c"; the last is tested after the first, so a single word gets no
    // "or".
    text += (k == 0 ? "" : k + 1 == words.size() ? " or " : ", ") + words[k];
  }
  return text;
}

std::string counted(std::uint64_t count, std::string_view noun) {
  // The noun comes in the singular: 2 and "entry" give "2 entries", and 0 takes the plural too.
  if (count != 1 && noun.ends_with("y")) {
    return std::to_string(count) + " " + std::string(noun.substr(0, noun.size() - 1)) + "ies";
  }
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

}  // namespace tq::cli
