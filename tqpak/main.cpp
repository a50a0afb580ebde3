/*
 * Wraps the three standard streams in one console and exits with the run's status.
 */
#include <string>
#include <vector>

#include "host/console.h"
#include "tqpak/tqpak.h"

int main(int argc, char** argv) {
  tq::host::useBinaryConsole();
  tq::host::HandleInput in(0);
  tq::host::HandleOutput out(1);
  tq::host::HandleOutput err(2);
  tq::host::Console console{in, out, err};
  // Drops the program's name; with argc 0 the range is empty.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return tq::tqpak::runTqpak(console, arguments);
}
