// The folders an unpacker writes its members into, found by its check
// before the first write: each member's folder once, its links followed as
// in any path, and held, so that a folder swapped for a link afterwards
// sends no member elsewhere. Members of one folder share its handle. Past
// the number of files the process may hold open, a folder is found again
// at its member's turn and refused (ENOENT) unless it is the folder the
// check found. On Windows members are made by their paths (host/folder.h).
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "host/file.h"
#include "host/folder.h"
#include "host/result.h"

namespace tq::host {

class MemberFolders {
 public:
  // paths are the members' as the host takes them (hostPath), relative to
  // the current folder. A folder that cannot be found is that member's
  // failure, met at its turn.
  explicit MemberFolders(std::span<const std::string> paths);

  // Whether member k's path reaches the file of this identity, links followed.
  bool reaches(std::size_t k, const FileIdentity& identity) const;
  // Member k's file, made or truncated as File::create does it.
  Result<File> create(std::size_t k, std::span<const FileIdentity> ownFiles) const;

 private:
  struct Found {
    std::string path;
    int error = 0;
    FileIdentity identity;
    bool held = false;  // past the room the folder is found again
    Folder folder;
  };
  struct Place {
    std::size_t found = 0;
    std::string leaf;
  };
  // Member k's folder: the held one, or the one found again into spare.
  Result<const Folder*> folderOf(std::size_t k, Folder& spare) const;
  // Closes the folder held last, to be found again at its turn, and holds
  // no more; false when none is held.
  bool giveBack();

  std::vector<Found> found_;
  std::vector<Place> places_;
  std::size_t room_ = 0;  // how many folders may be held
  std::size_t held_ = 0;
};

}  // namespace tq::host
