// What tq create and tq convert share when they write a TQ file: the checks
// of the members' names and the layout's limits, the size word and
// directory, and the members' bytes behind them, byte for byte as tqmake or
// tqpak lay them out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "format/layout.h"
#include "format/member_name.h"
#include "tq/lib/renaming.h"
#include "tq/place/writing.h"

namespace tq::cli {

struct PackedMember {
  std::string name;    // the name as text (UTF-8): the one judged and shown
  std::string stored;  // its bytes in the code page the archive is written in
  std::uint64_t size = 0;
};

enum class StoreFault {
  tooMany,      // more members than the layout holds
  name,         // a name tq, tqsplit or tqpak would refuse, or one that does not fit
  twice,        // a name that differs from an earlier one in ASCII case alone
  folderClash,  // a file where a member below it needs a folder
};

struct StoreProblem {
  StoreFault fault = StoreFault::tooMany;
  std::size_t member = 0;  // the member it names (none for tooMany)
  format::NameRefusal refusal = format::NameRefusal::none;
  std::size_t other = 0;  // twice: the earlier member; folderClash: the one below
};

// Every reason the members may not be stored together.
std::vector<StoreProblem> storeProblems(const std::vector<PackedMember>& members, bool framed);
// What a refusal of member k's name as too long ends with: the options
// that would shorten it.
using TooLongHint = std::function<std::string(std::size_t member)>;
// The sentence for one, as create and convert report it.
std::string storeSentence(const StoreProblem& problem, const std::vector<PackedMember>& members, bool framed,
                          const TooLongHint& hint = {});
// Every one, a sentence each.
std::vector<std::string> packingProblems(const std::vector<PackedMember>& members, bool framed,
                                         const TooLongHint& hint = {});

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

enum class PackingFault {
  none,
  memberTooBig,  // a framed member of 2 GiB or more
  pastEnd,       // the archive would pass 4 GiB
  readsFramed,   // a plain archive whose members' bytes chain as frames
  readsTwoWays,  // the same through every member, with stray bytes behind
};

struct LaidOut {
  std::vector<std::uint8_t> head;  // the size word and the directory
  std::uint64_t size = 0;          // of the whole archive
  PackingFault fault = PackingFault::none;
  std::size_t member = 0;       // the one past a limit
  std::uint64_t strayTail = 0;  // readsTwoWays: the bytes behind the last frame
};

// The sentence for a member, as shown, past a limit of the layout
// (memberTooBig or pastEnd).
std::string limitSentence(PackingFault fault, const std::string& shownMember);
// The sentence for a layout that failed.
std::string layoutRefusal(const LaidOut& laid, const std::vector<PackedMember>& members);

// Where the members of a TQ file tq writes come from: files on disk (create),
// the byte ranges of an open file (a TQ archive, or another format read into
// a spool, for convert). The writer never knows which.
class MemberSource {
 public:
  virtual ~MemberSource() = default;
  // Every member in archive order: stored name and size.
  virtual const std::vector<PackedMember>& members() const = 0;
  // Copies member k's bytes to out, exactly its size of them, behind head
  // (a frame's length), which goes out in one write with the first of them.
  virtual FillOutcome copy(std::size_t k, host::File& out, std::span<const std::uint8_t> head,
                           const host::HeldInterrupts& held, Progress& progress) = 0;
  // Member k's own bytes from offset, as the layout rule asks for them (the
  // first four of a member, the last ones of the last), read from where the
  // member lies; how many were found.
  virtual std::size_t readAt(std::size_t k, std::uint64_t offset, format::Bytes into) = 0;
  // The read above that failed, if one did: reported before the first write.
  virtual FillOutcome readFailure() const { return {}; }
};

// The size word and directory of the source's members as the blueprint of
// format/ lays them out, or
// which member would pass the layout's limits; for the plain layout also
// refused when the members' bytes would chain as frames and the archive read
// as framed.
LaidOut layOut(MemberSource& source, bool framed);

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
Preflight preflight(MemberSource& source, bool framed, std::vector<std::string> problems, bool namesChecked = false,
                    const TooLongHint& hint = {});

struct TqFileWrite {
  const Destination& destination;
  bool framed = false;
  bool verbose = false;  // the stored names on standard output
  bool quiet = false;    // no progress line
  // The caller has found no problem in the names and limits already.
  bool namesChecked = false;
  TooLongHint tooLongHint = {};
};

// Writes the TQ file of the source's members: every problem found (those
// given and those of the names and limits) reported together before the
// first write, the layout checked, the file put in place, the names said.
int writeTqFile(Context& context, const TqFileWrite& write, MemberSource& source, std::vector<std::string> problems);

}  // namespace tq::cli
