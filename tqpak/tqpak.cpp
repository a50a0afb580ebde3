// tqpak's start: checks the arguments, opens the input and runs the mode.
#include "tqpak/tqpak.h"

#include "host/file.h"
#include "tqpak/modes.h"
#include "tqpak/raw_io.h"

namespace tq::tqpak {

int runTqpak(host::Console& console, std::span<const std::string> arguments, const TqpakLimits& limits) {
  clearState();

  // 1. One argument extracts, two build.
  if (arguments.size() != 1 && arguments.size() != 2) {
    return fail(console, "Usage: tqpak xxx.tq [listfile]\n", kWrongArguments);
  }

  // 2. The last argument is the input: the archive, or the list.
  const std::string& inputName = arguments.back();
  auto input = host::File::openForReading(inputName);
  if (!input.ok()) {
    return fail(console, "Couldn't find " + inputName, kCannotRead);
  }

  // 3. The mode's result is the exit status.
  if (arguments.size() == 1) {
    return extractArchive(console, input.value);
  }
  return buildArchive(console, input.value, inputName, arguments.front(), limits);
}

}  // namespace tq::tqpak
