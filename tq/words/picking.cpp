/*
 * Words what a selection missed: arguments that matched no member, and names too short for the
 * stripping asked for.
 */
#include "tq/words/picking.h"

#include "tq/words/shown.h"

namespace tq::cli {

std::vector<std::string> unpickedProblems(std::string_view shownSource, const std::vector<std::string>& arguments,
                                          const Picked& picked) {
  std::vector<std::string> problems;
  for (const std::size_t a : picked.unpicked) {
    problems.push_back(std::string(shownSource) + " holds no member " + shownPath(arguments[a]));
  }
  return problems;
}

std::string strippedAwayNote(std::size_t count, std::string_view noun, unsigned parts) {
  // Stripping 2 parts leaves out names with fewer than 3. Widening before adding keeps the largest
  // count from wrapping to 0.
  return "--strip-components " + std::to_string(parts) + " left out " + counted(count, noun) + " with fewer than " +
         counted(std::uint64_t{parts} + 1, "part");
}

}  // namespace tq::cli
