// What every writer of a TQ file checks and lays out before its first
// write: the members' names and the layout's limits, the size word and
// directory, and where each member's bytes go behind them, byte for byte as
// tqmake or tqpak lay them out. Pure: the members' bytes are read through
// the list of members, and the file's bytes go to whatever the writer has.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "format/layout.h"
#include "format/member_name.h"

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
// The sentence for one, as create and convert report it.
// Every one, a sentence each.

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

// The members of a TQ file about to be written, as its layout sees them:
// their names and sizes, and the bytes the layout rule looks at. Files on
// disk, the byte ranges of an open archive, a spool of another format or
// the files a page is given: the layout never knows which.
class MemberList {
 public:
  virtual ~MemberList() = default;
  // Every member in archive order: stored name and size.
  virtual const std::vector<PackedMember>& members() const = 0;
  // Member k's own bytes from offset, as the layout rule asks for them (the
  // first four of a member, the last ones of the last), read from where the
  // member lies; how many were found.
  virtual std::size_t readAt(std::size_t k, std::uint64_t offset, format::Bytes into) = 0;
};

// The size word and directory of the members as the blueprint of
// format/ lays them out, or
// which member would pass the layout's limits; for the plain layout also
// refused when the members' bytes would chain as frames and the archive read
// as framed.
LaidOut layOut(MemberList& members, bool framed);

// What goes before member k's bytes: in the framed layout its frame's
// length, in the plain one nothing.
struct FrameHead {
  std::uint8_t bytes[format::kFrameLengthSize] = {};
  std::size_t size = 0;
  std::span<const std::uint8_t> span() const { return {bytes, size}; }
};
FrameHead frameHead(const PackedMember& member, bool framed);

// Where a TQ file's bytes go, in order; false stops the writing.
using ByteSink = std::function<bool(std::span<const std::uint8_t> bytes)>;
// Writes the laid-out file through the sink, each member's bytes read from
// the list in pieces: the writer of a front end with no file to copy into.
// False when the sink stopped it or a member gave fewer bytes than its size.
bool writeLaidOut(const LaidOut& laid, MemberList& members, bool framed, const ByteSink& sink);

}  // namespace tq::cli
