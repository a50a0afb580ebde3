// Windows side of host/file.h: the C runtime's handles in binary mode, so a
// File keeps an int handle and no byte is ever translated; positions are
// 64-bit throughout.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "host/file.h"
#include "host/paths.h"
#include "host/windows_errors.h"

namespace tq::host {
namespace {

// One read or write of the runtime moves at most INT_MAX bytes.
constexpr std::size_t kMaxTransfer = INT_MAX;

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool isDirectoryName(const std::string& name) {
  const DWORD attributes = ::GetFileAttributesA(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A read-only file cannot be created over. Windows refuses it itself, but not
// every host that runs Windows programs does (wine running as root), so the
// attribute is checked here too.
bool isReadOnlyFile(const std::string& name) {
  const DWORD attributes = ::GetFileAttributesA(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) {
      ::_close(handle_);
    }
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

File::~File() {
  if (handle_ >= 0) {
    ::_close(handle_);
  }
}

Result<File> File::openForReading(const std::string& name) {
  // Every sharing allowed, deleting included, as a POSIX host allows it: a
  // file being read may be replaced meanwhile (tq add puts the new archive
  // in place of the one it copies from, which is still open).
  const HANDLE os = ::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (os == INVALID_HANDLE_VALUE) {
    // Windows cannot open a directory as a file and says EACCES.
    const int error = errnoFromLastError();
    return {File{}, error == EACCES && isDirectoryName(name) ? EISDIR : error};
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(os), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    const int error = errno;
    ::CloseHandle(os);
    return {File{}, error};
  }
  struct _stati64 st {};
  if (::_fstati64(fd, &st) != 0) {
    const int error = errno;
    ::_close(fd);
    return {File{}, error};
  }
  if ((st.st_mode & _S_IFMT) == _S_IFDIR) {
    ::_close(fd);
    return {File{}, EISDIR};
  }
  return {File{fd}, 0};
}

// Windows opens no folder as a file: there is nothing left for the caller.
Result<File> File::openForReadingUnlooked(const std::string& name) { return openForReading(name); }

// Windows itself keeps a read-only file from being opened for writing, and
// the tools never create one, so ownFiles has nothing to change here.
Result<File> File::create(const std::string& name, std::span<const FileIdentity> /*ownFiles*/) {
  if (isReadOnlyFile(name)) {
    return {File{}, EACCES};
  }
  const int fd =
      ::_open(name.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    return {File{}, errno};
  }
  return {File{fd}, 0};
}

Result<File> File::duplicate(int handle) {
  const int fd = ::_dup(handle);
  if (fd < 0) {
    return {File{}, errno};
  }
  ::_setmode(fd, _O_BINARY);
  return {File{fd}, 0};
}

Result<std::size_t> File::read(std::span<std::uint8_t> buffer) {
  const auto want = static_cast<unsigned>(std::min(buffer.size(), kMaxTransfer));
  const int n = ::_read(handle_, buffer.data(), want);
  if (n < 0) {
    return {0, errno};
  }
  return {static_cast<std::size_t>(n), 0};
}

Result<std::size_t> File::readSomeAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  const auto at = seek(static_cast<std::int64_t>(offset), Whence::start);
  if (!at.ok()) {
    return {0, at.error};
  }
  return read(buffer);
}

Result<std::size_t> File::write(std::span<const std::uint8_t> buffer) {
  const auto want = static_cast<unsigned>(std::min(buffer.size(), kMaxTransfer));
  const int n = ::_write(handle_, buffer.data(), want);
  if (n < 0) {
    return {0, errno};
  }
  return {static_cast<std::size_t>(n), 0};
}

Result<std::uint64_t> File::seek(std::int64_t offset, Whence whence) {
  const int how = whence == Whence::start ? SEEK_SET : whence == Whence::current ? SEEK_CUR : SEEK_END;
  const __int64 at = ::_lseeki64(handle_, offset, how);
  if (at < 0) {
    return {0, errno};
  }
  return {static_cast<std::uint64_t>(at), 0};
}

// The holes of a sparse file are not asked for: all of it reads as data.
File::Extent File::extentAt(std::uint64_t) { return {}; }

Status File::setSize(std::uint64_t size) {
  const errno_t failed = ::_chsize_s(handle_, static_cast<__int64>(size));
  if (failed != 0) {
    return {failed};
  }
  return {};
}

Result<std::uint64_t> File::size() {
  struct _stati64 st {};
  if (::_fstati64(handle_, &st) != 0) {
    return {0, errno};
  }
  if ((st.st_mode & _S_IFMT) == _S_IFREG) {
    return {static_cast<std::uint64_t>(st.st_size), 0};
  }
  // Devices and the like: the position of the end.
  return endBySeeking();
}

bool File::isRegular() {
  struct _stati64 st {};
  return ::_fstati64(handle_, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}

Result<FileIdentity> File::identity() {
  const auto os = reinterpret_cast<HANDLE>(::_get_osfhandle(handle_));
  if (os == INVALID_HANDLE_VALUE) {
    return {{}, EBADF};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(os, &info)) {
    return {{}, errnoFromLastError()};
  }
  return {identityOf(info), 0};
}

Status File::close() {
  const int fd = std::exchange(handle_, -1);
  if (fd < 0) {
    return {EBADF};
  }
  if (::_close(fd) != 0) {
    return {errno};
  }
  return {};
}

namespace {

Result<FileIdentity> identityByName(const std::string& name) {
  // No access asked, every sharing allowed: the look must not disturb a file
  // that another handle holds open. Backup semantics let folders open too.
  const HANDLE os = ::CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (os == INVALID_HANDLE_VALUE) {
    return {{}, errnoFromLastError()};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(os, &info) != 0;
  const int error = known ? 0 : errnoFromLastError();
  ::CloseHandle(os);
  return {known ? identityOf(info) : FileIdentity{}, error};
}

}  // namespace

Result<File> File::openRegular(const std::string& name) {
  auto file = openForReading(name);
  if (file.ok() && !file.value.isRegular()) {
    return {File{}, EINVAL};
  }
  return file;
}

Status opensForReading(const std::string& name) {
  auto file = File::openForReading(name);
  return {file.error};
}

// The C runtime's table of descriptors: 2048 in msvcrt, more in the
// universal runtime. There is no soft limit to raise.
std::size_t openFileLimit() { return 2048; }

bool namesFile(const std::string& name, const FileIdentity& identity) {
  const auto found = identityByName(name);
  return found.ok() && found.value == identity;
}

Result<PathInfo> examine(const std::string& path, Follow) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    const int error = errnoFromLastError();
    return {PathInfo{}, error == ENOENT ? 0 : error};
  }
  PathInfo info;
  const DWORD attributes = data.dwFileAttributes;
  info.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
  info.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    info.kind = PathKind::symbolicLink;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    info.kind = PathKind::folder;
  } else {
    // A device (CON, NUL) has attributes as a file has; the C runtime's
    // look tells it apart.
    struct _stati64 st {};
    info.kind =
        ::_stati64(path.c_str(), &st) != 0 || (st.st_mode & _S_IFMT) == _S_IFREG ? PathKind::regular : PathKind::other;
  }
  const auto identity = identityByName(path);
  if (identity.ok()) {
    info.identity = identity.value;
  }
  return {info, 0};
}

// The C runtime's descriptors: a few hundred of the 2048 the oldest one
// holds, so that a command never meets its limit.

}  // namespace tq::host
