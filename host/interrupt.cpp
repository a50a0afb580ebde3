#include "host/interrupt.h"

#ifndef _WIN32
#include <signal.h>

#include <initializer_list>
#endif

namespace tq::host {

#ifndef _WIN32
namespace {

static_assert(NSIG <= 128, "a signal number past the held set");

// The signals that end the process by default and that it does not ignore.
std::bitset<128> stopSignals() {
  std::bitset<128> signals;
  const auto add = [&](int signal) {
    struct sigaction now {};
    if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) {
      signals.set(static_cast<std::size_t>(signal));
    }
  };
  for (const int signal :
       {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS}) {
    add(signal);
  }
#ifdef SIGPOLL
  add(SIGPOLL);
#endif
#ifdef SIGPWR
  add(SIGPWR);
#endif
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    add(signal);
  }
#endif
  return signals;
}

sigset_t asSet(const std::bitset<128>& signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signals.test(static_cast<std::size_t>(signal))) {
      sigaddset(&set, signal);
    }
  }
  return set;
}

}  // namespace

HeldInterrupts::HeldInterrupts() : signals_(stopSignals()) {
  const sigset_t set = asSet(signals_);
  held_ = ::sigprocmask(SIG_BLOCK, &set, nullptr) == 0;
}

HeldInterrupts::~HeldInterrupts() {
  if (held_) {
    const sigset_t set = asSet(signals_);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  }
}

bool HeldInterrupts::arrived() const {
  sigset_t pending;
  sigemptyset(&pending);
  if (::sigpending(&pending) != 0) {
    return false;
  }
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&pending, signal) == 1 && signals_.test(static_cast<std::size_t>(signal))) {
      return true;
    }
  }
  return false;
}
#else
HeldInterrupts::HeldInterrupts() = default;
HeldInterrupts::~HeldInterrupts() = default;
bool HeldInterrupts::arrived() const { return false; }
#endif

bool HeldInterrupts::arrivedAfter(std::uint64_t moved) const {
  constexpr std::uint64_t kLookEvery = 1024 * 1024;
  // Two calls with 600 KiB each: the first stays below the mebibyte and answers false, the second
  // reaches 1200 KiB, sets the count to zero and looks.
  unlooked_ += moved;
  if (unlooked_ < kLookEvery) {
    return false;
  }
  unlooked_ = 0;
  return arrived();
}

}  // namespace tq::host
