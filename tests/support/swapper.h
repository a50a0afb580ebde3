// Another local user who owns a folder, exchanging two of its names again
// and again while a program runs: from the moment a file appears (so the
// program's check has passed), or at once, until it is told to stop. Linux
// only, where renameat2 exchanges two names in one step; elsewhere it never
// swaps.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <thread>

namespace tq::test {

// Whether this host can exchange two names in one step.
bool canSwapNames();

class Swapper {
 public:
  // Starts at once: the exchanges of one and other begin once trigger
  // exists, links followed, or at once without a trigger.
  Swapper(std::filesystem::path one, std::filesystem::path other, std::filesystem::path trigger = {});
  ~Swapper();
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;

  // Stops with each name where it was at the start, and says how many
  // exchanges were made.
  std::size_t stop();

 private:
  std::filesystem::path one_;
  std::filesystem::path other_;
  std::atomic<bool> done_{false};
  std::size_t swaps_ = 0;
  std::thread thread_;
};

}  // namespace tq::test
