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

// The process split in two, so that a server goes on in the background once
// it is ready while its caller returns. The background side keeps the
// caller's streams until it settles; the caller's side waits for that and
// returns the status it was given.
class Background {
 public:
  // On the caller's side, returns once the background side has settled, or
  // ended without settling (status 1, whatever it said is said).
  static Result<Background> start();
  Background() = default;  // no split: the caller's side, status 1
  Background(Background&& other) noexcept;
  Background& operator=(Background&& other) noexcept;
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  ~Background();

  Side side() const { return side_; }
  int status() const { return status_; }  // the caller's side: what the background side settled with

  // The background side: its standard streams go to the null device, it
  // moves to a session of its own and to the root folder, and the caller's
  // side is given the status.
  Status settle(int status);

 private:
  Side side_ = Side::caller;
  int status_ = 1;
  int handle_ = -1;  // the background side's end of the word to the caller
};

// A handle that has input once rung, from any thread: the threads that
// serve a mount ring it when the session ends, so the thread that waits for
// the stop signals learns of that too without looking between requests.
class Wakeup {
 public:
  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  bool ok() const { return handle_ >= 0; }
  int handle() const { return handle_; }
  void ring() const;

 private:
  int handle_ = -1;
};

// SIGINT, SIGTERM and SIGHUP held back while it lives and read as input
// instead, so a server waiting for work learns of them between two pieces
// of work rather than being ended in the middle of one. Held from before any
// thread starts, they stay held in every thread the process makes.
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
