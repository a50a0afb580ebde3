// tq: lists, checks, extracts, creates and converts TQ files of either
// layout.
#pragma once

#include <string>
#include <vector>

#include "host/clock.h"
#include "host/console.h"

namespace tq::cli {

// What tq learns of its process at the start.
struct Start {
  bool errorIsTerminal = false;  // where progress may be shown
  bool outputClosed = false;     // standard output was filled with the null device
  bool inputIsTerminal = false;  // an archive named - is refused there
  bool outputIsTerminal = false;
  bool inputClosed = false;  // standard input was filled with the null device
  // What progress is timed by; without one no progress is shown.
  host::Clock* clock = nullptr;
  bool pipeSignalIgnored = true;  // SIGPIPE was ignored when tq started
};

// Runs tq with the arguments after the program's name and returns the exit
// status: 0, 1 when the work failed, 2 for a usage error, kReaderGone
// (tq/messages.h) when standard output's reader went away, which main ends
// by SIGPIPE.
int runTq(host::Console& console, const std::vector<std::string>& arguments, const Start& start);

}  // namespace tq::cli
