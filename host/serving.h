// What a process that goes on serving a mount needs of the host: to go on in
// the background once its caller may carry on, to learn of the signals that
// ask it to stop while it waits for work, to tell whether the file it serves
// has changed, and whom its files belong to. Windows has none of it: each
// call refuses there (ENOSYS).
#pragma once

#include <cstdint>

#include "host/file.h"
#include "host/result.h"

namespace tq::host {

// A file's size and modification time, to the nanosecond where the host
// keeps them so: a change of either is a change of the file.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};
Result<FileStamp> stampOf(File& file);

// The user and group the process runs as.
struct ProcessOwner {
  std::uint32_t user = 0;
  std::uint32_t group = 0;
};
ProcessOwner processOwner();

enum class Side { caller, background };

// Splits the process in two. The background side runs in a session of its
// own, in the root folder, with its standard streams on the null device;
// the caller's side returns only once that is done, so the caller may end
// at once without taking the background side's streams with it.
Result<Side> continueInBackground();

// SIGINT, SIGTERM and SIGHUP held back while it lives and read as input
// instead, so a server waiting for work learns of them between two pieces
// of work rather than being ended in the middle of one.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  enum class Waited { input, stop, failed };
  // Waits until the handle has input to read or one of the signals arrives.
  Waited waitForInput(int handle) const;

 private:
  int handle_ = -1;
  bool held_ = false;
};

}  // namespace tq::host
