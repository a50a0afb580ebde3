#include "host/interrupt.h"

#ifndef _WIN32
#include <signal.h>
#endif

namespace tq::host {

#ifndef _WIN32
namespace {

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

HeldInterrupts::HeldInterrupts() {
  const sigset_t set = stopSignals();
  held_ = ::sigprocmask(SIG_BLOCK, &set, nullptr) == 0;
}

HeldInterrupts::~HeldInterrupts() {
  if (held_) {
    const sigset_t set = stopSignals();
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  }
}

bool HeldInterrupts::arrived() const {
  sigset_t pending;
  sigemptyset(&pending);
  if (::sigpending(&pending) != 0) {
    return false;
  }
  return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1 ||
         sigismember(&pending, SIGHUP) == 1;
}
#else
HeldInterrupts::HeldInterrupts() = default;
HeldInterrupts::~HeldInterrupts() = default;
bool HeldInterrupts::arrived() const { return false; }
#endif

}  // namespace tq::host
