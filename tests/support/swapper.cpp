#include "tests/support/swapper.h"

#include <utility>

#ifdef __linux__
#include <fcntl.h>
#include <stdio.h>
#endif

#include "tests/support/scratch.h"

namespace tq::test {
namespace {

bool exchange(const std::filesystem::path& one, const std::filesystem::path& other) {
#ifdef __linux__
  return ::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0;
#else
  (void)one;
  (void)other;
  return false;
#endif
}

}  // namespace

#ifdef __linux__
bool canSwapNames() { return true; }
#else
bool canSwapNames() { return false; }
#endif

Swapper::Swapper(std::filesystem::path one, std::filesystem::path other, std::filesystem::path trigger)
    : one_(std::move(one)), other_(std::move(other)) {
  thread_ = std::thread([this, trigger = std::move(trigger)] {
    while (!done_ && !trigger.empty() && !tq::test::exists(trigger)) {
      std::this_thread::yield();
    }
    while (!done_ && canSwapNames()) {
      if (exchange(one_, other_)) {
        ++swaps_;
      }
    }
  });
}

Swapper::~Swapper() { (void)stop(); }

std::size_t Swapper::stop() {
  done_ = true;
  if (thread_.joinable()) {
    thread_.join();
    if (swaps_ % 2 != 0 && exchange(one_, other_)) {
      ++swaps_;
    }
  }
  return swaps_;
}

}  // namespace tq::test
