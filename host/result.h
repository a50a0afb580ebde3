// Results returned as values: an error code (0 for success) and, where there
// is one, the value. Codes are the host's errno values.
#pragma once

#include <cerrno>
#include <cstdint>

namespace tq::host {

struct Status {
  int error = 0;
  bool ok() const { return error == 0; }
};

template <class T>
struct Result {
  T value{};
  int error = 0;
  bool ok() const { return error == 0; }
};

}  // namespace tq::host
