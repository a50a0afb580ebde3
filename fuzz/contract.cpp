// The readers held to one another: the input is an archive, judged in process
// by the plans of tqsplit and tqpak and by what tq reads and check finds.
// Nothing is written to disk.
#include <cstdio>
#include <cstdlib>

#include "fuzz/drivers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tq::fuzz::Run run = tq::fuzz::contract({data, size});
  if (!run.problem.empty()) {
    std::fprintf(stderr, "contract broken: %s\n%s", run.problem.c_str(), run.out.c_str());
    std::abort();
  }
  return 0;
}
