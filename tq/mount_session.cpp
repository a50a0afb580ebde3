/*
 * Answers the kernel's file system requests for a mounted archive from tables built beforehand.
 * mount hands libfuse one State, which every callback gets back through its request; serve then
 * receives requests one at a time and lets libfuse pass each to its callback on the same thread,
 * so State needs no lock. Look-ups, attributes and listings come from the tables alone, while a
 * read also goes to the archive, after its stamp is compared with the one taken at the mount. A
 * callback gives each request exactly one reply, either itself or through nodeOrRefuse.
 */
#include "tq/mount_session.h"

// Selects the libfuse interface that the header declares, so it has to stand before the include.
#define FUSE_USE_VERSION 34
#include <fuse_lowlevel.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tq::cli {

// libfuse holds a raw pointer to this object from fuse_session_new on, so it must keep its address
// and outlive the session. Moving the unique_ptr that owns it leaves the address as it is.
struct MountSession::State {
  // Holds references to the tables and the file, which the caller must keep alive as long as the
  // session.
  ServedArchive served;
  fuse_session* session = nullptr;
  // Keeps served.changed to a single call, however many reads fail afterwards.
  bool changeTold = false;
  bool kernelOpens = false;          // the kernel opens files and folders without asking
  std::vector<std::uint8_t> buffer;  // grown to the largest read asked for
};

namespace {

using State = MountSession::State;

State& stateOf(fuse_req_t request) { return *static_cast<State*>(fuse_req_userdata(request)); }

// Inode numbers are node numbers from 1, the root's FUSE_ROOT_ID.
const MountNode* nodeOf(const State& state, fuse_ino_t inode) {
  // Inode 1 is nodes[0]; 0 and numbers past the last node give nullptr.
  const auto& nodes = state.served.tables.nodes();
  return inode >= 1 && inode <= nodes.size() ? &nodes[inode - 1] : nullptr;
}

// The node of that kind, or nullptr once the request is answered with why not.
const MountNode* nodeOrRefuse(fuse_req_t request, fuse_ino_t inode, bool folder) {
  const MountNode* node = nodeOf(stateOf(request), inode);
  if (node == nullptr || node->folder != folder) {
    // ENOENT for an unknown inode, ENOTDIR where a folder was wanted and EISDIR where a file was.
    // The request is finished here, so a caller that gets nullptr must return without a second
    // reply.
    fuse_reply_err(request, node == nullptr ? ENOENT : folder ? ENOTDIR : EISDIR);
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
    // The Unix count for a folder: its entry in the parent, its own ".", and the ".." of each
    // subfolder. Two subfolders and three files give 4.
    attributes.st_nlink =
        2 + static_cast<nlink_t>(std::count_if(node.children.begin(), node.children.end(), [&](std::uint32_t child) {
          return state.served.tables.nodes()[child].folder;
        }));
  } else {
    attributes.st_mode = S_IFREG | 0444;
    attributes.st_nlink = 1;
    attributes.st_size = static_cast<off_t>(node.size);
    // st_blocks counts units of 512 bytes, rounded up: 513 bytes take 2.
    attributes.st_blocks = static_cast<blkcnt_t>((node.size + 511) / 512);
  }
  return attributes;
}

// Where the kernel can do without open and opendir, it opens every file and
// folder itself and keeps its pages and listings from one open to the next,
// so a warm open or listing costs no request at all.
void onInit(void* data, fuse_conn_info* connection) {
  State& state = *static_cast<State*>(data);
  const unsigned withoutOpen = FUSE_CAP_NO_OPEN_SUPPORT | FUSE_CAP_NO_OPENDIR_SUPPORT;
  // Both or neither, because the one flag kernelOpens decides for files and folders alike in
  // openNode.
  if ((connection->capable & withoutOpen) == withoutOpen) {
    connection->want |= withoutOpen;
    state.kernelOpens = true;
  }
}

void onLookup(fuse_req_t request, fuse_ino_t parent, const char* name) {
  const State& state = stateOf(request);
  if (nodeOrRefuse(request, parent, true) == nullptr) {
    return;
  }
  // The parent is known to be a valid inode here, so taking 1 off cannot wrap below zero.
  const auto found = state.served.tables.find(static_cast<std::uint32_t>(parent - 1), name);
  if (!found) {
    fuse_reply_err(request, ENOENT);
    return;
  }
  fuse_entry_param entry{};
  entry.ino = *found + 1;
  entry.attr = attributesOf(state, entry.ino, state.served.tables.nodes()[*found]);
  entry.attr_timeout = kMountCacheSeconds;
  entry.entry_timeout = kMountCacheSeconds;
  fuse_reply_entry(request, &entry);
}

void onGetattr(fuse_req_t request, fuse_ino_t inode, fuse_file_info*) {
  const State& state = stateOf(request);
  const MountNode* node = nodeOf(state, inode);
  if (node == nullptr) {
    fuse_reply_err(request, ENOENT);
    return;
  }
  const struct stat attributes = attributesOf(state, inode, *node);
  fuse_reply_attr(request, &attributes, kMountCacheSeconds);
}

// The pages and a folder's listing stay from one open to the next: the
// archive does not change while mounted, and where it does a read reaching
// tq fails.
void openNode(fuse_req_t request, fuse_ino_t inode, fuse_file_info* info, bool folder) {
  if (stateOf(request).kernelOpens) {
    // With these capabilities agreed, the kernel takes ENOSYS as success and sends no further open
    // or opendir of that kind. Without them it would be an ordinary failure, hence the flag.
    fuse_reply_err(request, ENOSYS);
    return;
  }
  if (nodeOrRefuse(request, inode, folder) == nullptr) {
    return;
  }
  if (!folder && ((info->flags & O_ACCMODE) != O_RDONLY || (info->flags & O_TRUNC) != 0)) {
    fuse_reply_err(request, EROFS);
    return;
  }
  info->keep_cache = 1;
  info->cache_readdir = folder ? 1 : 0;
  fuse_reply_open(request, info);
}

void onOpen(fuse_req_t request, fuse_ino_t inode, fuse_file_info* info) { openNode(request, inode, info, false); }

void onOpendir(fuse_req_t request, fuse_ino_t inode, fuse_file_info* info) { openNode(request, inode, info, true); }

void onRead(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, fuse_file_info*) {
  State& state = stateOf(request);
  const MountNode* node = nodeOrRefuse(request, inode, false);
  if (node == nullptr) {
    return;
  }
  // Compared before each read, because a changed archive may hold other bytes at the offsets in
  // the tables. A stamp that cannot be taken counts as a change. Pages the kernel already keeps do
  // not come through here.
  const auto now = host::stampOf(state.served.file);
  if (!now.ok() || now.value != state.served.stamp) {
    if (!state.changeTold) {
      state.changeTold = true;
      state.served.changed();
    }
    fuse_reply_err(request, EIO);
    return;
  }
  const auto at = static_cast<std::uint64_t>(offset);
  // A read at or past the end gets an empty reply, which means end of file. This also keeps the
  // subtraction below from wrapping.
  if (offset < 0 || at >= node->size) {
    fuse_reply_buf(request, nullptr, 0);
    return;
  }
  // Cut at the member's end so that no bytes of its neighbour leak in: 4096 bytes asked at 8192 of
  // a 10000-byte file become 1808.
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, node->size - at));
  // Never shrunk, and shared by all reads, which works because the reply is sent before the next
  // request is processed.
  if (state.buffer.size() < wanted) {
    state.buffer.resize(wanted);
  }
  const auto got = state.served.file.readAt(node->start + at, std::span(state.buffer).first(wanted));
  // The range lies within the member, so fewer bytes than wanted means the archive is short, not
  // that the file ended.
  if (!got.ok() || got.value != wanted) {
    fuse_reply_err(request, got.ok() ? EIO : got.error);
    return;
  }
  fuse_reply_buf(request, reinterpret_cast<const char*>(state.buffer.data()), wanted);
}

void onReaddir(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, fuse_file_info*) {
  const State& state = stateOf(request);
  const MountNode* folder = nodeOrRefuse(request, inode, true);
  if (folder == nullptr) {
    return;
  }
  // Entry k of ".", "..", then the children, each followed by the offset of
  // the next.
  std::vector<char> listing(size);
  std::size_t used = 0;
  // The offset is the index of the entry to go on with: 0 starts at ".", and 3 at the second
  // child. Past the last child the loop does not run, and the empty reply ends the listing.
  for (auto k = static_cast<std::size_t>(std::max<off_t>(offset, 0)); k < folder->children.size() + 2; ++k) {
    struct stat attributes {};
    const char* name = k == 0 ? "." : "..";
    // The kernel takes only the inode number and the file type from these attributes, so the rest
    // stays zero.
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
    const std::size_t needed =
        fuse_add_direntry(request, listing.data() + used, size - used, name, &attributes, static_cast<off_t>(k + 1));
    // fuse_add_direntry returns the size an entry needs even when it did not fit and was not
    // written. Such an entry is left out, and the kernel asks for it again by its offset.
    if (needed > size - used) {
      break;
    }
    used += needed;
  }
  fuse_reply_buf(request, listing.data(), used);
}

// Only what reads: the mount is read-only, so the kernel refuses every
// change (EROFS) before it reaches tq.
constexpr fuse_lowlevel_ops kOperations = [] {
  fuse_lowlevel_ops operations{};
  operations.init = onInit;
  operations.lookup = onLookup;
  operations.getattr = onGetattr;
  operations.open = onOpen;
  operations.read = onRead;
  operations.opendir = onOpendir;
  operations.readdir = onReaddir;
  return operations;
}();

// An option's value as libfuse's option parser reads it back.
std::string escapedOption(const std::string& value) {
  std::string escaped;
  for (const char c : value) {
    // An unescaped comma would end the value and start another mount option: a,b is passed as
    // a\,b.
    if (c == ',' || c == '\\') {
      escaped.push_back('\\');
    }
    escaped.push_back(c);
  }
  return escaped;
}

// libfuse's own lines would word failures tq words itself.
void quietLog(fuse_log_level, const char*, va_list) {}

}  // namespace

MountSession::MountSession(std::unique_ptr<State> state) : state_(std::move(state)) {}

MountSession::~MountSession() {
  if (state_->session != nullptr) {
    fuse_session_destroy(state_->session);
  }
}

std::unique_ptr<MountSession> MountSession::mount(ServedArchive served, const std::string& folder,
                                                  const std::string& source, int& error) {
  // Set before the session is made, so that failures in fuse_session_new are silent too.
  fuse_set_log_func(quietLog);
  auto state = std::make_unique<State>(State{std::move(served), nullptr, false, false, {}});
  std::string program = "tq";
  std::string flag = "-o";
  std::string options = "ro,default_permissions,subtype=tq,fsname=" + escapedOption(source);
  char* argv[] = {program.data(), flag.data(), options.data(), nullptr};
  fuse_args arguments = FUSE_ARGS_INIT(3, argv);
  // Cleared so that an error of 0 tells the caller that no reason was given, rather than passing
  // on a stale one.
  errno = 0;
  state->session = fuse_session_new(&arguments, &kOperations, sizeof kOperations, state.get());
  fuse_opt_free_args(&arguments);
  if (state->session == nullptr) {
    error = errno;
    return nullptr;
  }
  errno = 0;
  if (fuse_session_mount(state->session, folder.c_str()) != 0) {
    error = errno;
    // State has no destructor that ends the session, and no MountSession owns it yet, so it is
    // destroyed here by hand.
    fuse_session_destroy(state->session);
    return nullptr;
  }
  return std::unique_ptr<MountSession>(new MountSession(std::move(state)));
}

void MountSession::serve(const host::StopSignals& stops) {
  fuse_session* session = state_->session;
  fuse_buf buffer{};
  while (!fuse_session_exited(session)) {
    // Waits for the kernel and the stop signals together; a blocking receive alone would not see a
    // stop signal that arrived just before it.
    if (stops.waitForInput(fuse_session_fd(session)) != host::StopSignals::Waited::input) {
      break;
    }
    const int got = fuse_session_receive_buf(session, &buffer);
    // Nothing was received, so the loop goes back to waiting, where a stop signal is noticed.
    if (got == -EINTR || got == -EAGAIN) {
      continue;
    }
    // 0 means the session has ended, as after an unmount from outside; a negative value is an
    // error.
    if (got <= 0) {
      break;
    }
    fuse_session_process_buf(session, &buffer);
  }
  // libfuse allocates this memory on the first receive and reuses it for later ones; freeing it is
  // left to the caller.
  std::free(buffer.mem);
  unmount();
}

void MountSession::unmount() { fuse_session_unmount(state_->session); }

}  // namespace tq::cli
