// host/serving.h where there is nothing to serve a mount with.
#include "host/serving.h"

namespace tq::host {

// Fails with ENOSYS without looking at the file; the stamp beside the error is empty, so check the
// status first.
Result<FileStamp> stampOf(File&) { return {{}, ENOSYS}; }

ProcessOwner processOwner() { return {}; }

// The Background beside the error is default-constructed; nothing has been started.
Result<Background> Background::start() { return {Background{}, ENOSYS}; }
Background::Background(Background&&) noexcept = default;
Background& Background::operator=(Background&&) noexcept = default;
Background::~Background() = default;
Status Background::settle(int) { return {ENOSYS}; }

Wakeup::Wakeup() = default;
Wakeup::~Wakeup() = default;
void Wakeup::ring() const {}

StopSignals::StopSignals() = default;
StopSignals::~StopSignals() = default;
// Returns at once instead of blocking, so a caller that retried on failed would spin.
StopSignals::Waited StopSignals::waitForInput(int) const { return Waited::failed; }

}  // namespace tq::host
