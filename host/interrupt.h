// Holding back the signals that ask a program to stop (SIGINT, SIGTERM,
// SIGHUP) while a temporary file exists, so the program can remove it before
// it ends of the signal. On hosts without them this does nothing.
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
