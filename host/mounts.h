// The mounts of this host as the process sees them, and taking one away.
// Linux only; elsewhere each call refuses (ENOSYS).
#pragma once

#include <optional>
#include <string>

#include "host/result.h"

namespace tq::host {

struct MountEntry {
  std::string point;   // absolute
  std::string type;    // "ext4", "fuse.tq"
  std::string source;  // what the file system says it serves
};

// The folder as an absolute path, links resolved; where the folder itself
// cannot be looked at (a mount whose process has died), its parent's path
// and its name. "" when neither can be had.
std::string absoluteFolder(const std::string& folder);

// The topmost mount on the folder, nullopt when none is mounted there. The
// folder itself is not looked at, so a mount whose process has died (where
// any look fails) is found too.
Result<std::optional<MountEntry>> mountAt(const std::string& folder);

// Unmounts the mount at the absolute point (umount2 as root, fusermount3
// otherwise) and waits until it has left the mount table: EBUSY while a file
// in it is open.
Status unmountAndWait(const std::string& point);

}  // namespace tq::host
