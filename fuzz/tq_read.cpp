// tq check and tq list on hostile archives: the input is the archive.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tq::fuzz::runInScratch({data, size}, tq::fuzz::tqRead, tq::fuzz::Reach::archiveOnly);
  return 0;
}
