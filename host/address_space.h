// A cap on the process's address space while it reads what others made, so
// that a small source cannot make a decompressor take gigabytes: a
// dictionary of any size its header declares, filled as it decodes. Where
// the host cannot say how much the process holds, sets no such limit
// (Windows), or a sanitizer's shadow memory shares the address space,
// nothing is capped.
#pragma once

#include <cstdint>

namespace tq::host {

class AddressSpaceCap {
 public:
  // Limits the address space to room bytes more than the process holds now
  // (never above the limit it had): a request past it fails as memory runs
  // out.
  explicit AddressSpaceCap(std::uint64_t room);
  // Puts the limit before back.
  ~AddressSpaceCap();
  AddressSpaceCap(const AddressSpaceCap&) = delete;
  AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;

 private:
  bool capped_ = false;
  std::uint64_t before_ = 0;  // the soft limit before
};

}  // namespace tq::host
