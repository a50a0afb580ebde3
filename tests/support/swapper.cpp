#include "tests/support/swapper.h"

#include <fcntl.h>
#include <stdio.h>

#include <utility>

namespace tq::test {

Swapper::Swapper(std::string first, std::string second)
    : first_(std::move(first)), second_(std::move(second)), thread_([this] {
        while (!stopping_.load()) {
          if (::renameat2(AT_FDCWD, first_.c_str(), AT_FDCWD, second_.c_str(), RENAME_EXCHANGE) == 0) {
            ++exchanges_;
          }
        }
      }) {}

void Swapper::stop() {
  if (thread_.joinable()) {
    stopping_ = true;
    thread_.join();
    if (exchanges_.load() % 2 != 0 &&
        ::renameat2(AT_FDCWD, first_.c_str(), AT_FDCWD, second_.c_str(), RENAME_EXCHANGE) == 0) {
      ++exchanges_;
    }
  }
}

Swapper::~Swapper() { stop(); }

}  // namespace tq::test
