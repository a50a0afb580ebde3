// host/serving.h where there is nothing to serve a mount with.
#include "host/serving.h"

namespace tq::host {

Result<FileStamp> stampOf(File&) { return {{}, ENOSYS}; }

ProcessOwner processOwner() { return {}; }

Result<Side> continueInBackground() { return {Side::caller, ENOSYS}; }

StopSignals::StopSignals() = default;
StopSignals::~StopSignals() = default;
StopSignals::Waited StopSignals::waitForInput(int) const { return Waited::failed; }

}  // namespace tq::host
