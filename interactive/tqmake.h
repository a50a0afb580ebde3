// tqmake: packs the files named in a list file into a plain-layout TQ file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "format/layout.h"
#include "host/console.h"

namespace tq::interactive {

struct TqmakeLimits {
  // The largest archive the 32-bit offsets can describe. Tests lower it to
  // reach the limit without writing gigabytes.
  std::uint64_t maxArchiveSize = format::kMaxPosition;
};

// Asks for the archive and the list on the console, builds the archive and
// returns the exit status (0, or 255 after a reported failure).
int runTqmake(host::Console& console, const TqmakeLimits& limits = {});
// The same with the command line's arguments: `--help` or `--version` alone
// is answered instead; any others are ignored.
int runTqmake(host::Console& console, std::span<const std::string> arguments, const TqmakeLimits& limits = {});

}  // namespace tq::interactive
