// tqsplit: writes the member names of a plain-layout TQ file into a list file
// and unpacks every member into a file of its name.
#pragma once

#include <span>
#include <string>

#include "host/console.h"

namespace tq::interactive {

// Asks for the archive and the list on the console, unpacks the archive and
// returns the exit status (0, or 255 after a reported failure).
int runTqsplit(host::Console& console);
// The same with the command line's arguments: `--help` or `--version` alone
// is answered instead; any others are ignored.
int runTqsplit(host::Console& console, std::span<const std::string> arguments);

}  // namespace tq::interactive
