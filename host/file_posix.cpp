// POSIX side of host/file.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host/file.h"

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

Result<File> File::openForReading(const std::string& name) {
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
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

Result<File> File::create(const std::string& name) {
  int fd;
  do {
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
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

Result<std::size_t> File::readAt(std::span<std::uint8_t> buffer, std::uint64_t offset) {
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

bool File::isRegular() {
  struct stat st {};
  return ::fstat(handle_, &st) == 0 && S_ISREG(st.st_mode);
}

Result<FileIdentity> File::identity() {
  struct stat st {};
  if (::fstat(handle_, &st) != 0) {
    return {{}, errno};
  }
  return {{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}, 0};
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

bool namesFile(const std::string& name, const FileIdentity& identity) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) {
    return false;
  }
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)} ==
         identity;
}

}  // namespace tq::host
