// The FUSE session of tq mount: the tables served read-only through libfuse's
// low-level interface by a few threads, each request answered from them,
// each read spliced from the archive where the kernel can take it so, and
// the small members of a folder just listed put in the kernel's cache before
// they are asked for. The only code that speaks to libfuse, through the
// bridge module (fuse_bridge.h) that only mount loads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/file.h"
#include "host/library.h"
#include "host/serving.h"
#include "tq/lib/mount_tables.h"

struct tq_fuse_calls;  // fuse_bridge.h

namespace tq::cli {

// How long the kernel may keep what a look-up and an attribute answer told
// it, in seconds: nothing shown changes while mounted.
inline constexpr double kMountCacheSeconds = 3600.0;

// The threads that answer requests, besides the one that waits for the stop
// signals: reads ahead reach tq beside the read a program waits for, and a
// folder's members are put in the cache while another request is answered.
inline constexpr unsigned kMountThreads = 4;

// Once a folder has been listed, its files of at most kMountStoreLargest
// bytes are put in the kernel's cache unasked, in the order listed, up to
// kMountStoreBytes a listing: a walk that reads them finds them there, and
// a folder of large members fills no more of the machine's memory than that.
inline constexpr std::uint64_t kMountStoreLargest = 128 * 1024;
inline constexpr std::uint64_t kMountStoreBytes = 16 * 1024 * 1024;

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
  // arrives, and then unmounts it. The stop signals are held before the
  // threads that answer start, so that only this one takes them.
  void serve(const host::StopSignals& stops);
  // Unmounts at once, lazily where a file in it is open.
  void unmount();

  struct State;  // what the session's callbacks reach

 private:
  explicit MountSession(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tq::cli
