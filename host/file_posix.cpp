// POSIX side of host/file.h.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include "host/file.h"
#include "host/posix.h"

namespace tq::host {

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) {
      ::close(handle_);
    }
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

File::~File() {
  if (handle_ >= 0) {
    ::close(handle_);
  }
}

namespace {

int openReadOnly(const std::string& name) { return posix::openAt(AT_FDCWD, name, O_RDONLY); }

}  // namespace

Result<File> File::openForReadingUnlooked(const std::string& name) {
  const int fd = openReadOnly(name);
  if (fd < 0) {
    return {File{}, errno};
  }
  return {File{fd}, 0};
}

Result<File> File::openRegular(const std::string& name) {
  const int fd = posix::openAt(AT_FDCWD, name, O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    return {File{}, errno};
  }
  File file{fd};
  if (!file.isRegular()) {
    return {File{}, EINVAL};
  }
  // Reads of a regular file never wait: the flag is dropped for tidiness.
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return {std::move(file), 0};
}

Result<File> File::openForReading(const std::string& name) {
  const int fd = openReadOnly(name);
  if (fd < 0) {
    return {File{}, errno};
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return {File{}, error};
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return {File{}, EISDIR};
  }
  return {File{fd}, 0};
}

namespace {

FileIdentity identityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool isOwnFile(int folder, const std::string& name, std::span<const FileIdentity> ownFiles) {
  struct stat st {};
  return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         std::find(ownFiles.begin(), ownFiles.end(), identityOf(st)) != ownFiles.end();
}

// An existing file, opened without truncating: refused when it has no write
// permission bit and is not one of ownFiles; truncated only once it passed.
int truncateExisting(int fd, std::span<const FileIdentity> ownFiles) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    return errno;
  }
  const bool own = std::find(ownFiles.begin(), ownFiles.end(), identityOf(st)) != ownFiles.end();
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 && !own) {
    return EACCES;
  }
  // Devices and pipes have nothing to truncate.
  if (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
    return errno;
  }
  return 0;
}

}  // namespace

Result<File> File::create(const std::string& name, std::span<const FileIdentity> ownFiles) {
  return createIn(AT_FDCWD, name, ownFiles);
}

Result<File> File::createIn(int folder, const std::string& name, std::span<const FileIdentity> ownFiles) {
  // A new name is made at once, exclusively: one call for the usual case
  // of unpacking into a fresh folder. What exists is opened without
  // truncating and looked at first, so no other name for the file can slip
  // in between the look and the truncation. A file that vanishes meanwhile
  // is made new; one that appears is looked at.
  for (int attempt = 0;; ++attempt) {
    if (attempt < 2) {
      const int made = posix::openAt(folder, name, O_WRONLY | O_CREAT | O_EXCL);
      if (made >= 0) {
        return {File{made}, 0};
      }
      if (errno != EEXIST) {
        return {File{}, errno};
      }
    }
    int fd = posix::openAt(folder, name, O_WRONLY);
    // A file this run made, which the umask left without write permission
    // for its owner, is made again: the new one gets the umask's mode too.
    if (fd < 0 && errno == EACCES && attempt < 2 && isOwnFile(folder, name, ownFiles)) {
      if (::unlinkat(folder, name.c_str(), 0) != 0) {
        return {File{}, EACCES};
      }
      continue;
    }
    if (fd < 0 && errno == ENOENT) {
      if (attempt < 2) {
        continue;
      }
      // O_EXCL does not follow a symbolic link to nothing: its target is
      // created as a plain create would.
      fd = posix::openAt(folder, name, O_WRONLY | O_CREAT);
      if (fd < 0) {
        return {File{}, errno};
      }
      return {File{fd}, 0};
    }
    if (fd < 0) {
      return {File{}, errno};
    }
    const int refused = truncateExisting(fd, ownFiles);
    if (refused != 0) {
      ::close(fd);
      return {File{}, refused};
    }
    return {File{fd}, 0};
  }
}

Result<File> File::duplicate(int handle) {
  // Above the standard streams' numbers, so a stream closed later is not
  // refilled by it.
  const int fd = ::fcntl(handle, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) {
    return {File{}, errno};
  }
  return {File{fd}, 0};
}

Result<std::size_t> File::read(std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t n = ::read(handle_, buffer.data(), buffer.size());
    if (n >= 0) {
      return {static_cast<std::size_t>(n), 0};
    }
    if (errno != EINTR) {
      return {0, errno};
    }
  }
}

Result<std::size_t> File::readSomeAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t n = ::pread(handle_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (n >= 0) {
      return {static_cast<std::size_t>(n), 0};
    }
    if (errno != EINTR) {
      return {0, errno};
    }
  }
}

Result<std::size_t> File::write(std::span<const std::uint8_t> buffer) {
  for (;;) {
    const ssize_t n = ::write(handle_, buffer.data(), buffer.size());
    if (n >= 0) {
      return {static_cast<std::size_t>(n), 0};
    }
    if (errno != EINTR) {
      return {0, errno};
    }
  }
}

Result<std::uint64_t> File::seek(std::int64_t offset, Whence whence) {
  const int how = whence == Whence::start ? SEEK_SET : whence == Whence::current ? SEEK_CUR : SEEK_END;
  const off_t at = ::lseek(handle_, static_cast<off_t>(offset), how);
  if (at < 0) {
    return {0, errno};
  }
  return {static_cast<std::uint64_t>(at), 0};
}

Status File::setSize(std::uint64_t size) {
  if (::ftruncate(handle_, static_cast<off_t>(size)) != 0) {
    return {errno};
  }
  return {};
}

Result<std::uint64_t> File::size() {
  struct stat st {};
  if (::fstat(handle_, &st) != 0) {
    return {0, errno};
  }
  if (S_ISREG(st.st_mode)) {
    return {static_cast<std::uint64_t>(st.st_size), 0};
  }
  // Block devices and the like: the position of the end.
  return endBySeeking();
}

File::Extent File::extentAt(std::uint64_t offset) {
#ifdef SEEK_DATA
  const off_t data = ::lseek(handle_, static_cast<off_t>(offset), SEEK_DATA);
  if (data < 0) {
    // ENXIO: nothing but a hole from the offset on; anything else, a file
    // system that does not tell.
    return {errno == ENXIO, UINT64_MAX};
  }
  if (static_cast<std::uint64_t>(data) > offset) {
    return {true, static_cast<std::uint64_t>(data)};
  }
  const off_t hole = ::lseek(handle_, data, SEEK_HOLE);
  return {false, hole < 0 ? UINT64_MAX : static_cast<std::uint64_t>(hole)};
#else
  (void)offset;
  return {};
#endif
}

bool File::isRegular() {
  struct stat st {};
  return ::fstat(handle_, &st) == 0 && S_ISREG(st.st_mode);
}

Result<FileIdentity> File::identity() {
  struct stat st {};
  if (::fstat(handle_, &st) != 0) {
    return {{}, errno};
  }
  return {identityOf(st), 0};
}

Status File::close() {
  const int fd = std::exchange(handle_, -1);
  if (fd < 0) {
    return {EBADF};
  }
  // Never retried: after a failed close (EINTR included) Linux has released
  // the descriptor, and a write-back error may be what it reports.
  if (::close(fd) != 0) {
    return {errno};
  }
  return {};
}

// The callers have looked the name up already: an open and a close tell the
// rest, without the look at what was opened.
Status opensForReading(const std::string& name) {
  const int fd = openReadOnly(name);
  if (fd < 0) {
    return {errno};
  }
  ::close(fd);
  return {};
}

std::size_t openFileLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return 0;
  }
  if (limit.rlim_cur < limit.rlim_max) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    // Some hosts refuse a hard limit they call unlimited; the soft one stands then.
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
      limit = raised;
    }
  }
  constexpr auto kMost = static_cast<rlim_t>(std::numeric_limits<std::size_t>::max() / 2);
  return static_cast<std::size_t>(limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kMost ? kMost : limit.rlim_cur);
}

bool namesFile(const std::string& name, const FileIdentity& identity) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) {
    return false;
  }
  return identityOf(st) == identity;
}

}  // namespace tq::host
