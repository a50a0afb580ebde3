// What tq check finds in an archive it has read, short of reading every
// member's bytes: the problems that make tq refuse it and the notes on what
// one DOS tool would take and another not, each a value of its kind that
// tq/words/findings.h words. The fuzz target holds the DOS tools' plans
// against these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/member_name.h"
#include "tq/lib/archive.h"
#include "tq/lib/name_rules.h"

namespace tq::cli {

enum class FindingKind {
  // Problems: tq refuses the archive.
  notTqFile,    // neither a TQ file nor an archive tq reads
  damaged,      // the archive's damage (the finding's damage says which)
  unsafeName,   // member's name tq refuses: refusal
  folderClash,  // member is a file where other needs a folder
  // Notes.
  leadingDotsDropped,  // count names lose a leading ./ or .\ part as extract writes them
  sameName,            // member shares other's name (name: as extract writes it)
  dosToolRefuses,      // one DOS tool refuses member's name and the other takes it: refusal (name as written)
  sharedBytes,         // the members of group share bytes: bytes of the file, extracted as extracted
  readingNote,         // the archive's reading: reading says what
  alsoReadsPlain,      // a framed reading also reads as plain (each member's plain size in the archive)
  mayBeCutFramed,      // a plain archive of one member whose first bytes give a frame past the end
};

struct Finding {
  FindingKind kind = FindingKind::notTqFile;
  std::optional<std::size_t> member = {};  // the member it concerns
  std::optional<std::size_t> other = {};   // the other member it names
  format::NameRefusal refusal = format::NameRefusal::none;
  // What a kind needs.
  Damage damage = {};                   // damaged
  ReadingNote reading = {};             // readingNote
  std::string name = {};                // sameName, dosToolRefuses: the name as extract writes it
  std::vector<std::size_t> group = {};  // sharedBytes: the members, in archive order
  std::uint64_t count = 0;              // leadingDotsDropped: names; sharedBytes: the bytes of the file they span
  std::uint64_t extracted = 0;          // sharedBytes: the bytes extract writes of them

  // Whether tq refuses the archive for it (a note otherwise).
  bool problem() const {
    return kind == FindingKind::notTqFile || kind == FindingKind::damaged || kind == FindingKind::unsafeName ||
           kind == FindingKind::folderClash;
  }
};

// Problems and notes, each in the order check gives them.
using Findings = std::vector<Finding>;

bool anyProblem(const Findings& found);

// Of an archive read as asked; nullopt (not a TQ file) has that one problem.
Findings findingsOf(const std::optional<TqArchive>& archive, AskedLayout asked, const HostNames& host);

}  // namespace tq::cli
