// Every member's bytes of an open archive read once, as check and the
// checksums need them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "host/file.h"
#include "tq/lib/archive.h"

namespace tq::cli {

// Where a read failed: the member it names and the host's error; none when
// every byte was read.
struct MemberReadFailure {
  std::string member;
  int error = 0;
};

// Each piece of a member's bytes, in order, by the member's place among
// those given; a member overlapping another gets its own copy of the bytes
// they share.
using MemberBytesSink = std::function<void(std::size_t member, std::span<const std::uint8_t> bytes)>;

// Reads the members' bytes once, in large pieces that run across members
// lying side by side or nearly; the first failure names the first member
// that holds the byte it met, or the first after it where the byte lies
// between members.
MemberReadFailure readMembers(host::File& file, const std::vector<const Member*>& members,
                              const MemberBytesSink& sink = {});

}  // namespace tq::cli
