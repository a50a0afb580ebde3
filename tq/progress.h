// One line of progress on standard error while long work runs: bytes done of
// the total, percent and rate, redrawn at most ten times a second, shown only
// on a terminal and only once the work has taken a second, erased at the end.
// The time comes from the context's clock: none, no line.
#pragma once

#include <cstdint>
#include <optional>

#include "tq/messages.h"

namespace tq::cli {

class Progress {
 public:
  // shown: -q was not given; the line is drawn where standard error is a
  // terminal and the context has a clock.
  Progress(Context& context, bool shown, std::uint64_t total);
  ~Progress() { finish(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void advance(std::uint64_t bytes);
  // Erases the line, if one was drawn.
  void finish();

 private:
  Context& context_;
  bool shown_;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  host::Clock::Time start_{};
  std::optional<host::Clock::Time> lastDrawn_;
  std::size_t drawnWidth_ = 0;
};

}  // namespace tq::cli
