// A folder held open, so that the names below it are reached from it and
// never again by a path that another process could change meanwhile: a
// folder part swapped for a symbolic link after the first look cannot send
// a write elsewhere. On Windows a folder is held by its path, as the rest of
// host/ reaches files there.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/file.h"
#include "host/paths.h"
#include "host/result.h"

namespace tq::host {

// What separates the folders of a path; on Windows also the colon after a
// drive.
#ifdef _WIN32
inline constexpr std::string_view kPathSeparators = "/\\:";
#else
inline constexpr std::string_view kPathSeparators = "/";
#endif

class Folder {
 public:
  Folder() = default;
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  // The folder a user named, symbolic links followed as in any path given on
  // a command line; "" is the current folder.
  static Result<Folder> open(const std::string& path);
  // The same, held only to make and look at files below it, which a folder
  // the user may write but not list allows (O_PATH where the host has it);
  // on Windows the path alone, not looked at.
  static Result<Folder> openForCreating(const std::string& path);
  // A file of this name for writing, made or truncated as File::create does
  // it (a link followed, the same rules for an existing file and ownFiles).
  Result<File> create(const std::string& name, std::span<const FileIdentity> ownFiles) const;

  // The folder of this name in this one, never through a symbolic link:
  // ELOOP when the name is a link, ENOTDIR when it is another file. A missing
  // one is made first when makeMissing.
  Result<Folder> openBelow(const std::string& name, bool makeMissing) const;

  // What the name holds, a link not followed; a missing name is a success
  // with kind missing.
  Result<PathInfo> look(const std::string& name) const;

  // A new file of this name, which must not exist (EEXIST, a symbolic link
  // included), with the mode a new file gets, open for reading and writing.
  Result<File> createNew(const std::string& name) const;

  // A new file without a name in this folder, which no other process can
  // open or see until linkIn names it, and which the system removes by
  // itself if the process ends first. EOPNOTSUPP (or the like) where the
  // host or the file system has none: the caller then takes createNew.
  Result<File> createUnnamed() const;
  // A new file for scratch data that no name keeps once the process is
  // done with it: unnamed where createUnnamed can, else under a fresh name
  // (.tq-spool-N) removed at once on POSIX, or as it is closed (by the
  // system, whatever ends the process) on Windows, where an open file keeps
  // its name.
  Result<File> createScratch() const;
  // Gives a file from createUnnamed its name, which must not exist (EEXIST,
  // a symbolic link included).
  Status linkIn(File& file, const std::string& name) const;

  // An existing regular file of this name, opened for reading without
  // following a link (ELOOP) and without waiting on a pipe (EINVAL for any
  // file but a regular one).
  Result<File> openForReading(const std::string& name) const;

  // Paths below this folder (an absolute one as it stands), for reading
  // what a user named there: what the path is, its links followed or not;
  // the entries of the folder it names ("" this one), as listFolder gives
  // them; the folder it names, held, links followed as in a path a user
  // named; the file it names, opened for reading without waiting on a
  // pipe, a link in its last part followed or refused (ELOOP), whatever
  // kind of file it is, for the caller to judge from its own look at the
  // open file.
  Result<PathInfo> lookAt(const std::string& path, Follow follow) const;
  Result<std::vector<FolderEntry>> listAt(const std::string& path) const;
  Result<Folder> folderAt(const std::string& path) const;
  Result<File> openAt(const std::string& path, Follow follow) const;

  // Puts the file from in place of to, both in this folder; what to held is
  // replaced, a link never followed.
  Status rename(const std::string& from, const std::string& to) const;
  // The same, but never replacing: EEXIST when to holds anything.
  Status renameNoReplace(const std::string& from, const std::string& to) const;
  Status remove(const std::string& name) const;

 private:
#ifdef _WIN32
  std::string join(const std::string& name) const;
  std::string reach(const std::string& path) const;  // join, but an absolute path as it stands
  std::string path_;
  bool open_ = false;
#else
  explicit Folder(int handle) : handle_(handle) {}
  int handle_ = -1;
#endif
};

// Gives the file the mode of the file it is to replace and, where the
// process may (as root on POSIX), its owner and group. Nothing on Windows.
Status takeLooksOf(File& file, const PathInfo& replaced);

// Writes the file's data and size through to the disk, so that a rename
// over an older file cannot leave an empty one after a crash.
Status syncToDisk(File& file);

}  // namespace tq::host
