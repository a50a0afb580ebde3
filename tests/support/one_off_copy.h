// One copy between two open files, from the source's current position, which
// ends behind what was copied, with a Copier of its own: the copier's routes
// tried one at a time, as no tool copies.
#pragma once

#include <cstdint>

#include "host/copy.h"
#include "host/file.h"

namespace tq::test {

host::CopyResult copyBytes(host::File& from, host::File& to, std::uint64_t count,
                           host::CopyWay way = host::CopyWay::fastest);
host::CopyResult copyToEnd(host::File& from, host::File& to, std::uint64_t limit,
                           host::CopyWay way = host::CopyWay::fastest);

}  // namespace tq::test
