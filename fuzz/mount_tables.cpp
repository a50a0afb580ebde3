// The tables tq mount builds, on hostile archives: the input is the archive,
// read in each layout; nothing is mounted and nothing written to disk.
#include <cstdio>
#include <cstdlib>

#include "fuzz/drivers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tq::fuzz::Run run = tq::fuzz::mountTables({data, size});
  if (!run.problem.empty()) {
    std::fprintf(stderr, "mount tables broken: %s\n%s", run.problem.c_str(), run.out.c_str());
    std::abort();
  }
  return 0;
}
