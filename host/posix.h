// What the POSIX sides of host/ share, and nothing outside host/ includes:
// the one open that a signal's interruption does not fail, and the one
// reading of what a look found.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "host/paths.h"

namespace tq::host::posix {

// openat, close-on-exec, tried again while a signal interrupts it. folder: a
// handle, or AT_FDCWD for a path from the current folder.
inline int openAt(int folder, const std::string& name, int flags) {
  int fd;
  do {
    fd = ::openat(folder, name.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

inline PathKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) {
    return PathKind::regular;
  }
  if (S_ISDIR(mode)) {
    return PathKind::folder;
  }
  return S_ISLNK(mode) ? PathKind::symbolicLink : PathKind::other;
}

inline PathInfo infoOf(const struct stat& st) {
  PathInfo info;
  info.kind = kindOf(st.st_mode);
  info.writable = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  info.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
  info.owner = static_cast<std::uint32_t>(st.st_uid);
  info.group = static_cast<std::uint32_t>(st.st_gid);
  info.links = static_cast<std::uint64_t>(st.st_nlink);
  return info;
}

}  // namespace tq::host::posix
