/*
 * Runs tqmake on the process console, handing it no command-line arguments.
 */
#include "host/console.h"
#include "interactive/tqmake.h"

int main() {
  return tq::host::runOnProcessConsole([](tq::host::Console& console) { return tq::interactive::runTqmake(console); });
}
