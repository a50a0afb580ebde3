// tqsplit's check of the directory and its extraction: the input is the
// archive.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tq::fuzz::runInScratch({data, size}, tq::fuzz::tqsplitArchive, tq::fuzz::Reach::archiveOnly);
  return 0;
}
