// tqpak's start: checks the arguments, opens the input and runs the mode.
#include "tqpak/tqpak.h"

#include <algorithm>

#include "text/about.h"
#include "host/file.h"
#include "text/shown.h"
#include "tqpak/modes.h"
#include "tqpak/run.h"

namespace tq::tqpak {
namespace {

constexpr std::string_view kUsage = "Usage: tqpak xxx.tq [listfile]\n";
constexpr text::About kAbout{
    "tqpak", kUsage, "Unpacks a TQ file in the framed layout, or builds one from the files a list file names.\n"};

}  // namespace

int runTqpak(host::Console& console, std::span<const std::string> arguments, const TqpakLimits& limits) {
  PakRun run(console);
  if (const auto answer = text::aboutAnswer(arguments, kAbout)) {
    run.say(*answer);  // what the console does with it does not change the status
    return kDone;
  }

  // One argument extracts, two build. An option is none that tqpak knows,
  // never a file to create: `./-x` names such a file, `-` alone is one.
  const auto isOption = [](const std::string& argument) { return argument.size() > 1 && argument[0] == '-'; };
  if ((arguments.size() != 1 && arguments.size() != 2) || std::any_of(arguments.begin(), arguments.end(), isOption)) {
    return run.fail(kUsage, kWrongArguments);
  }

  // The last argument is the input: the archive, or the list.
  const std::string& inputName = arguments.back();
  auto input = host::File::openForReading(inputName);
  if (!input.ok()) {
    return run.fail("Couldn't find " + text::shown(inputName, text::kDos), kCannotRead);
  }

  // The mode's result is the exit status.
  if (arguments.size() == 1) {
    return extractArchive(run, input.value);
  }
  return buildArchive(run, input.value, inputName, arguments.front(), limits);
}

}  // namespace tq::tqpak
