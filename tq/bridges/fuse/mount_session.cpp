#include "tq/bridges/fuse/mount_session.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "host/paths.h"
#include "tq/bridges/fuse/fuse_bridge.h"

namespace tq::cli {

struct MountSession::State {
  State(const tq_fuse_calls& calls, ServedArchive archive) : fuse(calls), served(std::move(archive)) {}

  const tq_fuse_calls& fuse;
  ServedArchive served;
  tq_fuse_target target{};
  fuse_session* session = nullptr;
  std::atomic<bool> changeTold{false};
  bool kernelOpens = false;  // the kernel opens files and folders without asking
  host::Wakeup ended;        // rung by the thread that finds the session ended
};

namespace {

using State = MountSession::State;

State& stateOf(void* state) { return *static_cast<State*>(state); }

// Inode numbers are node numbers from 1, the root's FUSE_ROOT_ID.
const MountNode* nodeOf(const State& state, fuse_ino_t inode) {
  const auto& nodes = state.served.tables.nodes();
  return inode >= 1 && inode <= nodes.size() ? &nodes[inode - 1] : nullptr;
}

// The node of that kind, or nullptr once the request is answered with why not.
const MountNode* nodeOrRefuse(const State& state, fuse_req_t request, fuse_ino_t inode, bool folder) {
  const MountNode* node = nodeOf(state, inode);
  if (node == nullptr || node->folder != folder) {
    state.fuse.reply_err(request, node == nullptr ? ENOENT : folder ? ENOTDIR : EISDIR);
    return nullptr;
  }
  return node;
}

struct stat attributesOf(const State& state, fuse_ino_t inode, const MountNode& node) {
  struct stat attributes {};
  attributes.st_ino = inode;
  attributes.st_uid = state.served.owner.user;
  attributes.st_gid = state.served.owner.group;
  attributes.st_mtim.tv_sec = state.served.stamp.seconds;
  attributes.st_mtim.tv_nsec = state.served.stamp.nanoseconds;
  attributes.st_atim = attributes.st_mtim;
  attributes.st_ctim = attributes.st_mtim;
  attributes.st_blksize = 4096;
  if (node.folder) {
    attributes.st_mode = S_IFDIR | 0555;
    attributes.st_nlink =
        2 + static_cast<nlink_t>(std::count_if(node.children.begin(), node.children.end(), [&](std::uint32_t child) {
          return state.served.tables.nodes()[child].folder;
        }));
  } else {
    attributes.st_mode = S_IFREG | 0444;
    attributes.st_nlink = 1;
    attributes.st_size = static_cast<off_t>(node.size);
    attributes.st_blocks = static_cast<blkcnt_t>((node.size + 511) / 512);
  }
  return attributes;
}

// Where the kernel can do without open and opendir, it opens every file and
// folder itself and keeps its pages and listings from one open to the next,
// so a warm open or listing costs no request at all.
// Reads are spliced where libfuse can, and every listing carries the
// entries' attributes (never only some, as the kernel would choose).
void onInit(void* data, fuse_conn_info* connection) {
  State& state = stateOf(data);
  connection->want |= connection->capable & (FUSE_CAP_SPLICE_WRITE | FUSE_CAP_READDIRPLUS);
  connection->want &= ~static_cast<unsigned>(FUSE_CAP_READDIRPLUS_AUTO);
  const unsigned withoutOpen = FUSE_CAP_NO_OPEN_SUPPORT | FUSE_CAP_NO_OPENDIR_SUPPORT;
  if ((connection->capable & withoutOpen) == withoutOpen) {
    connection->want |= withoutOpen;
    state.kernelOpens = true;
  }
}

void onLookup(void* data, fuse_req_t request, fuse_ino_t parent, const char* name) {
  const State& state = stateOf(data);
  if (nodeOrRefuse(state, request, parent, true) == nullptr) {
    return;
  }
  const auto found = state.served.tables.find(static_cast<std::uint32_t>(parent - 1), name);
  if (!found) {
    state.fuse.reply_err(request, ENOENT);
    return;
  }
  fuse_entry_param entry{};
  entry.ino = *found + 1;
  entry.attr = attributesOf(state, entry.ino, state.served.tables.nodes()[*found]);
  entry.attr_timeout = kMountCacheSeconds;
  entry.entry_timeout = kMountCacheSeconds;
  state.fuse.reply_entry(request, &entry);
}

void onGetattr(void* data, fuse_req_t request, fuse_ino_t inode, fuse_file_info*) {
  const State& state = stateOf(data);
  const MountNode* node = nodeOf(state, inode);
  if (node == nullptr) {
    state.fuse.reply_err(request, ENOENT);
    return;
  }
  const struct stat attributes = attributesOf(state, inode, *node);
  state.fuse.reply_attr(request, &attributes, kMountCacheSeconds);
}

// The pages and a folder's listing stay from one open to the next: the
// archive does not change while mounted, and where it does a read reaching
// tq fails.
void openNode(const State& state, fuse_req_t request, fuse_ino_t inode, fuse_file_info* info, bool folder) {
  if (state.kernelOpens) {
    state.fuse.reply_err(request, ENOSYS);
    return;
  }
  if (nodeOrRefuse(state, request, inode, folder) == nullptr) {
    return;
  }
  if (!folder && ((info->flags & O_ACCMODE) != O_RDONLY || (info->flags & O_TRUNC) != 0)) {
    state.fuse.reply_err(request, EROFS);
    return;
  }
  info->keep_cache = 1;
  info->cache_readdir = folder ? 1 : 0;
  state.fuse.reply_open(request, info);
}

void onOpen(void* data, fuse_req_t request, fuse_ino_t inode, fuse_file_info* info) {
  openNode(stateOf(data), request, inode, info, false);
}

void onOpendir(void* data, fuse_req_t request, fuse_ino_t inode, fuse_file_info* info) {
  openNode(stateOf(data), request, inode, info, true);
}

// Whether the archive is as it stood at the mount; the first look that
// finds otherwise tells it, once.
bool archiveUnchanged(State& state) {
  const auto now = host::stampOf(state.served.file);
  if (now.ok() && now.value == state.served.stamp) {
    return true;
  }
  if (!state.changeTold.exchange(true)) {
    state.served.changed();
  }
  return false;
}

// Bytes of the archive as libfuse takes them: it splices them from the
// archive's handle into the kernel where it can, and reads them into a
// buffer of its own only where it cannot.
fuse_bufvec archiveBytes(const State& state, std::uint64_t start, std::size_t size) {
  // As FUSE_BUFVEC_INIT makes it, whose compound literal C++ does not have.
  fuse_bufvec bytes{};
  bytes.count = 1;
  bytes.buf[0].size = size;
  bytes.buf[0].fd = -1;
  bytes.buf[0].flags = static_cast<fuse_buf_flags>(FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK);
  bytes.buf[0].fd = state.served.file.handle();
  bytes.buf[0].pos = static_cast<off_t>(start);
  return bytes;
}

void onRead(void* data, fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, fuse_file_info*) {
  State& state = stateOf(data);
  const MountNode* node = nodeOrRefuse(state, request, inode, false);
  if (node == nullptr) {
    return;
  }
  if (!archiveUnchanged(state)) {
    state.fuse.reply_err(request, EIO);
    return;
  }
  const auto at = static_cast<std::uint64_t>(offset);
  if (offset < 0 || at >= node->size) {
    state.fuse.reply_buf(request, nullptr, 0);
    return;
  }
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, node->size - at));
  fuse_bufvec bytes = archiveBytes(state, node->start + at, wanted);
  state.fuse.reply_data(request, &bytes, static_cast<fuse_buf_copy_flags>(0));
}

// The folder's small files put in the kernel's cache, each whole, once the
// kernel knows them all: a listing asks for entries until one answer has
// none, and each entry of the answers before has its inode by then.
void storeSmallFiles(State& state, const MountNode& folder) {
  const auto& nodes = state.served.tables.nodes();
  std::uint64_t stored = 0;
  bool looked = false;
  for (const std::uint32_t child : folder.children) {
    const MountNode& node = nodes[child];
    if (node.folder || node.size == 0 || node.size > kMountStoreLargest || stored + node.size > kMountStoreBytes) {
      continue;
    }
    if (!looked && !archiveUnchanged(state)) {
      return;
    }
    looked = true;
    fuse_bufvec bytes = archiveBytes(state, node.start, static_cast<std::size_t>(node.size));
    if (state.fuse.notify_store(state.session, child + 1, 0, &bytes, static_cast<fuse_buf_copy_flags>(0)) == -ENODEV) {
      return;
    }
    stored += node.size;
  }
}

void onReaddir(void* data, fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, fuse_file_info*) {
  const State& state = stateOf(data);
  const MountNode* folder = nodeOrRefuse(state, request, inode, true);
  if (folder == nullptr) {
    return;
  }
  // Entry k of ".", "..", then the children, each followed by the offset of
  // the next.
  std::vector<char> listing(size);
  std::size_t used = 0;
  for (auto k = static_cast<std::size_t>(std::max<off_t>(offset, 0)); k < folder->children.size() + 2; ++k) {
    struct stat attributes {};
    const char* name = k == 0 ? "." : "..";
    if (k < 2) {
      attributes.st_ino = k == 0 ? inode : folder->parent + 1;
      attributes.st_mode = S_IFDIR;
    } else {
      const std::uint32_t child = folder->children[k - 2];
      const MountNode& node = state.served.tables.nodes()[child];
      name = node.name.c_str();
      attributes.st_ino = child + 1;
      attributes.st_mode = node.folder ? S_IFDIR : S_IFREG;
    }
    const std::size_t needed = state.fuse.add_direntry(request, listing.data() + used, size - used, name, &attributes,
                                                       static_cast<off_t>(k + 1));
    if (needed > size - used) {
      break;
    }
    used += needed;
  }
  state.fuse.reply_buf(request, listing.data(), used);
}

// A listing with each entry's attributes, so that a walk after it looks
// nothing up; the answer with no entry comes once the kernel has every
// entry's inode, after the folder's small files are in its cache.
void onReaddirplus(void* data, fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, fuse_file_info*) {
  State& state = stateOf(data);
  const MountNode* folder = nodeOrRefuse(state, request, inode, true);
  if (folder == nullptr) {
    return;
  }
  const std::size_t first = static_cast<std::size_t>(std::max<off_t>(offset, 0));
  if (first >= folder->children.size() + 2) {
    storeSmallFiles(state, *folder);
    state.fuse.reply_buf(request, nullptr, 0);
    return;
  }
  std::vector<char> listing(size);
  std::size_t used = 0;
  for (std::size_t k = first; k < folder->children.size() + 2; ++k) {
    fuse_entry_param entry{};
    const char* name = k == 0 ? "." : "..";
    if (k < 2) {
      // No inode of its own: the kernel knows both already.
      entry.attr.st_ino = k == 0 ? inode : folder->parent + 1;
      entry.attr.st_mode = S_IFDIR;
    } else {
      const std::uint32_t child = folder->children[k - 2];
      const MountNode& node = state.served.tables.nodes()[child];
      name = node.name.c_str();
      entry.ino = child + 1;
      entry.attr = attributesOf(state, entry.ino, node);
      entry.attr_timeout = kMountCacheSeconds;
      entry.entry_timeout = kMountCacheSeconds;
    }
    const std::size_t needed = state.fuse.add_direntry_plus(request, listing.data() + used, size - used, name, &entry,
                                                            static_cast<off_t>(k + 1));
    if (needed > size - used) {
      break;
    }
    used += needed;
  }
  state.fuse.reply_buf(request, listing.data(), used);
}

void onEnded(void* data) { stateOf(data).ended.ring(); }

constexpr tq_fuse_handlers kHandlers{onInit, onLookup,  onGetattr,     onOpen, onOpendir,
                                     onRead, onReaddir, onReaddirplus, onEnded};

// An option's value as libfuse's option parser reads it back.
std::string escapedOption(const std::string& value) {
  std::string escaped;
  for (const char c : value) {
    if (c == ',' || c == '\\') {
      escaped.push_back('\\');
    }
    escaped.push_back(c);
  }
  return escaped;
}

// Where the bridge lies: beside the program in its build, else where the
// package puts it, relative to the program's folder; nowhere a search path
// could lead.
std::vector<std::string> bridgePlaces() {
  const std::string folder = host::programFolder();
  if (folder.empty()) {
    return {};
  }
  return {folder + "/" TQ_FUSE_BRIDGE_FILE, folder + "/" TQ_FUSE_BRIDGE_INSTALLED "/" TQ_FUSE_BRIDGE_FILE};
}

}  // namespace

std::optional<FuseLink> FuseLink::load(std::string& failure) {
  const std::vector<std::string> places = bridgePlaces();
  if (places.empty()) {
    failure = "the folder of this program, where " TQ_FUSE_BRIDGE_FILE " is looked for, is unknown";
  }
  std::string why;
  for (const std::string& place : places) {
    host::Library library = host::Library::loadOwned(place, why);
    if (!library.isLoaded()) {
      failure += (failure.empty() ? "" : "; ") + why;
      continue;
    }
    const auto entry = reinterpret_cast<const tq_fuse_calls* (*)()>(library.entry(TQ_FUSE_BRIDGE_ENTRY));
    if (entry == nullptr) {
      failure = place + " has no " TQ_FUSE_BRIDGE_ENTRY;
      return std::nullopt;
    }
    return FuseLink(std::move(library), entry());
  }
  return std::nullopt;
}

MountSession::MountSession(std::unique_ptr<State> state) : state_(std::move(state)) {}

MountSession::~MountSession() {
  if (state_->session != nullptr) {
    state_->fuse.session_destroy(state_->session);
  }
}

std::unique_ptr<MountSession> MountSession::mount(const FuseLink& link, ServedArchive served, const std::string& folder,
                                                  const std::string& source, int& error) {
  const tq_fuse_calls& fuse = link.calls();
  auto state = std::make_unique<State>(fuse, std::move(served));
  state->target = {&kHandlers, state.get()};
  std::string program = "tq";
  std::string flag = "-o";
  std::string options = "ro,default_permissions,subtype=tq,fsname=" + escapedOption(source);
  char* argv[] = {program.data(), flag.data(), options.data(), nullptr};
  fuse_args arguments = FUSE_ARGS_INIT(3, argv);
  errno = 0;
  state->session = fuse.session_new(&arguments, &state->target);
  fuse.opt_free_args(&arguments);
  if (state->session == nullptr) {
    error = errno;
    return nullptr;
  }
  errno = 0;
  if (fuse.session_mount(state->session, folder.c_str()) != 0) {
    error = errno;
    fuse.session_destroy(state->session);
    return nullptr;
  }
  return std::unique_ptr<MountSession>(new MountSession(std::move(state)));
}

void MountSession::serve(const host::StopSignals& stops) {
  const tq_fuse_calls& fuse = state_->fuse;
  fuse_session* session = state_->session;
  tq_fuse_workers* workers = state_->ended.ok() ? fuse.workers_start(session, &state_->target, kMountThreads) : nullptr;
  if (workers != nullptr) {
    // Until a stop signal, or the end of the session in one of the threads.
    (void)stops.waitForInput(state_->ended.handle());
    fuse.workers_stop(workers);
    unmount();
    return;
  }
  // Where no thread can be started, this one answers, looking for the stop
  // signals between requests.
  fuse_buf buffer{};
  while (!fuse.session_exited(session)) {
    if (stops.waitForInput(fuse.session_fd(session)) != host::StopSignals::Waited::input) {
      break;
    }
    const int got = fuse.session_receive_buf(session, &buffer);
    if (got == -EINTR || got == -EAGAIN) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    fuse.session_process_buf(session, &buffer);
  }
  std::free(buffer.mem);
  unmount();
}

void MountSession::unmount() { state_->fuse.session_unmount(state_->session); }

}  // namespace tq::cli
