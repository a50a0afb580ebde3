#include "tests/support/swapper.h"

#include <utility>

#ifdef __linux__
#include <fcntl.h>
#include <stdio.h>
#endif

#include "tests/support/scratch.h"

namespace tq::test {

#ifdef __linux__
bool canSwapNames() { return true; }
#else
bool canSwapNames() { return false; }
#endif

Swapper::Swapper(std::filesystem::path one, std::filesystem::path other, std::filesystem::path trigger) {
  thread_ = std::thread([this, one = std::move(one), other = std::move(other), trigger = std::move(trigger)] {
    while (!done_ && !tq::test::exists(trigger)) {
      std::this_thread::yield();
    }
#ifdef __linux__
    while (!done_) {
      if (::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0) {
        ++swaps_;
      }
    }
#endif
  });
}

Swapper::~Swapper() { (void)stop(); }

std::size_t Swapper::stop() {
  done_ = true;
  if (thread_.joinable()) {
    thread_.join();
  }
  return swaps_;
}

}  // namespace tq::test
