/*
 * Builds directory and frames in one pass, a running offset telling each entry where its member's
 * length field will start.
 */
#include "tests/support/framed.h"

#include <cstdint>

#include "support/scratch.h"

namespace tq::test {

std::string framedArchive(const Members& members, bool withOffsets) {
  const auto directoryBytes = static_cast<std::uint32_t>(17 * (members.size() + 1));
  std::string archive = u16le(static_cast<std::uint16_t>(directoryBytes));
  // Two members give 17 * 3 = 51 directory bytes, so the first frame starts at 53.
  std::uint32_t offset = 2 + directoryBytes;
  std::string frames;
  for (const auto& [name, bytes] : members) {
    archive += entry(withOffsets ? offset : 0, name);
    frames += u32le(static_cast<std::uint32_t>(bytes.size())) + bytes;
    offset += static_cast<std::uint32_t>(4 + bytes.size());
  }
  return archive + entry(0, "") + frames;
}

}  // namespace tq::test
