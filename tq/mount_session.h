// The FUSE session of tq mount: the tables served read-only through libfuse's
// low-level interface, each request answered from them, each read with one
// positioned read of the archive. The only code that speaks to libfuse,
// through the bridge module (fuse_bridge.h) that only mount loads.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/file.h"
#include "host/library.h"
#include "host/serving.h"
#include "tq/mount_tables.h"

struct tq_fuse_calls;  // fuse_bridge.h

namespace tq::cli {

// How long the kernel may keep what a look-up and an attribute answer told
// it, in seconds: nothing shown changes while mounted.
inline constexpr double kMountCacheSeconds = 3600.0;

struct ServedArchive {
  const MountTables& tables;
  host::File& file;
  host::FileStamp stamp;  // as the archive stood at the mount: a read that finds it otherwise fails with EIO
  host::ProcessOwner owner;
  std::function<void()> changed;  // once, the first time a read finds the archive changed
};

// libfuse3, reached through tq's bridge module, found beside the program or
// where the package installs it.
class FuseLink {
 public:
  // The bridge loaded; nullopt where it cannot be, failure saying why.
  static std::optional<FuseLink> load(std::string& failure);
  const ::tq_fuse_calls& calls() const { return *calls_; }

 private:
  FuseLink(host::Library library, const ::tq_fuse_calls* calls) : library_(std::move(library)), calls_(calls) {}
  host::Library library_;
  const ::tq_fuse_calls* calls_;
};

class MountSession {
 public:
  // Mounts the archive on the folder (an existing one), with source as the
  // mount's name for it; nullptr when the mount fails, error saying why
  // where the host told. The link outlives the session.
  static std::unique_ptr<MountSession> mount(const FuseLink& fuse, ServedArchive served, const std::string& folder,
                                             const std::string& source, int& error);
  // Lets the session go without unmounting: the caller's side of a mount
  // served in the background leaves it to the other side.
  ~MountSession();
  MountSession(const MountSession&) = delete;
  MountSession& operator=(const MountSession&) = delete;

  // Answers requests until the folder is unmounted or a stop signal
  // arrives, and then unmounts it.
  void serve(const host::StopSignals& stops);
  // Unmounts at once, lazily where a file in it is open.
  void unmount();

  struct State;  // what the session's callbacks reach

 private:
  explicit MountSession(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tq::cli
