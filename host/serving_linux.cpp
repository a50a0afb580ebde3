// Linux side of host/serving.h.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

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

Result<Side> continueInBackground() {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) {
    return {Side::caller, errno};
  }
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(ready[0]);
    ::close(ready[1]);
    return {Side::caller, error};
  }
  if (child == 0) {
    ::close(ready[0]);
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const bool settled =
        ::chdir("/") == 0 && null >= 0 && ::dup2(null, 0) == 0 && ::dup2(null, 1) == 1 && ::dup2(null, 2) == 2;
    if (null > 2) {
      ::close(null);
    }
    const char byte = settled ? 1 : 0;
    (void)!::write(ready[1], &byte, 1);
    ::close(ready[1]);
    if (!settled) {
      ::_exit(1);
    }
    return {Side::background, 0};
  }
  ::close(ready[1]);
  char byte = 0;
  ssize_t got = 0;
  do {
    got = ::read(ready[0], &byte, 1);
  } while (got < 0 && errno == EINTR);
  ::close(ready[0]);
  return {Side::caller, got == 1 && byte == 1 ? 0 : ECHILD};
}

StopSignals::StopSignals() {
  const sigset_t set = stopSet();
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
