/*
 * Hands the command line, without the program name, to the splitter running on the process's
 * console.
 */
#include <string>
#include <vector>

#include "host/console.h"
#include "interactive/tqsplit.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return tq::host::runOnProcessConsole(
      [&](tq::host::Console& console) { return tq::interactive::runTqsplit(console, arguments); });
}
