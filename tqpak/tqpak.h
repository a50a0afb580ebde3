// tqpak: the command-line archiver for the framed layout. `tqpak ARCHIVE`
// unpacks ARCHIVE; `tqpak ARCHIVE LISTFILE` builds it from the names in
// LISTFILE.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "format/blueprint.h"
#include "host/console.h"

namespace tq::tqpak {

struct TqpakLimits {
  // The largest member: its length is read back as a signed 32-bit count.
  std::uint64_t maxMemberSize = format::kMaxFramedMemberSize;
  // The last position a frame may start at: the 32-bit offset must hold it.
  // Tests lower both to reach them without writing gigabytes.
  std::uint64_t maxFrameStart = format::kMaxPosition;
};

// Runs tqpak with the arguments after the program's name and returns the exit
// status (0 to 4). Writes only to the console's out and err.
int runTqpak(host::Console& console, std::span<const std::string> arguments, const TqpakLimits& limits = {});

}  // namespace tq::tqpak
