// One line of progress on standard error while long work runs: bytes done of
// the total, percent and rate, redrawn at most ten times a second, shown only
// on a terminal and only once the work has taken a second, erased at the end.
// The time comes from the context's clock: none, no line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tq/place/context.h"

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
  // The bytes are all in, and work on them goes on that moves none
  // ("compressing"): said at the end of the line, where one is drawn by now.
  void finishing(std::string_view what);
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

  void draw(const std::string& said, host::Clock::Time now);
};

}  // namespace tq::cli
