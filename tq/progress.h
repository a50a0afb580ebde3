// One line of progress on standard error while long work runs: bytes done of
// the total, percent and rate, redrawn at most ten times a second, shown only
// on a terminal and only once the work has taken a second, erased at the end.
#pragma once

#include <chrono>
#include <cstdint>

#include "tq/messages.h"

namespace tq::cli {

class Progress {
 public:
  // shown: standard error is a terminal and -q was not given.
  Progress(Context& context, bool shown, std::uint64_t total);
  ~Progress() { finish(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void advance(std::uint64_t bytes);
  // Erases the line, if one was drawn.
  void finish();

 private:
  using Clock = std::chrono::steady_clock;
  Context& context_;
  bool shown_;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastDrawn_{};
  std::size_t drawnWidth_ = 0;
};

}  // namespace tq::cli
