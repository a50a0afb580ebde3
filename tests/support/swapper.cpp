/*
 * Exchanges pairs of paths on a background thread and remembers which pairs stand swapped. Both
 * constructors end in start, whose thread alone touches swapped_ and swaps_ until stop has joined
 * it. stop then undoes what is left swapped, so its count includes those last exchanges. Where
 * names cannot be swapped, the thread ends without a round.
 */
#include "tests/support/swapper.h"

#ifdef __linux__
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#endif

#include "support/scratch.h"

namespace tq::test {
namespace {

bool exchange(const Swapper::Pair& pair) {
#ifdef __linux__
  // The kernel exchanges both names in one step, so neither is ever absent in between; it fails if
  // either does not exist.
  return ::renameat2(AT_FDCWD, pair.first.c_str(), AT_FDCWD, pair.second.c_str(), RENAME_EXCHANGE) == 0;
#else
  (void)pair;
  return false;
#endif
}

}  // namespace

#ifdef __linux__
bool canSwapNames() { return true; }
#else
bool canSwapNames() { return false; }
#endif

Swapper::Swapper(std::vector<Pair> pairs, std::function<void()> between)
    : pairs_(std::move(pairs)), between_(std::move(between)), swapped_(pairs_.size(), false) {
  start({});
}

Swapper::Swapper(std::filesystem::path one, std::filesystem::path other, std::filesystem::path trigger)
    : pairs_{{std::move(one), std::move(other)}}, swapped_(1, false) {
  start(std::move(trigger));
}

void Swapper::start(std::filesystem::path trigger) {
  thread_ = std::thread([this, trigger = std::move(trigger)] {
    while (!stopping_ && !trigger.empty() && !tq::test::exists(trigger)) {
      std::this_thread::yield();
    }
    while (!stopping_ && canSwapNames()) {
      for (std::size_t k = 0; k < pairs_.size(); ++k) {
        if (exchange(pairs_[k])) {
          // Flipped only on success: after three exchanges it is true, and stop makes the fourth.
          swapped_[k] = !swapped_[k];
          ++swaps_;
        }
      }
      if (between_) {
        between_();
      }
      // Others' turn between rounds: on a machine of two busy cores a
      // swapper that never gives way leaves the tool it races next to no
      // time, and the race no faster.
      std::this_thread::yield();
    }
  });
}

std::size_t Swapper::stop() {
  // A later call, such as the destructor's after an explicit stop, finds nothing to join and
  // returns the same count.
  if (thread_.joinable()) {
    stopping_ = true;
    thread_.join();
    for (std::size_t k = 0; k < pairs_.size(); ++k) {
      if (swapped_[k] && exchange(pairs_[k])) {
        swapped_[k] = false;
        ++swaps_;
      }
    }
  }
  return swaps_;
}

Swapper::~Swapper() { (void)stop(); }

void releasePipe(const std::filesystem::path& pipe) {
#ifdef __linux__
  // With O_NONBLOCK, opening a pipe that has no reader fails at once instead of waiting.
  const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
  }
#else
  (void)pipe;
#endif
}

}  // namespace tq::test
