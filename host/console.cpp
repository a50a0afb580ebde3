/*
 * Carries bytes between the tools and the standard streams over raw handles, and sets the process
 * up for that. Both run functions fill closed streams first, then note how SIGPIPE was handled,
 * then ignore the signals, and only then build the console and call the work. From there a failed
 * write comes back as an error number in a Status instead of ending the process. The streams live
 * on the stack of that call, so the work must not keep the console.
 */
#include "host/console.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>

namespace tq::host {
namespace {

std::span<const std::uint8_t> asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

Status writeRaw(ByteOutput& out, std::string_view bytes) { return out.write(asBytes(bytes)); }

Status writeText(ByteOutput& out, std::string_view text) {
  if constexpr (kLineEnd == "\n") {
    return writeRaw(out, text);
  }
  // With a kLineEnd of "\r\n", "a\n" goes out as three bytes.
  std::string translated;
  translated.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') {
      translated += kLineEnd;
    } else {
      translated += c;
    }
  }
  return writeRaw(out, translated);
}

// Refills the buffer only once it is used up. A read error also returns kEndOfInput, with error_
// telling it from a true end; after either, ended_ stops further reads, so a terminal is not asked
// again.
int HandleInput::get() {
  if (next_ == filled_) {
    if (ended_) {
      return kEndOfInput;
    }
    for (;;) {
#ifdef _WIN32
      const int n = ::_read(handle_, buffer_, sizeof buffer_);
#else
      const ssize_t n = ::read(handle_, buffer_, sizeof buffer_);
#endif
      if (n > 0) {
        next_ = 0;
        filled_ = static_cast<std::size_t>(n);
        break;
      }
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n < 0) {
        error_ = errno;
      }
      ended_ = true;
      return kEndOfInput;
    }
  }
  return buffer_[next_++];
}

// A write may take only part: of 10 bytes with 4 taken, the loop goes on with 6. Taking none
// counts as a full disk, or the loop would never end.
Status HandleOutput::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
#ifdef _WIN32
    const int n = ::_write(handle_, bytes.data(), static_cast<unsigned>(bytes.size()));
#else
    const ssize_t n = ::write(handle_, bytes.data(), bytes.size());
#endif
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return {errno};
    }
    if (n == 0) {
      return {ENOSPC};
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

Status ignoreConsoleSignals() {
#ifndef _WIN32
  // Ignored, these turn into write errors: EPIPE for a closed pipe, EFBIG for a file past its size
  // limit.
  for (const int signal : {SIGPIPE, SIGXFSZ}) {
    if (std::signal(signal, SIG_IGN) == SIG_ERR) {
      return {errno};
    }
  }
#endif
  return {};
}

void endByPipeSignal() {
#ifndef _WIN32
  // An ignored or blocked signal would not end the process, so both are undone before the raise.
  // Should raise return, the exit status is the one a shell shows for this signal, 141 on Linux.
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  ::pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
  ::raise(SIGPIPE);
  ::_exit(128 + SIGPIPE);
#endif
}

Result<ClosedAtStart> fillClosedStandardStreams() {
  ClosedAtStart closed;
#ifndef _WIN32
  // Goes upward because open takes the lowest free number: with 0 and 2 closed, 0 must be filled
  // before 2 can be. Left closed, a number could go to a file opened later, which would then
  // receive the tool's messages.
  for (int handle = 0; handle <= 2; ++handle) {
    if (::fcntl(handle, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    (handle == 0 ? closed.input : handle == 1 ? closed.output : closed.error) = true;
    // open returns the lowest free number: this one.
    const int opened = ::open("/dev/null", handle == 0 ? O_RDONLY : O_WRONLY);
    if (opened == -1) {
      return {closed, errno};
    }
    if (opened != handle) {
      ::close(opened);
      return {closed, EBADF};
    }
  }
#endif
  return {closed, 0};
}

int runOnProcessConsole(const std::function<int(Console&)>& work) {
  return runOnProcessConsoleTelling([&](Console& console, const ClosedAtStart&) { return work(console); });
}

int runOnProcessConsoleTelling(const std::function<int(Console&, const ClosedAtStart&)>& work) {
  ClosedAtStart closed = fillClosedStandardStreams().value;
#ifdef _WIN32
  closed.pipeSignalIgnored = true;
#else
  struct sigaction before {};
  // Must come before the signals are ignored below, or it would report the program's own setting
  // instead of the inherited one.
  closed.pipeSignalIgnored = ::sigaction(SIGPIPE, nullptr, &before) == 0 && before.sa_handler == SIG_IGN;
#endif
  (void)ignoreConsoleSignals();
#ifdef _WIN32
  ::_setmode(0, _O_BINARY);
  ::_setmode(1, _O_BINARY);
  ::_setmode(2, _O_BINARY);
#endif
  HandleInput in(0);
  HandleOutput out(1);
  HandleOutput err(2);
  Console console{in, out, err};
  return work(console, closed);
}

bool isTerminal(int handle) {
#ifdef _WIN32
  return ::_isatty(handle) != 0;
#else
  return ::isatty(handle) != 0;
#endif
}

}  // namespace tq::host
