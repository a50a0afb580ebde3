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

class HeldFiles {
 public:
  // Room for as many of count members as the process may hold open beside
  // the few files a run needs itself (the limit is raised first).
  explicit HeldFiles(std::size_t count);

  // Opens member k's file for reading. While there is room it is held for
  // the copy; past it the file is closed again, and opened anew at its turn.
  Status open(std::size_t k, const std::string& path);
  // Member k's held file, or nullptr when it is not held.
  File* held(std::size_t k);
  // Member k for its copy, looked at by the copier: the held file, or the
  // path opened now.
  Result<File> take(std::size_t k, const std::string& path, Copier& copier, SourceFacts& facts);

 private:
  std::vector<File> files_;
  std::size_t room_ = 0;
};

}  // namespace tq::host
