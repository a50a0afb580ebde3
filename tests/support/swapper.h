// Another local user at work while a tool runs: pairs of paths exchanged
// again and again (renameat2 with RENAME_EXCHANGE) on a thread of its own,
// from before the tool starts until the test stops it once the tool has
// ended. Linux only.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace tq::test {

class Swapper {
 public:
  using Pair = std::pair<std::filesystem::path, std::filesystem::path>;

  // Swaps each pair in turn, and runs between (when given) after each round.
  explicit Swapper(std::vector<Pair> pairs, std::function<void()> between = {});
  ~Swapper();
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;

  // Stops the thread and leaves every pair as it was before the first swap.
  void stop();

 private:
  std::vector<Pair> pairs_;
  std::function<void()> between_;
  std::vector<bool> swapped_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Opens a named pipe for writing and closes it at once, without waiting: a
// reader blocked in opening it goes on, and reads its end.
void releasePipe(const std::filesystem::path& pipe);

}  // namespace tq::test
