// The members of an archive being packed, opened by the check before the
// first write and held for their copy: each member is opened once, and a
// file replaced between the check and its copy is copied as it was checked.
#pragma once

#include <cstddef>
#include <functional>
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
  // Opens member k's file as the packer reaches it (through a folder
  // handle, say), for one that opens its members itself.
  using Opener = std::function<Result<File>(std::size_t k)>;

  // Room for as many of count members as the process may hold open beside
  // the few files a run needs itself (the limit is raised first).
  explicit HeldFiles(std::size_t count, HeldKinds kinds = HeldKinds::any);
  // The same for a packer that opens and looks at each member itself, and
  // keeps runsOwnFiles for its own: members come as they are found, as many
  // as count, and each one not held is opened again at its turn by opener.
  HeldFiles(std::size_t count, std::size_t runsOwnFiles, Opener opener);

  // Opens member k's file for reading. While there is room it is held for
  // the copy; past it the file is closed again, and opened anew at its turn.
  Status open(std::size_t k, const std::string& path);
  // Member k's file, opened and looked at by the packer: held while there
  // is room, else closed again.
  void keep(std::size_t k, File file);
  // Member k's held file, or nullptr when it is not held.
  File* held(std::size_t k);
  // Member k for its copy, looked at by the copier: the held file, or the
  // path opened now.
  Result<File> take(std::size_t k, const std::string& path, Copier& copier, SourceFacts& facts);
  // Member k not held, opened again by the opener and looked at by the
  // copier.
  Result<File> reopen(std::size_t k, Copier& copier, SourceFacts& facts) const;

 private:
  Result<File> openFile(const std::string& path) const;

  std::vector<File> files_;  // grown as members are held
  std::size_t room_ = 0;
  HeldKinds kinds_ = HeldKinds::any;
  Opener opener_;
};

}  // namespace tq::host
