// convert's reading of sources of other formats, held to libarchive's own
// reading: the input is the source.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "fuzz/drivers.h"

// A small input may unpack to gigabytes: the spool, an unnamed file in
// TMPDIR (memory, under fuzz/run.sh), stops at 64 MiB as a full disk
// would stop it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit most{64 * 1024 * 1024, 64 * 1024 * 1024};
  (void)setrlimit(RLIMIT_FSIZE, &most);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tq::fuzz::Run run = tq::fuzz::otherFormats({data, size});
  if (!run.problem.empty()) {
    std::fprintf(stderr, "other formats: %s\n%s", run.problem.c_str(), run.out.c_str());
    std::abort();
  }
  return 0;
}
