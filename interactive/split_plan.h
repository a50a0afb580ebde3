// What tqsplit would do with an archive, decided before anything is
// created: the verdict on its directory, layout and names, and the members
// it would write. The run words the verdict; the file system's checks (a
// member that is the archive or the list) come after.
#pragma once

#include <cstdint>
#include <vector>

#include "format/archive_reader.h"
#include "format/member_name.h"

namespace tq::interactive {

enum class SplitVerdict {
  unpacks,
  damaged,     // the directory is not sound, or neither layout fits
  framed,      // the frames chain as tqpak writes them (perhaps cut short)
  unsafeName,  // the member named holds a name tqsplit refuses
};

struct SplitPlan {
  SplitVerdict verdict = SplitVerdict::damaged;
  std::uint32_t member = 0;  // the unsafe name's
  format::NameRefusal refusal = format::NameRefusal::none;
  // Every member by the directory, named or not unsafe, where the directory
  // was read; the image they name lives in the caller's storage.
  std::vector<format::PlannedMember> members;
};

// The archive through readAt, its directory held in image (D bytes).
SplitPlan planSplit(const format::ReadAt& readAt, std::uint64_t archiveSize, std::vector<std::uint8_t>& image,
                    bool deviceNamesReserved);

}  // namespace tq::interactive
