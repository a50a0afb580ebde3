// What tq create and tq convert share when they write a TQ file: the checks
// of the members' names and the layout's limits, the size word and
// directory, and the members' bytes behind them, byte for byte as tqmake or
// tqpak lay them out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tq/writing.h"

namespace tq::cli {

struct PackedMember {
  std::string stored;     // the name's bytes in code page 437
  std::uint64_t size = 0;
  std::string head;       // the first bytes, up to 4: what a reader takes for a frame length
  // The last bytes, up to format::kMaxPadding, where they were read (they
  // matter for the last member alone: padding behind a frame).
  std::string tail;
  bool tailKnown = false;
};

// Every reason the members may not be stored together, one sentence each:
// a name tq, tqsplit or tqpak would refuse, a name that does not fit, two
// names that differ in ASCII case alone, too many members.
std::vector<std::string> packingProblems(const std::vector<PackedMember>& members, bool framed);

enum class PackingFault {
  none,
  memberTooBig,  // a framed member of 2 GiB or more
  pastEnd,       // the archive would pass 4 GiB
  readsFramed,   // a plain archive whose members' bytes chain as frames
};

struct LaidOut {
  std::vector<std::uint8_t> head;  // the size word and the directory
  std::uint64_t size = 0;          // of the whole archive
  PackingFault fault = PackingFault::none;
  std::size_t member = 0;  // the one past a limit
};

// The size word and directory as the blueprint of format/ lays them out, or
// which member would pass the layout's limits; for the plain layout also
// refused when the members' bytes would chain as frames and the archive read
// as framed.
LaidOut layOut(const std::vector<PackedMember>& members, bool framed);
// The sentence for a layout that failed.
std::string layoutRefusal(const LaidOut& laid, const std::vector<PackedMember>& members);

// Copies member k's bytes to out, exactly members[k].size of them.
using MemberCopier = std::function<FillOutcome(std::size_t k, host::File& out)>;

// Writes the archive the blueprint lays out: the directory, then each
// member, framed or not, its bytes from copy.
FillOutcome writePacked(host::File& out, const std::string& shownArchive, const LaidOut& blueprint,
                        const std::vector<PackedMember>& members, bool framed, const MemberCopier& copy);

}  // namespace tq::cli
