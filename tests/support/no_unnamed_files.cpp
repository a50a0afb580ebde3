// Loaded into a program under test (LD_PRELOAD) to stand for a file system
// that has no unnamed files: every open that asks for one is refused as such
// a file system refuses it, every other open goes to the kernel unchanged.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

namespace {

int openRefusingUnnamed(int folder, const char* path, int flags, va_list rest) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    mode = static_cast<mode_t>(va_arg(rest, int));
  }
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_openat, folder, path, flags, mode));
}

}  // namespace

extern "C" {

int openat(int folder, const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const int fd = openRefusingUnnamed(folder, path, flags, rest);
  va_end(rest);
  return fd;
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const int fd = openRefusingUnnamed(folder, path, flags, rest);
  va_end(rest);
  return fd;
}

}  // extern "C"
