// Linux side of host/serving.h.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "host/serving.h"

namespace tq::host {
namespace {

// The signals that ask a server to stop, but one the process was started
// ignoring (nohup), which stays ignored.
sigset_t stopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction now {};
    if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) {
      sigaddset(&set, signal);
    }
  }
  return set;
}

}  // namespace

Result<FileStamp> stampOf(File& file) {
  struct stat st {};
  if (::fstat(file.handle(), &st) != 0) {
    return {{}, errno};
  }
  return {{static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec}, 0};
}

ProcessOwner processOwner() { return {::getuid(), ::getgid()}; }

Result<Background> Background::start() {
  // One byte through this pipe is the whole exchange: settle writes the status, and a background
  // side that ends without settling closes the last write end, so the read below returns 0.
  int word[2];
  if (::pipe2(word, O_CLOEXEC) != 0) {
    return {Background{}, errno};
  }
  const pid_t child = ::fork();
  if (child < 0) {
    // Kept before the closes, which may change errno.
    const int error = errno;
    ::close(word[0]);
    ::close(word[1]);
    return {Background{}, error};
  }
  Background split;
  if (child == 0) {
    ::close(word[0]);
    split.side_ = Side::background;
    split.handle_ = word[1];
    return {std::move(split), 0};
  }
  ::close(word[1]);
  // The caller's own write end has to be closed by now, or the read would never meet the end of
  // file when the child dies.
  unsigned char status = 1;
  ssize_t got = 0;
  do {
    got = ::read(word[0], &status, 1);
  } while (got < 0 && errno == EINTR);
  ::close(word[0]);
  if (got != 1) {
    // It ended first: it is reaped here rather than left to whoever adopts it.
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    status = 1;
  }
  split.status_ = status;
  return {std::move(split), 0};
}

// The source is left with -1, so its destructor does not close the pipe, which the caller would
// take for an end without settling.
Background::Background(Background&& other) noexcept
    : side_(other.side_), status_(other.status_), handle_(std::exchange(other.handle_, -1)) {}

Background& Background::operator=(Background&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) {
      ::close(handle_);
    }
    side_ = other.side_;
    status_ = other.status_;
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

Background::~Background() {
  if (handle_ >= 0) {
    ::close(handle_);
  }
}

Status Background::settle(int status) {
  // The caller's side, a default object and one already settled all hold -1, so settling works
  // once, on the background side.
  if (handle_ < 0) {
    return {EBADF};
  }
  ::setsid();
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  // The chain stops at the first failure, so errno below belongs to that step.
  const bool moved =
      ::chdir("/") == 0 && null >= 0 && ::dup2(null, 0) == 0 && ::dup2(null, 1) == 1 && ::dup2(null, 2) == 2;
  const int error = moved ? 0 : errno;
  // When the process was started with a standard stream closed, open may return 0, 1 or 2; the
  // handle is then that stream itself and stays open.
  if (null > 2) {
    ::close(null);
  }
  // The status travels as one byte, so it has to lie in 0 to 255. A failed move is told to the
  // caller as 1.
  const auto word = static_cast<unsigned char>(moved ? status : 1);
  (void)!::write(handle_, &word, 1);
  ::close(handle_);
  handle_ = -1;
  return {error};
}

Wakeup::Wakeup() : handle_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Wakeup::~Wakeup() {
  if (handle_ >= 0) {
    ::close(handle_);
  }
}

void Wakeup::ring() const {
  // An eventfd takes eight bytes and adds them to its counter, which stays readable until someone
  // reads it, so a ring before the wait is not lost.
  const std::uint64_t one = 1;
  (void)!::write(handle_, &one, sizeof one);
}

StopSignals::StopSignals() {
  const sigset_t set = stopSet();
  // Blocked before the signalfd is made: a signal that is not blocked takes its usual action
  // instead of waiting to be read.
  held_ = ::sigprocmask(SIG_BLOCK, &set, nullptr) == 0;
  if (held_) {
    handle_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  }
}

StopSignals::~StopSignals() {
  if (handle_ >= 0) {
    ::close(handle_);
  }
  if (held_) {
    // Computed anew from the current dispositions, so these must stay as they were while the
    // object lives.
    const sigset_t set = stopSet();
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  }
}

StopSignals::Waited StopSignals::waitForInput(int handle) const {
  struct pollfd watched[2] = {{handle, POLLIN, 0}, {handle_, POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(watched, handle_ >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready < 0) {
      return Waited::failed;
    }
    // Looked at first, so a stop wins when both handles have input.
    if (handle_ >= 0 && (watched[1].revents & POLLIN) != 0) {
      // Taken, so it does not end the process once it is no longer held.
      struct signalfd_siginfo info {};
      (void)!::read(handle_, &info, sizeof info);
      return Waited::stop;
    }
    return Waited::input;
  }
}

}  // namespace tq::host
