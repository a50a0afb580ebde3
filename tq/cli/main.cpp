/*
 * Gathers the arguments and the state of the three standard streams, runs the command on the
 * process's console and turns its status into the way the process ends.
 */
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/console.h"
#include "tq/place/context.h"
#include "tq/cli/tq.h"

int main(int argc, char** argv) {
  // Skips the program name; with argc 0 both ends are argv and the list is empty.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const bool errorIsTerminal = tq::host::isTerminal(2);
  const bool inputIsTerminal = tq::host::isTerminal(0);
  const bool outputIsTerminal = tq::host::isTerminal(1);
  tq::host::SteadyClock clock;
  const int status =
      tq::host::runOnProcessConsoleTelling([&](tq::host::Console& console, const tq::host::ClosedAtStart& closed) {
        return tq::cli::runTq(console, arguments,
                              {errorIsTerminal, closed.output, inputIsTerminal, outputIsTerminal, closed.input, &clock,
                               closed.pipeSignalIgnored});
      });
  if (status == tq::cli::kReaderGone) {
    tq::host::endByPipeSignal();
  }
  return status;
}
