// Another local user at work while a tool runs: pairs of paths exchanged
// again and again (renameat2 with RENAME_EXCHANGE) on a thread of its own,
// from its start, or from the moment a file appears (so the tool's check has
// passed), until the test stops it once the tool has ended. Linux only;
// elsewhere it never swaps.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace tq::test {

// Whether this host can exchange two names in one step.
bool canSwapNames();

class Swapper {
 public:
  using Pair = std::pair<std::filesystem::path, std::filesystem::path>;

  // Swaps each pair in turn, and runs between (when given) after each round.
  explicit Swapper(std::vector<Pair> pairs, std::function<void()> between = {});
  // One pair, its exchanges begun once trigger exists (links followed), or
  // at once without a trigger.
  Swapper(std::filesystem::path one, std::filesystem::path other, std::filesystem::path trigger = {});
  ~Swapper();
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;

  // Stops the thread, leaves every pair as it was before the first swap,
  // and says how many exchanges were made.
  std::size_t stop();

 private:
  void start(std::filesystem::path trigger);

  std::vector<Pair> pairs_;
  std::function<void()> between_;
  std::vector<bool> swapped_;
  std::size_t swaps_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Opens a named pipe for writing and closes it at once, without waiting: a
// reader blocked in opening it goes on, and reads its end.
void releasePipe(const std::filesystem::path& pipe);

}  // namespace tq::test
