// What every tool answers to `--help` and `--version` given alone: the one
// pair of options the tools take.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tq::text {

struct About {
  std::string_view program;      // "tqpak"
  std::string_view usage;        // the usage line, "\n" included
  std::string_view description;  // one line, "\n" included
};

// With `--help` as the only argument: the usage line and the description;
// with `--version` alone: the program's name and the project's version. The
// program writes it to standard output with status 0; nullopt for any other
// arguments.
std::optional<std::string> aboutAnswer(std::span<const std::string> arguments, const About& about);

}  // namespace tq::text
