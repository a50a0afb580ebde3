// What tqmake and tqsplit share: the status of a reported failure, the
// message that reports it, and the opening of a run (the answer to `--help`
// and `--version`, then the two questions).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/console.h"
#include "text/about.h"

namespace tq::interactive {

inline constexpr int kFailure = 255;

// The interactive tools report on standard output, as they always did.
int fail(host::Console& console, const std::string& message);

struct Questions {
  text::About about;
  std::string_view firstPrompt;
  std::string_view secondPrompt;
};

struct Opening {
  std::optional<int> status;  // the run ends here with it: answered, or an answer refused
  std::string first;
  std::string second;
};

// Any arguments but `--help` or `--version` alone are ignored, as they always
// were. An answer longer than the buffers held is refused, never cut: a cut
// name opens a different file.
Opening openRun(host::Console& console, std::span<const std::string> arguments, const Questions& questions);

}  // namespace tq::interactive
