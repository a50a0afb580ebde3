// The time, for the code that shows how long work takes: read from a clock
// the code is given, so a test can hold it and step it. The programs give
// the steady clock; std::chrono has one on every host.
#pragma once

#include <chrono>

namespace tq::host {

class Clock {
 public:
  using Time = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual Time now() = 0;
};

class SteadyClock final : public Clock {
 public:
  Time now() override { return std::chrono::steady_clock::now(); }
};

}  // namespace tq::host
