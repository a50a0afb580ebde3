// What tqpak's extract mode would do with an archive, decided before anything
// is created: the verdict on its directory, layout and names, and the members
// it would write. The run words the verdict; the file system's check (a
// member that is the archive) comes after.
#pragma once

#include <cstdint>
#include <vector>

#include "format/archive_reader.h"

namespace tq::tqpak {

enum class PakVerdict {
  unpacks,              // an empty archive too: its empty name then fails to open
  unreadableDirectory,  // the size word or an entry is not there whole
  tooManyFiles,         // the size word gives more entries than the table holds
  nameWithoutEnd,
  noEnd,            // no empty entry in the table
  insideDirectory,  // the member named points inside the directory
  damagedFrame,     // the member named: a frame cut short or past the end
  plain,            // the layout rule reads it as plain
  unsafeName,       // the member named holds a name tqpak refuses
};

struct PakPlan {
  PakVerdict verdict = PakVerdict::unreadableDirectory;
  std::uint32_t member = 0;  // the one the verdict names
  std::vector<format::PlannedMember> members;
};

// The archive through readAt, its directory in table (every entry of it).
PakPlan planExtract(const format::ReadAt& readAt, std::uint64_t archiveSize, format::Bytes table,
                    bool deviceNamesReserved);

}  // namespace tq::tqpak
