// tqsplit: writes the member names of a plain-layout TQ file into a list file
// and unpacks every member into a file of its name.
#pragma once

#include "host/console.h"

namespace tq::interactive {

// Asks for the archive and the list on the console, unpacks the archive and
// returns the exit status (0, or 255 after a reported failure).
int runTqsplit(host::Console& console);

}  // namespace tq::interactive
