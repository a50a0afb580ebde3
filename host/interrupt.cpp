/*
 * Blocks the signals that would end the process for as long as a HeldInterrupts lives, and tells
 * its holder whether one is waiting. Construction, destruction and the look at pending signals
 * share one set, built at first use, so what is blocked is also what is looked for and released.
 * Long copies report the bytes they moved and cause a real look only now and then.
 */
#include "host/interrupt.h"

#ifndef _WIN32
#include <signal.h>

#include <initializer_list>
#endif

namespace tq::host {

#ifndef _WIN32
namespace {

// The signals that end the process by default and that it was not started
// ignoring: looked up once, since the program changes none of them.
const sigset_t& stopSignals() {
  static const sigset_t set = [] {
    sigset_t signals;
    sigemptyset(&signals);
    const auto add = [&](int signal) {
      struct sigaction now {};
      // With no new action given, sigaction only reads the present one.
      if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) {
        sigaddset(&signals, signal);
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
  }();
  return set;
}

}  // namespace

// Remembers whether the block succeeded, so the destructor unblocks nothing otherwise.
HeldInterrupts::HeldInterrupts() { held_ = ::sigprocmask(SIG_BLOCK, &stopSignals(), nullptr) == 0; }

HeldInterrupts::~HeldInterrupts() {
  if (held_) {
    ::sigprocmask(SIG_UNBLOCK, &stopSignals(), nullptr);
  }
}

bool HeldInterrupts::arrived() const {
  sigset_t pending;
  sigemptyset(&pending);
  if (::sigpending(&pending) != 0) {
    return false;
  }
  const sigset_t& held = stopSignals();
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&pending, signal) == 1 && sigismember(&held, signal) == 1) {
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
