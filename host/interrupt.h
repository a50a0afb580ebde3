// Holding back the signals that would end the process (SIGHUP, SIGINT,
// SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
// SIGPOLL, SIGPWR, SIGSYS and the real-time signals) while a temporary file
// exists, so the program can remove it before it ends of the signal. One
// that is ignored when the hold begins (nohup) is left alone and stays
// ignored; SIGPIPE and SIGXFSZ are ignored throughout (host/console.h). On
// hosts without signals this does nothing.
#pragma once

#include <bitset>
#include <cstdint>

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
  // The same, looked up only once the bytes moved since the last look reach
  // a mebibyte, so a run of small files costs no call each; one that comes
  // meanwhile is answered a little later, never lost.
  bool arrivedAfter(std::uint64_t moved) const;

 private:
  // The signals held, looked up when the hold begins: a process forked from
  // one that held them may have come to ignore some since.
  std::bitset<128> signals_;
  bool held_ = false;
  mutable std::uint64_t unlooked_ = 0;
};

}  // namespace tq::host
