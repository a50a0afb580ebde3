// The one writer of a TQ file on disk or on standard output, for create
// and convert: every problem said before the first write, the layout of
// tq/lib/packing.h, and the members' bytes copied by the copy engine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/copy.h"
#include "host/file.h"
#include "tq/lib/packing.h"
#include "tq/lib/renaming.h"
#include "tq/place/context.h"
#include "tq/place/progress.h"
#include "tq/place/writing.h"
#include "tq/words/packing.h"
#include "tq/words/renaming.h"

namespace tq::cli {

// The names create and convert store, once -s, --flatten and --short-names
// have renamed them, each rename said with -v (or a -s rule's p) as
// "OLD -> NEW"; status is kFailed once names the options made one are
// reported.
struct FittedNames {
  RenameOutcome outcome;
  std::size_t renamed = 0;  // kept, under another name
  int status = kSucceeded;
};
FittedNames fitNames(Context& context, const std::vector<std::string>& names, const Renaming& renaming,
                     const Encoder& encode, bool verbose);

// Where the members of a TQ file tq writes come from: files on disk (create),
// the byte ranges of an open file (a TQ archive, or another format read into
// a spool, for convert). The writer never knows which.
class MemberSource : public MemberList {
 public:
  // Copies member k's bytes to out, exactly its size of them, behind head
  // (a frame's length), which goes out in one write with the first of them.
  virtual FillOutcome copy(std::size_t k, host::File& out, std::span<const std::uint8_t> head,
                           const host::HeldInterrupts& held, Progress& progress) = 0;
  // The read above that failed, if one did: reported before the first write.
  virtual FillOutcome readFailure() const { return {}; }
};

// Members that lie at byte ranges of one open file.
class RangedMembers : public MemberSource {
 public:
  RangedMembers(host::Copier& copier, host::File& file, std::string shownFile);
  void add(PackedMember member, std::uint64_t at);
  const std::vector<PackedMember>& members() const override { return members_; }
  FillOutcome copy(std::size_t k, host::File& out, std::span<const std::uint8_t> head, const host::HeldInterrupts& held,
                   Progress& progress) override;
  std::size_t readAt(std::size_t k, std::uint64_t offset, format::Bytes into) override;
  FillOutcome readFailure() const override { return readFailure_; }
  std::string shownTarget;  // what a failed write names

 private:
  host::Copier& copier_;
  host::File& file_;
  std::string shownFile_;
  host::SourceFacts facts_;  // one look for every member
  std::vector<PackedMember> members_;
  std::vector<std::uint64_t> starts_;
  FillOutcome readFailure_;
};

// Everything that stops the TQ file before its first write, a sentence
// each: the problems given, those of the names and limits, then a failed
// read of the members' bytes or the layout's refusal; and the layout, when
// the names let it be made.
struct Preflight {
  std::vector<std::string> problems;
  LaidOut laid;
};
// namesChecked: the caller has found no problem in the names and limits.
// offerFramed: a layout refusal names --framed, which the command takes.
Preflight preflight(MemberSource& source, bool framed, std::vector<std::string> problems, bool namesChecked = false,
                    const TooLongHint& hint = {}, bool offerFramed = true);

struct TqFileWrite {
  const Destination& destination;
  bool framed = false;
  bool verbose = false;  // the stored names on standard output
  bool quiet = false;    // no progress line
  // The caller has found no problem in the names and limits already.
  bool namesChecked = false;
  TooLongHint tooLongHint = {};
  // A layout refusal names --framed (create and convert take it; add,
  // delete and rename keep the archive's layout).
  bool offerFramed = true;
};

// Writes the TQ file of the source's members: every problem found (those
// given and those of the names and limits) reported together before the
// first write, the layout checked, the file put in place, the names said.
int writeTqFile(Context& context, const TqFileWrite& write, MemberSource& source, std::vector<std::string> problems);

}  // namespace tq::cli
