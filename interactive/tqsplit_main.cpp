#include "host/console.h"
#include "interactive/tqsplit.h"

int main() {
  return tq::host::runOnProcessConsole([](tq::host::Console& console) { return tq::interactive::runTqsplit(console); });
}
