// Windows side of host/folder.h: a folder is held by its path, and names
// below it are reached by joining, as the rest of host/ reaches files there.
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <string>

#include "host/folder.h"
#include "host/windows_errors.h"

namespace tq::host {

Folder::Folder(Folder&& other) noexcept : path_(std::move(other.path_)), open_(std::exchange(other.open_, false)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  path_ = std::move(other.path_);
  open_ = std::exchange(other.open_, false);
  return *this;
}

// Only a path is held, so there is nothing to close.
Folder::~Folder() = default;

// An empty path_ is the current folder, so the name stays bare. "out" and "a" give "out\a", but
// "C:" and "a" give "C:a": a backslash there would turn the drive's current folder into its root.
std::string Folder::join(const std::string& name) const {
  if (path_.empty()) {
    return name;
  }
  const char last = path_.back();
  return last == '/' || last == '\\' || last == ':' ? path_ + name : path_ + "\\" + name;
}

// "\x", "C:\x" and also "C:x" are taken as they stand, while "sub/x" is joined to this folder. The
// sizes are tested first, so an empty path is never indexed and goes to join.
std::string Folder::reach(const std::string& path) const {
  const bool absolute = (!path.empty() && (path[0] == '/' || path[0] == '\\')) || (path.size() > 1 && path[1] == ':');
  return absolute ? path : join(path);
}

Result<Folder> Folder::open(const std::string& path) {
  const auto info = examine(path.empty() ? "." : path, Follow::links);
  if (!info.ok()) {
    return {Folder{}, info.error};
  }
  if (info.value.kind != PathKind::folder) {
    // A missing path can pass the test above as a success of kind missing, so it gets its error
    // here.
    return {Folder{}, info.value.kind == PathKind::missing ? ENOENT : ENOTDIR};
  }
  Folder folder;
  // Kept as given, "" included: join and listAt both know the empty path as the current folder.
  folder.path_ = path;
  folder.open_ = true;
  return {std::move(folder), 0};
}

// Files are made by their joined paths, as before any folder was held: the
// path is not looked at now, so what a create finds (a link to a folder
// included) is what it always found.
Result<Folder> Folder::openForCreating(const std::string& path) {
  Folder folder;
  folder.path_ = path;
  folder.open_ = true;
  return {std::move(folder), 0};
}

Result<File> Folder::create(const std::string& name, std::span<const FileIdentity> ownFiles) const {
  return File::create(join(name), ownFiles);
}

Result<Folder> Folder::openBelow(const std::string& name, bool makeMissing) const {
  const std::string path = join(name);
  auto info = examine(path, Follow::notLinks);
  if (info.ok() && info.value.kind == PathKind::missing && makeMissing) {
    // EEXIST means that something took the name since the first look, which is left to the second
    // look to judge.
    const Status made = makeFolder(path);
    if (!made.ok() && made.error != EEXIST) {
      return {Folder{}, made.error};
    }
    // Looked at again because the name may now hold a link or a file made by another process,
    // which the switch below refuses.
    info = examine(path, Follow::notLinks);
  }
  if (!info.ok()) {
    return {Folder{}, info.error};
  }
  switch (info.value.kind) {
    case PathKind::folder: {
      Folder folder;
      folder.path_ = path;
      folder.open_ = true;
      return {std::move(folder), 0};
    }
    case PathKind::missing:
      return {Folder{}, ENOENT};
    case PathKind::symbolicLink:
      return {Folder{}, ELOOP};
    default:
      return {Folder{}, ENOTDIR};
  }
}

Result<PathInfo> Folder::look(const std::string& name) const { return examine(join(name), Follow::notLinks); }

Result<PathInfo> Folder::lookAt(const std::string& path, Follow follow) const { return examine(reach(path), follow); }

Result<std::vector<FolderEntry>> Folder::listAt(const std::string& path) const {
  // The empty path is settled before reach, which would make "out\" of "out". An empty path_
  // becomes ".", so that listFolder gets a name.
  return listFolder(path.empty() ? (path_.empty() ? "." : path_) : reach(path));
}

Result<Folder> Folder::folderAt(const std::string& path) const {
  return Folder::open(path.empty() ? path_ : reach(path));
}

// By path, as Windows reaches every file: a link is followed either way.
Result<File> Folder::openAt(const std::string& path, Follow) const { return File::openForReadingUnlooked(reach(path)); }

Result<File> Folder::createNew(const std::string& name) const {
  const int fd =
      ::_open(join(name).c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    return {File{}, errno};
  }
  return {File{fd}, 0};
}

// Windows has no file without a name: the caller takes createNew.
Result<File> Folder::createUnnamed() const { return {File{}, EOPNOTSUPP}; }

Result<File> Folder::createScratch() const {
  // The name stays taken while its file is open, so files held at once count upwards: with 0 and 1
  // in use the next is .tq-spool-2. After a hundred taken names the caller gets EEXIST.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = join(".tq-spool-" + std::to_string(attempt));
    // _O_TEMPORARY has the file deleted when its last handle closes, and _O_NOINHERIT keeps child
    // processes from holding another one. _O_BINARY stops the translation of line ends.
    const int fd = ::_open(name.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT | _O_TEMPORARY,
                           _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      return {File{fd}, 0};
    }
    if (errno != EEXIST) {
      return {File{}, errno};
    }
  }
  return {File{}, EEXIST};
}

// createUnnamed gives no file here, so there is none to name.
Status Folder::linkIn(File&, const std::string&) const { return {EOPNOTSUPP}; }

Result<File> Folder::openForReading(const std::string& name) const { return File::openForReading(join(name)); }

Status Folder::rename(const std::string& from, const std::string& to) const {
  if (!::MoveFileExA(join(from).c_str(), join(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return {errnoFromLastError()};
  }
  return {};
}

Status Folder::renameNoReplace(const std::string& from, const std::string& to) const {
  if (!::MoveFileExA(join(from).c_str(), join(to).c_str(), 0)) {
    return {errnoFromLastError()};
  }
  return {};
}

Status Folder::remove(const std::string& name) const { return removeFile(join(name)); }

Status takeLooksOf(File&, const PathInfo&) { return {}; }

Status syncToDisk(File& file) {
  if (::_commit(file.handle()) != 0) {
    return {errno};
  }
  return {};
}

}  // namespace tq::host
