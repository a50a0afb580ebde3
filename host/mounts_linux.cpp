// Linux side of host/mounts.h: /proc/self/mountinfo, umount2 and
// fusermount3.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

#include "host/mounts.h"

// Handed to posix_spawnp, so that fusermount3 gets this process's environment.
extern char** environ;

namespace tq::host {
namespace {

// The table writes a space, a tab, a line end and `\` as octal escapes.
std::string unescaped(const std::string& field) {
  std::string text;
  for (std::size_t k = 0; k < field.size(); ++k) {
    const auto isOctal = [&](std::size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
    // A backslash counts as an escape only with three octal digits after it: \040 is 0 * 64 + 4 *
    // 8 + 0 = 32, a space. Otherwise it is copied as it is.
    if (field[k] == '\\' && isOctal(k + 1) && isOctal(k + 2) && isOctal(k + 3)) {
      text.push_back(static_cast<char>((field[k + 1] - '0') * 64 + (field[k + 2] - '0') * 8 + (field[k + 3] - '0')));
      k += 3;
    } else {
      text.push_back(field[k]);
    }
  }
  return text;
}

std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// The fields of mountinfo a look needs.
struct Listed {
  std::string id;
  std::string parent;
  MountEntry entry;
};

// Every entry of the table, in its order (a later one stacked on an earlier).
Result<std::vector<Listed>> mountTable() {
  std::ifstream table("/proc/self/mountinfo");
  if (!table) {
    return {{}, errno != 0 ? errno : ENOENT};
  }
  std::vector<Listed> listed;
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::vector<std::string> before;
    std::string field;
    while (fields >> field && field != "-") {
      before.push_back(field);
    }
    std::string type;
    std::string source;
    fields >> type >> source;
    if (before.size() >= 5) {
      listed.push_back({before[0], before[1], {unescaped(before[4]), unescaped(type), unescaped(source)}});
    }
  }
  return {std::move(listed), 0};
}

// The ID of the mount the handle is on, as the kernel keeps it for the
// handle: no request reaches the file system, which may be a dead server's.
Result<std::string> mountIdOf(int handle) {
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(handle));
  if (!info) {
    return {{}, errno != 0 ? errno : ENOENT};
  }
  std::string key;
  while (info >> key) {
    if (key == "mnt_id:") {
      std::string id;
      info >> id;
      return {id, 0};
    }
    info.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return {{}, ENOTSUP};
}

// The path the kernel keeps for the handle, as mountinfo writes its points.
std::string pathOf(int handle) {
  char path[PATH_MAX + 1];
  const std::string link = "/proc/self/fd/" + std::to_string(handle);
  const ssize_t length = ::readlink(link.c_str(), path, PATH_MAX);
  return length > 0 && path[0] == '/' ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// Whether the mount is still in the table: its ID, which the kernel gives
// the next mount once it is free, and what it serves and its type, which a
// new mount of another file system does not share.
bool listedAs(const std::string& id, const MountEntry& entry) {
  const auto table = mountTable();
  if (!table.ok()) {
    return true;
  }
  for (const Listed& listed : table.value) {
    if (listed.id == id && listed.entry.type == entry.type && listed.entry.source == entry.source) {
      return true;
    }
  }
  return false;
}

// fusermount3 -u, its complaint read for the one failure that matters.
Status fusermountUnmount(const std::string& point) {
  int complaint[2];
  if (::pipe2(complaint, O_CLOEXEC) != 0) {
    return {errno};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made as handle 2 does not close on exec, while both pipe ends do, so the child holds
  // the pipe only as its error stream.
  posix_spawn_file_actions_adddup2(&actions, complaint[1], 2);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string program = "fusermount3";
  std::string flag = "-u";
  std::string target = point;
  char* arguments[] = {program.data(), flag.data(), target.data(), nullptr};
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, "fusermount3", &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(complaint[1]);
  std::string said;
  char buffer[512];
  // Ends when the last write end closes, which is why this process closed its own first. Reading
  // to the end before waitpid keeps the child from blocking on a full pipe. An interrupted read
  // appends nothing and is tried again.
  for (ssize_t got; (got = ::read(complaint[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno != EINTR) {
      break;
    }
    said.append(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  ::close(complaint[0]);
  // posix_spawnp returns its error and does not leave it in errno. There is no child to wait for
  // then.
  if (spawned != 0) {
    return {spawned};
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    return {};
  }
  return {said.find(std::strerror(EBUSY)) != std::string::npos ? EBUSY : EPERM};
}

}  // namespace

std::string absoluteFolder(const std::string& given) {
  std::string folder = given;
  // Slashes at the end go, or the leaf below would be empty; a lone "/" stays.
  while (folder.size() > 1 && folder.back() == '/') {
    folder.pop_back();
  }
  if (std::string whole = realPath(folder); !whole.empty()) {
    return whole;
  }
  const std::size_t slash = folder.rfind('/');
  // The parent of "a" is ".", of "/a" it is "/", and of "/b/a" it is "/b".
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  const std::string leaf = slash == std::string::npos ? folder : folder.substr(slash + 1);
  std::string above = realPath(parent);
  // "." and ".." are no names of their own within the parent, so joining them would give a path
  // that the mount table never lists.
  if (above.empty() || leaf.empty() || leaf == "." || leaf == "..") {
    return {};
  }
  return above == "/" ? "/" + leaf : above + "/" + leaf;
}

Result<HeldMount> HeldMount::hold(const std::string& folder) {
  HeldMount held;
  // A link named on the command line is followed, once. Nothing is looked
  // up below the handle: any look inside a dead server's mount fails.
  const int handle = ::open(folder.c_str(), O_PATH | O_CLOEXEC);
  if (handle < 0) {
    return {std::move(held), errno == ENOENT || errno == ENOTDIR ? 0 : errno};
  }
  const auto id = mountIdOf(handle);
  const std::string whole = pathOf(handle);
  // A handle on the root itself would keep the mount busy.
  ::close(handle);
  if (!id.ok()) {
    return {std::move(held), id.error};
  }
  const auto table = mountTable();
  if (!table.ok()) {
    return {std::move(held), table.error};
  }
  for (const Listed& listed : table.value) {
    if (listed.id == id.value && listed.entry.point == whole) {
      held.entry_ = listed.entry;
    }
  }
  if (!held.entry_ || whole == "/") {
    held.entry_.reset();
    return {std::move(held), 0};
  }
  // The mount is known from here on by its ID and by its root's name in the
  // folder above, held as a handle of its own.
  const std::size_t slash = whole.rfind('/');
  held.leaf_ = whole.substr(slash + 1);
  held.parent_ = ::open(slash == 0 ? "/" : whole.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  held.id_ = id.value;
  const auto above = held.parent_ >= 0 ? mountIdOf(held.parent_) : Result<std::string>{{}, errno};
  if (!above.ok() || above.value == held.id_ || !held.stillHeld().ok()) {
    held.entry_.reset();
  }
  return {std::move(held), 0};
}

HeldMount::HeldMount(HeldMount&& other) noexcept
    : parent_(std::exchange(other.parent_, -1)),
      leaf_(std::move(other.leaf_)),
      id_(std::move(other.id_)),
      entry_(std::move(other.entry_)) {}

HeldMount& HeldMount::operator=(HeldMount&& other) noexcept {
  if (this != &other) {
    if (parent_ >= 0) {
      ::close(parent_);
    }
    parent_ = std::exchange(other.parent_, -1);
    leaf_ = std::move(other.leaf_);
    id_ = std::move(other.id_);
    entry_ = std::move(other.entry_);
  }
  return *this;
}

HeldMount::~HeldMount() {
  if (parent_ >= 0) {
    ::close(parent_);
  }
}

// Whether the name in the parent's handle is still the held mount's root.
Status HeldMount::stillHeld() const {
  const int handle = ::openat(parent_, leaf_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (handle < 0) {
    return {errno == ENOENT ? ESTALE : errno};
  }
  const auto id = mountIdOf(handle);
  ::close(handle);
  if (!id.ok()) {
    return {id.error};
  }
  return {id.value == id_ ? 0 : ESTALE};
}

Status HeldMount::unmountAndWait() {
  if (!entry_) {
    return {EINVAL};
  }
  if (const Status same = stillHeld(); !same.ok()) {
    return same;
  }
  // From the parent's handle, the name not followed: the path walk starts at
  // the folder checked, and a mount's root cannot be renamed away.
  const std::string named = "/proc/self/fd/" + std::to_string(parent_) + "/" + leaf_;
  if (::geteuid() == 0) {
    if (::umount2(named.c_str(), UMOUNT_NOFOLLOW) != 0) {
      return {errno};
    }
  } else if (const Status done = fusermountUnmount(entry_->point); !done.ok()) {
    return done;
  }
  // Gone from the table at once after umount2; fusermount3 may leave it a
  // moment longer. Ten seconds at most.
  for (int tries = 0; tries < 1000; ++tries) {
    if (!listedAs(id_, *entry_)) {
      return {};
    }
    const struct timespec pause { 0, 10'000'000 };
    ::nanosleep(&pause, nullptr);
  }
  return {ESTALE};
}

}  // namespace tq::host
