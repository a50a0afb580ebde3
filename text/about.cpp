/*
 * Matches the sole argument exactly and returns the finished text by value, so it doesn't depend
 * on the views in About.
 */
#include "text/about.h"

#include "tq_version.h"

namespace tq::text {

std::optional<std::string> aboutAnswer(std::span<const std::string> arguments, const About& about) {
  // Also keeps front() off an empty span.
  if (arguments.size() != 1) {
    return std::nullopt;
  }
  if (arguments.front() == "--help") {
    return std::string(about.usage) + std::string(about.description);
  }
  if (arguments.front() == "--version") {
    return std::string(about.program) + " " + std::string(kVersion) + "\n";
  }
  return std::nullopt;
}

}  // namespace tq::text
