// Holding back the signals that would end the process (SIGHUP, SIGINT,
// SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
// SIGPOLL, SIGPWR, SIGSYS and the real-time signals) while a temporary file
// exists, so the program can remove it before it ends of the signal. One
// that the process was started ignoring (nohup) is left alone and stays
// ignored; SIGPIPE and SIGXFSZ are ignored throughout (host/console.h). On
// hosts without signals this does nothing.
#pragma once

namespace tq::host {

class HeldInterrupts {
 public:
  // Blocks the signals; one that arrives stays pending.
  HeldInterrupts();
  // Unblocks them: a pending one ends the process now, as it would have.
  ~HeldInterrupts();
  HeldInterrupts(const HeldInterrupts&) = delete;
  HeldInterrupts& operator=(const HeldInterrupts&) = delete;

  // Whether one of them has arrived since the construction.
  bool arrived() const;

 private:
  bool held_ = false;
};

}  // namespace tq::host
