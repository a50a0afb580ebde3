// What every tool answers to `--help` and `--version` given alone: the one
// pair of options the tools take.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/console.h"

namespace tq::host {

struct About {
  std::string_view program;      // "tqpak"
  std::string_view usage;        // the usage line, "\n" included
  std::string_view description;  // one line, "\n" included
};

// With `--help` as the only argument: the usage line and the description on
// standard output; with `--version` alone: the program's name and the
// project's version. Either gives status 0; nullopt for any other arguments.
std::optional<int> answerAbout(Console& console, std::span<const std::string> arguments, const About& about);

}  // namespace tq::host
