/*
 * Keeps one status line on a terminal current by rewriting it in place. The constructor settles
 * once whether a line is shown; advance() counts bytes and draws when enough time has passed,
 * while finishing() skips the redraw interval. draw() and finish() share drawnWidth_, the widest
 * line since the last erase, where zero means nothing to erase.
 */
#include "tq/place/progress.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace tq::cli {
namespace {

constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

std::string inUnits(double bytes) {
  static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  std::size_t unit = 0;
  // 1536 bytes become 1.5 KiB; the bound on unit stops at the last name, so larger amounts stay in
  // TiB.
  while (bytes >= 1024 && unit + 1 < std::size(kUnits)) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return text;
}

}  // namespace

Progress::Progress(Context& context, bool shown, std::uint64_t total)
    : context_(context), shown_(shown && context.errorIsTerminal && context.clock != nullptr), total_(total) {
  if (shown_) {
    start_ = context.clock->now();
  }
}

void Progress::advance(std::uint64_t bytes) {
  done_ += bytes;
  if (!shown_) {
    return;
  }
  const host::Clock::Time now = context_.clock->now();
  if (now - start_ < kQuietStart || (lastDrawn_ && now - *lastDrawn_ < kRedrawEvery)) {
    return;
  }
  draw({}, now);
}

void Progress::finishing(std::string_view what) {
  if (!shown_) {
    return;
  }
  const host::Clock::Time now = context_.clock->now();
  if (now - start_ >= kQuietStart) {
    draw(std::string(what), now);
  }
}

void Progress::draw(const std::string& said, host::Clock::Time now) {
  lastDrawn_ = now;
  // Both callers draw only after kQuietStart, so this is at least one second and the rate has no
  // zero divisor.
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const unsigned percent = total_ == 0 ? 100u : static_cast<unsigned>(done_ * 100 / total_);
  std::string line = inUnits(static_cast<double>(done_)) + " of " + inUnits(static_cast<double>(total_)) + ", " +
                     std::to_string(percent) + "%, " +
                     (said.empty() ? inUnits(static_cast<double>(done_) / seconds) + "/s" : said);
  const std::size_t width = line.size();
  // Spaces cover the tail of a longer line: 30 characters after 34 get 4 more.
  if (width < drawnWidth_) {
    line.append(drawnWidth_ - width, ' ');
  }
  drawnWidth_ = std::max(drawnWidth_, width);
  (void)host::writeRaw(context_.console.err, "\r" + line);
}

void Progress::finish() {
  if (drawnWidth_ > 0) {
    // Built in place: GCC 12 takes "\r" + std::string(n, ' ') for an
    // overlapping copy (-Wrestrict).
    std::string blank(drawnWidth_ + 2, ' ');
    // The first return goes back over the line, the last leaves the cursor at the left edge for
    // whatever is written next.
    blank.front() = '\r';
    blank.back() = '\r';
    (void)host::writeRaw(context_.console.err, blank);
    drawnWidth_ = 0;
  }
}

}  // namespace tq::cli
