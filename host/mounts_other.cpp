// host/mounts.h where the mount table is not read.
#include "host/mounts.h"

namespace tq::host {

std::string absoluteFolder(const std::string&) { return {}; }

Result<HeldMount> HeldMount::hold(const std::string&) { return {HeldMount(), ENOSYS}; }

HeldMount::HeldMount(HeldMount&& other) noexcept = default;
HeldMount& HeldMount::operator=(HeldMount&& other) noexcept = default;
HeldMount::~HeldMount() = default;

Status HeldMount::stillHeld() const { return {ENOSYS}; }

Status HeldMount::unmountAndWait() { return {ENOSYS}; }

}  // namespace tq::host
