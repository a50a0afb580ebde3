#include "tests/support/swapper.h"

#ifdef __linux__
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#endif

namespace tq::test {

#ifdef __linux__

Swapper::Swapper(std::vector<Pair> pairs, std::function<void()> between)
    : pairs_(std::move(pairs)), between_(std::move(between)), swapped_(pairs_.size(), false) {
  thread_ = std::thread([this] {
    while (!stopping_) {
      for (std::size_t k = 0; k < pairs_.size(); ++k) {
        if (::renameat2(AT_FDCWD, pairs_[k].first.c_str(), AT_FDCWD, pairs_[k].second.c_str(), RENAME_EXCHANGE) == 0) {
          swapped_[k] = !swapped_[k];
        }
      }
      if (between_) {
        between_();
      }
    }
  });
}

void Swapper::stop() {
  if (!thread_.joinable()) {
    return;
  }
  stopping_ = true;
  thread_.join();
  for (std::size_t k = 0; k < pairs_.size(); ++k) {
    if (swapped_[k]) {
      (void)::renameat2(AT_FDCWD, pairs_[k].first.c_str(), AT_FDCWD, pairs_[k].second.c_str(), RENAME_EXCHANGE);
    }
  }
}

void releasePipe(const std::filesystem::path& pipe) {
  const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
  }
}

#else

Swapper::Swapper(std::vector<Pair> pairs, std::function<void()> between)
    : pairs_(std::move(pairs)), between_(std::move(between)) {}

void Swapper::stop() {}

void releasePipe(const std::filesystem::path&) {}

#endif

Swapper::~Swapper() { stop(); }

}  // namespace tq::test
