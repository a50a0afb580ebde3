// The errno value for the calling thread's last Windows error, so that the
// Windows side of host/ returns the same codes as the POSIX side. Included
// only by host's Windows sources.
#pragma once

#include <windows.h>

#include <cerrno>

namespace tq::host {

inline int errnoFromLastError() {
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    default:
      return EIO;
  }
}

}  // namespace tq::host
