/*
 * Walks two sides in step, up to 1 MiB at a time, and stops at the first offset where bytes or
 * lengths part. Name pairing is separate: it indexes the second list by folded name, draws from
 * that index for each name of the first, then appends what was never drawn.
 */
#include "tq/lib/comparing.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <deque>
#include <map>

#include "format/member_name.h"

namespace tq::cli {

namespace {
// Large enough that the reads cost little beside the bytes they move.
constexpr std::size_t kComparePiece = 1 << 20;
}  // namespace

ByteComparer::ByteComparer() : a_(new std::uint8_t[kComparePiece]), b_(new std::uint8_t[kComparePiece]) {}

Compared ByteComparer::compare(const format::ReadAt& one, std::uint64_t oneSize, const format::ReadAt& other,
                               std::uint64_t otherSize) {
  std::uint8_t* a = a_.get();
  std::uint8_t* b = b_.get();
  const std::uint64_t shorter = std::min(oneSize, otherSize);
  for (std::uint64_t at = 0; at < shorter;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kComparePiece, shorter - at));
    const std::size_t gotA = one(at, format::Bytes(a, want));
    const std::size_t gotB = other(at, format::Bytes(b, want));
    // Only bytes both reads gave are compared, so leftovers of an earlier piece never count.
    const std::size_t got = std::min(gotA, gotB);
    if (std::memcmp(a, b, got) != 0) {
      const auto mismatch = std::mismatch(a, a + got, b);
      return {Difference::differs, at + static_cast<std::uint64_t>(mismatch.first - a)};
    }
    // Asked for 100 bytes and given 100 and 60 equal ones, the sides part at at + 60. This also
    // ends the loop when a read gives nothing, since at would not move.
    if (got < want) {
      return {Difference::differs, at + got};
    }
    at += got;
  }
  // Sizes 10 and 14 with ten equal bytes differ at 10; two empty sides are the same without a
  // read.
  return oneSize == otherSize ? Compared{} : Compared{Difference::differs, shorter};
}

std::vector<Paired> pairByName(const std::vector<std::string_view>& first,
                               const std::vector<std::string_view>& second) {
  std::map<std::string, std::deque<std::size_t>> waiting;
  for (std::size_t k = 0; k < second.size(); ++k) {
    // Indexes queue in ascending order, so names A, a against a single a pair as (0, 0) and (1,
    // none).
    waiting[format::foldedName(second[k], true)].push_back(k);
  }
  std::vector<Paired> paired;
  std::vector<bool> taken(second.size(), false);
  for (std::size_t k = 0; k < first.size(); ++k) {
    auto found = waiting.find(format::foldedName(first[k], true));
    if (found == waiting.end() || found->second.empty()) {
      paired.push_back({k, std::nullopt});
      continue;
    }
    const std::size_t other = found->second.front();
    found->second.pop_front();
    taken[other] = true;
    paired.push_back({k, other});
  }
  for (std::size_t k = 0; k < second.size(); ++k) {
    if (!taken[k]) {
      paired.push_back({std::nullopt, k});
    }
  }
  return paired;
}

}  // namespace tq::cli
