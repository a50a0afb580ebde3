// Framed-layout archives built by hand, for comparing with what tqpak writes
// and for feeding its extract mode.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tq::test {

using Members = std::vector<std::pair<std::string, std::string>>;  // name, bytes

// Every member as its 4-byte length and data, back to back behind the
// directory. With withOffsets false the directory holds zero offsets, as the
// placeholder does before the members are stored.
std::string framedArchive(const Members& members, bool withOffsets = true);

}  // namespace tq::test
