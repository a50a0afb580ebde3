// tqpak's build mode reading its list: the input is the list file.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tq::fuzz::runInScratch({data, size}, tq::fuzz::tqpakList, tq::fuzz::Reach::listNames);
  return 0;
}
