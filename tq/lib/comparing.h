// What tq diff compares, as values: the bytes of two sides read through
// positioned reads, and the members of two archives paired by name. Pure:
// the command reads the disk and words what differs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/archive_layout.h"

namespace tq::cli {

// How one member compares with the file or member it is set against.
enum class Difference {
  same,
  differs,       // sizes or bytes: at is the first byte that differs
  missing,       // nothing where extract would write the member
  notRegular,    // a folder, a link or another file there
  notInArchive,  // a file of the folder that no member names (--all)
  onlyInFirst,   // a member of the first archive alone
  onlyInSecond,  // of the second alone
};

struct Compared {
  Difference difference = Difference::same;
  std::uint64_t at = 0;  // differs: the offset of the first byte that differs
};

// Compares two runs of bytes, piece by piece; where one is a start of the
// other, the first byte that differs is the one past the shorter. A read
// that gives fewer bytes than asked ends its side there: the caller, who
// keeps the read's errors, tells a failed read from the end.
// The buffers are kept from one comparison to the next: fresh ones would
// cost a fault a page for every member.
class ByteComparer {
 public:
  ByteComparer();
  Compared compare(const format::ReadAt& one, std::uint64_t oneSize, const format::ReadAt& other,
                   std::uint64_t otherSize);

 private:
  std::unique_ptr<std::uint8_t[]> a_;  // left unset: every byte compared is read first
  std::unique_ptr<std::uint8_t[]> b_;
};

// The members of two archives paired by name (ASCII case and kind of slash
// folded, as the name policy compares them): the first archive's in its
// order, a member of the same name in the second beside each, then the
// second's alone, in its order. A name held twice pairs in order.
struct Paired {
  std::optional<std::size_t> first;
  std::optional<std::size_t> second;
};
std::vector<Paired> pairByName(const std::vector<std::string_view>& first, const std::vector<std::string_view>& second);

}  // namespace tq::cli
