// What tq check finds in an archive it has read, short of reading every
// member's bytes: the problems that make tq refuse it and the notes on what
// one DOS tool would take and another not. The fuzz target holds the DOS
// tools' plans against these.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tq/lib/archive.h"
#include "tq/lib/name_rules.h"

namespace tq::cli {

struct Findings {
  std::vector<std::string> problems;  // each a line of check, without the archive's name
  std::vector<std::string> notes;     // each a sentence for note()
  // Members tq refuses by name, and the one a folder clash names.
  std::vector<std::size_t> refusedNames;
  bool folderClash = false;
  // Members a note names as refused by tqsplit.
  std::vector<std::size_t> tqsplitRefuses;
};

// Of an archive read as asked; nullopt (not a TQ file) has that one problem.
Findings findingsOf(const std::optional<TqArchive>& archive, AskedLayout asked, const HostNames& host);

}  // namespace tq::cli
