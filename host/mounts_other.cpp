// host/mounts.h where the mount table is not read.
#include "host/mounts.h"

namespace tq::host {

std::string absoluteFolder(const std::string&) { return {}; }

Result<std::optional<MountEntry>> mountAt(const std::string&) { return {std::nullopt, ENOSYS}; }

Status unmountAndWait(const std::string&) { return {ENOSYS}; }

}  // namespace tq::host
