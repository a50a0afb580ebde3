// The name rules of the host tq runs on, as the library takes them.
#pragma once

#include "host/paths.h"
#include "tq/lib/name_rules.h"

namespace tq::cli {

inline constexpr HostNames kHostNames{
    .deviceNamesReserved = host::kDeviceNamesReserved,
    .ignoreCase = host::kNamesIgnoreCase,
    .backslashKept = host::kBackslashKept,
};

}  // namespace tq::cli
