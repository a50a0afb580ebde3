#include "host/about.h"

#include "tq_version.h"

namespace tq::host {

std::optional<int> answerAbout(Console& console, std::span<const std::string> arguments, const About& about) {
  if (arguments.size() != 1) {
    return std::nullopt;
  }
  // What the console does with the answer does not change the status.
  if (arguments.front() == "--help") {
    (void)writeText(console.out, std::string(about.usage) + std::string(about.description));
    return 0;
  }
  if (arguments.front() == "--version") {
    (void)writeText(console.out, std::string(about.program) + " " + std::string(kVersion) + "\n");
    return 0;
  }
  return std::nullopt;
}

}  // namespace tq::host
