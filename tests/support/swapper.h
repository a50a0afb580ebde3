// Two names exchanged again and again (renameat2 RENAME_EXCHANGE) on a
// thread of its own, for as long as the object lives: what a second local
// user can do to a path while a tool works on it. Linux only.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace tq::test {

class Swapper {
 public:
  Swapper(std::string first, std::string second);
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;
  ~Swapper();

  // Ends the exchanges with each name where it was at the start.
  void stop();
  long exchanges() const { return exchanges_.load(); }

 private:
  std::string first_;
  std::string second_;
  std::atomic<bool> stopping_{false};
  std::atomic<long> exchanges_{0};
  std::thread thread_;
};

}  // namespace tq::test
