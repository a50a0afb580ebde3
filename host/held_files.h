// The members of an archive being packed, opened by the check before the
// first write and held for their copy: each member is opened once, and a
// file replaced between the check and its copy is copied as it was checked.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/copy.h"
#include "host/file.h"
#include "host/result.h"

namespace tq::host {

// Which members a packer stores: any file it can read (tqmake copies pipes
// and devices), or regular files alone, each opened without waiting on a
// pipe and refused (EINVAL) unless the open file is a regular one, so that
// a pipe put in a member's place meanwhile never holds the run.
enum class HeldKinds { any, regularOnly };

class HeldFiles {
 public:
  // Room for as many of count members as the process may hold open beside
  // the few files a run needs itself (the limit is raised first).
  explicit HeldFiles(std::size_t count, HeldKinds kinds = HeldKinds::any);

  // Opens member k's file for reading. While there is room it is held for
  // the copy; past it the file is closed again, and opened anew at its turn.
  Status open(std::size_t k, const std::string& path);
  // Member k's held file, or nullptr when it is not held.
  File* held(std::size_t k);
  // Member k for its copy, looked at by the copier: the held file, or the
  // path opened now.
  Result<File> take(std::size_t k, const std::string& path, Copier& copier, SourceFacts& facts);

 private:
  Result<File> openFile(const std::string& path) const;

  std::vector<File> files_;
  std::size_t room_ = 0;
  HeldKinds kinds_ = HeldKinds::any;
};

}  // namespace tq::host
