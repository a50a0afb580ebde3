#include "host/console.h"
#include "interactive/tqsplit.h"

int main() {
  tq::host::useBinaryConsole();
  tq::host::HandleInput in(0);
  tq::host::HandleOutput out(1);
  tq::host::HandleOutput err(2);
  tq::host::Console console{in, out, err};
  return tq::interactive::runTqsplit(console);
}
