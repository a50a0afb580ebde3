// tqmake's list reader: the input is the list file.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tq::fuzz::runInScratch({data, size}, tq::fuzz::tqmakeList, tq::fuzz::Reach::listNames);
  return 0;
}
