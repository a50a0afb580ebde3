// POSIX side of host/paths.h.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/folder.h"
#include "host/paths.h"
#include "host/posix.h"

namespace tq::host {
namespace {

// Looks at paths, changes names and finds folders through plain POSIX calls, handing a failed
// call's errno back in the Result or Status. Looks by stat or lstat end in this helper, where
// ENOENT becomes a success of kind missing and other errors stay failures. Listing is left to
// Folder, opened on the current folder.
Result<PathInfo> infoFrom(int outcome, const struct stat& st) {
  if (outcome != 0) {
    if (errno == ENOENT) {
      return {PathInfo{}, 0};
    }
    return {PathInfo{}, errno};
  }
  return {posix::infoOf(st), 0};
}

}  // namespace

Result<PathInfo> examine(const std::string& path, Follow follow) {
  struct stat st {};
  const int outcome = follow == Follow::links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  return infoFrom(outcome, st);
}

Result<std::vector<FolderEntry>> listFolder(const std::string& path) {
  const auto here = Folder::open("");
  if (!here.ok()) {
    return {{}, here.error};
  }
  return here.value.listAt(path);
}

Status makeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) {
    return {errno};
  }
  return {};
}

Status removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) {
    return {errno};
  }
  return {};
}

std::string errorText(int error) { return std::strerror(error); }

Result<std::int64_t> modificationTime(File& file) {
  struct stat st {};
  if (::fstat(file.handle(), &st) != 0) {
    return {0, errno};
  }
  return {static_cast<std::int64_t>(st.st_mtime), 0};
}

std::string temporaryFolder() {
  const char* set = std::getenv("TMPDIR");
  return set != nullptr && *set != '\0' ? set : "/tmp";
}

std::string programFolder() {
#ifdef __linux__
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink cuts a long path without an error and adds no terminator, so a length that fills all
  // 4096 bytes may be a cut path and is refused.
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
    return {};
  }
  path.resize(static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  // /usr/bin/tq gives /usr/bin. For /tq the slash is at 0 and one character is kept, so the answer
  // is / and not empty.
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
#else
  return {};
#endif
}

}  // namespace tq::host
