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

// A folder resolved once into a handle and known from then on by the mount
// whose root it is: the mount table is read by that mount's ID, and the
// unmount takes that mount or none, whatever is renamed or linked meanwhile.
// The folder's own look is the file system's root, not a request to it, so a
// mount whose process has died is held too.
class HeldMount {
 public:
  // A folder that is missing, or is no mount's root, holds no mount.
  static Result<HeldMount> hold(const std::string& folder);

  HeldMount(HeldMount&& other) noexcept;
  HeldMount& operator=(HeldMount&& other) noexcept;
  HeldMount(const HeldMount&) = delete;
  HeldMount& operator=(const HeldMount&) = delete;
  ~HeldMount();

  // The mount whose root the folder is; nullopt when there is none.
  const std::optional<MountEntry>& mount() const { return entry_; }

  // Unmounts the held mount (umount2 as root, fusermount3 otherwise) and
  // waits until its ID has left the mount table: EBUSY while a file in it
  // is open, ESTALE when what was unmounted was not the held mount (it is
  // still mounted).
  Status unmountAndWait();

 private:
  HeldMount() = default;
  Status stillHeld() const;
  int parent_ = -1;  // the folder the mount's root is named in
  std::string leaf_;
  std::string id_;
  std::optional<MountEntry> entry_;
};

}  // namespace tq::host
