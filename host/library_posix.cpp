// POSIX side of host/library.h.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "host/library.h"

namespace tq::host {
namespace {

// A file of root or of the effective user with mode 0755 passes; with 0775 it fails, since its
// group may write.
bool onlyItsOwnerWrites(const struct stat& info) {
  return (info.st_uid == 0 || info.st_uid == ::geteuid()) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The path with its links and dots resolved, where the library there is
// safe to load; empty, failure saying why, where it is not.
std::string safeLibraryPath(const std::string& path, std::string& failure) {
  // Resolved first, so that the checks below and the load itself all use one path without links.
  // Given nullptr, realpath allocates the result, hence the free.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) {
    failure = path + ": " + std::strerror(errno);
    return {};
  }
  const std::string resolved(real);
  std::free(real);
  struct stat info {};
  if (::stat(resolved.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !onlyItsOwnerWrites(info)) {
    failure = resolved + " is not loaded: it is no regular file that only root or this user can change";
    return {};
  }
  // For /usr/lib/a.so this checks /usr/lib, /usr and then /. Cutting at slash 0 keeps one
  // character, so the root is checked too before the loop ends.
  for (std::string folder = resolved; folder != "/";) {
    const std::size_t slash = folder.rfind('/');
    folder.resize(slash == 0 ? 1 : slash);
    if (::stat(folder.c_str(), &info) != 0 || (!onlyItsOwnerWrites(info) && (info.st_mode & S_ISVTX) == 0)) {
      failure = resolved + " is not loaded: others can write to " + folder;
      return {};
    }
  }
  return resolved;
}

}  // namespace

Library::Library(Library&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Library& Library::operator=(Library&& other) noexcept {
  // Without this test a move onto itself would close the library and keep its handle.
  if (this != &other) {
    if (handle_ != nullptr) {
      ::dlclose(handle_);
    }
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Library::~Library() {
  if (handle_ != nullptr) {
    ::dlclose(handle_);
  }
}

Library Library::load(const std::string& name, std::string& failure) {
  Library library;
  // RTLD_NOW makes a missing function fail here, with a message, and not at its first call.
  // RTLD_LOCAL keeps the library's names from those loaded later.
  library.handle_ = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library.handle_ == nullptr) {
    const char* said = ::dlerror();
    failure = said != nullptr ? said : name + " cannot be loaded";
  }
  return library;
}

Library Library::loadOwned(const std::string& path, std::string& failure) {
  const std::string resolved = safeLibraryPath(path, failure);
  // The resolved path holds a slash, so dlopen takes that file and searches no folders.
  return resolved.empty() ? Library{} : load(resolved, failure);
}

Library::Entry Library::entry(const char* name) const { return reinterpret_cast<Entry>(::dlsym(handle_, name)); }

}  // namespace tq::host
