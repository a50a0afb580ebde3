// POSIX side of host/folder.h.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "host/folder.h"
#include "host/posix.h"

namespace tq::host {

// The other folder is left at -1, so its destructor closes nothing: each handle has one owner.
Folder::Folder(Folder&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  // Without this test a move onto itself would close the handle and then keep its number.
  if (this != &other) {
    if (handle_ >= 0) {
      ::close(handle_);
    }
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

Folder::~Folder() {
  if (handle_ >= 0) {
    ::close(handle_);
  }
}

Result<Folder> Folder::open(const std::string& path) {
  const int fd = posix::openAt(AT_FDCWD, path.empty() ? "." : path, O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    return {Folder{}, errno};
  }
  return {Folder{fd}, 0};
}

Result<Folder> Folder::openForCreating(const std::string& path) {
#ifdef O_PATH
  constexpr int kHeld = O_PATH;
#else
  constexpr int kHeld = O_RDONLY;
#endif
  const int fd = posix::openAt(AT_FDCWD, path.empty() ? "." : path, kHeld | O_DIRECTORY);
  if (fd < 0) {
    return {Folder{}, errno};
  }
  return {Folder{fd}, 0};
}

Result<File> Folder::create(const std::string& name, std::span<const FileIdentity> ownFiles) const {
  return File::createIn(handle_, name, ownFiles);
}

Result<Folder> Folder::openBelow(const std::string& name, bool makeMissing) const {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = posix::openAt(handle_, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) {
      return {Folder{fd}, 0};
    }
    const int error = errno;
    if (error == ENOENT && makeMissing && attempt == 0) {
      if (::mkdirat(handle_, name.c_str(), 0777) != 0 && errno != EEXIST) {
        return {Folder{}, errno};
      }
      continue;
    }
    // Linux says ENOTDIR for a link as for a file: the look tells them
    // apart. A folder there now was swapped in since the open, for a link.
    if (error == ENOTDIR || error == ELOOP) {
      const auto info = look(name);
      const bool link = info.ok() && (info.value.kind == PathKind::symbolicLink || info.value.kind == PathKind::folder);
      return {Folder{}, link ? ELOOP : ENOTDIR};
    }
    return {Folder{}, error};
  }
  return {Folder{}, ENOENT};
}

Result<PathInfo> Folder::look(const std::string& name) const { return lookAt(name, Follow::notLinks); }

Result<PathInfo> Folder::lookAt(const std::string& path, Follow follow) const {
  struct stat st {};
  if (::fstatat(handle_, path.c_str(), &st, follow == Follow::links ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    return {PathInfo{}, errno == ENOENT ? 0 : errno};
  }
  return {posix::infoOf(st), 0};
}

Result<std::vector<FolderEntry>> Folder::listAt(const std::string& path) const {
  const int fd = posix::openAt(handle_, path.empty() ? "." : path, O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    return {{}, errno};
  }
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    const int error = errno;
    ::close(fd);
    return {{}, error};
  }
  std::vector<FolderEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* item = ::readdir(folder);
    if (item == nullptr) {
      break;
    }
    const std::string name = item->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    struct stat st {};
    const bool looked = ::fstatat(::dirfd(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    entries.push_back({name, looked ? posix::kindOf(st.st_mode) : PathKind::other,
                       looked ? posix::infoOf(st).identity : FileIdentity{}});
  }
  const int error = errno;
  ::closedir(folder);
  return {std::move(entries), error};
}

Result<Folder> Folder::folderAt(const std::string& path) const {
  const int fd = posix::openAt(handle_, path.empty() ? "." : path, O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    return {Folder{}, errno};
  }
  return {Folder{fd}, 0};
}

Result<File> Folder::openAt(const std::string& path, Follow follow) const {
  const int fd = posix::openAt(handle_, path, O_RDONLY | O_NONBLOCK | (follow == Follow::links ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    return {File{}, errno};
  }
  // Reads of a regular file never wait, and nothing else is read: the flag
  // is dropped for tidiness.
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return {File{fd}, 0};
}

Result<File> Folder::createNew(const std::string& name) const {
  const int fd = posix::openAt(handle_, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
  if (fd < 0) {
    return {File{}, errno};
  }
  return {File{fd}, 0};
}

Result<File> Folder::createUnnamed() const {
#ifdef O_TMPFILE
  const int fd = posix::openAt(handle_, ".", O_RDWR | O_TMPFILE);
  if (fd < 0) {
    // A kernel older than the flag takes it for O_DIRECTORY and says EISDIR.
    return {File{}, errno == EISDIR ? EOPNOTSUPP : errno};
  }
  return {File{fd}, 0};
#else
  return {File{}, EOPNOTSUPP};
#endif
}

Result<File> Folder::createScratch() const {
  // Whatever the reason for a failure here, a named file is tried next.
  auto unnamed = createUnnamed();
  if (unnamed.ok()) {
    return unnamed;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = ".tq-spool-" + std::to_string(attempt);
    auto named = createNew(name);
    if (named.ok()) {
      (void)remove(name);
      return named;
    }
    if (named.error != EEXIST) {
      return named;
    }
  }
  return {File{}, EEXIST};
}

Status Folder::linkIn(File& file, const std::string& name) const {
  if (::linkat(file.handle(), "", handle_, name.c_str(), AT_EMPTY_PATH) == 0) {
    return {};
  }
  // AT_EMPTY_PATH asked for CAP_DAC_READ_SEARCH before Linux 6.10; without
  // it the handle's entry in /proc names the same file.
  if (errno != ENOENT && errno != EPERM) {
    // Other errors are final: with EEXIST, for one, the second way would meet the same name.
    return {errno};
  }
  const std::string self = "/proc/self/fd/" + std::to_string(file.handle());
  // The entry in /proc is itself a symbolic link. Without AT_SYMLINK_FOLLOW the call would try to
  // link that entry and not the file it stands for.
  if (::linkat(AT_FDCWD, self.c_str(), handle_, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    return {errno};
  }
  return {};
}

Result<File> Folder::openForReading(const std::string& name) const {
  const int fd = posix::openAt(handle_, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    return {File{}, errno};
  }
  File file = File{fd};
  if (!file.isRegular()) {
    return {File{}, EINVAL};
  }
  // Reads of a regular file never wait: the flag is dropped for tidiness.
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return {std::move(file), 0};
}

Status Folder::rename(const std::string& from, const std::string& to) const {
  if (::renameat(handle_, from.c_str(), handle_, to.c_str()) != 0) {
    return {errno};
  }
  return {};
}

Status Folder::renameNoReplace(const std::string& from, const std::string& to) const {
#ifdef RENAME_NOREPLACE
  if (::renameat2(handle_, from.c_str(), handle_, to.c_str(), RENAME_NOREPLACE) == 0) {
    return {};
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return {errno};
  }
#endif
  // Where the file system cannot rename without replacing: a second link,
  // which never replaces, and the first one removed.
  if (::linkat(handle_, from.c_str(), handle_, to.c_str(), 0) != 0) {
    return {errno};
  }
  (void)::unlinkat(handle_, from.c_str(), 0);
  return {};
}

Status Folder::remove(const std::string& name) const {
  // With flags 0 this removes no folder, not even an empty one.
  if (::unlinkat(handle_, name.c_str(), 0) != 0) {
    return {errno};
  }
  return {};
}

Status takeLooksOf(File& file, const PathInfo& replaced) {
  // The owner first: a change of owner clears the set-user-ID bits.
  if (::geteuid() == 0 &&
      ::fchown(file.handle(), static_cast<uid_t>(replaced.owner), static_cast<gid_t>(replaced.group)) != 0) {
    return {errno};
  }
  // Done without root too, where the owner stays as it is. Unlike the mode given at creation, this
  // one is not cut by the umask.
  if (::fchmod(file.handle(), static_cast<mode_t>(replaced.mode)) != 0) {
    return {errno};
  }
  return {};
}

Status syncToDisk(File& file) {
  if (::fsync(file.handle()) != 0) {
    return {errno};
  }
  return {};
}

}  // namespace tq::host
