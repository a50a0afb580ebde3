// The bulk copy of member data between two open files, shared by the tools.
#pragma once

#include <cstdint>

#include "host/file.h"

namespace tq::host {

enum class CopyFailure {
  none,
  read,         // a read failed (error holds why)
  write,        // a write failed or accepted nothing (error holds why)
  sourceEnded,  // the source ended before the count was reached
  tooLong,      // the source holds more than the limit
};

// How the bytes went: inside the kernel from file to file, inside the kernel
// through its pipe, or through a buffer of ours.
enum class CopyRoute { rangeCopy, sendFile, buffer };

// Which routes a copy may take. The tools always take the fastest the host
// offers; tests pin the buffer to compare the routes.
enum class CopyWay { fastest, bufferOnly };

struct CopyResult {
  std::uint64_t copied = 0;  // bytes written to the target
  CopyFailure failure = CopyFailure::none;
  int error = 0;
  CopyRoute route = CopyRoute::buffer;  // the route that ended the copy
  bool ok() const { return failure == CopyFailure::none; }
};

// Copies exactly count bytes from the current position of one file to the
// current position of the other; both positions end behind what was copied.
CopyResult copyBytes(File& from, File& to, std::uint64_t count, CopyWay way = CopyWay::fastest);

// Copies until the source ends; when it holds more than limit bytes, copies
// limit bytes and reports tooLong.
CopyResult copyToEnd(File& from, File& to, std::uint64_t limit, CopyWay way = CopyWay::fastest);

}  // namespace tq::host
