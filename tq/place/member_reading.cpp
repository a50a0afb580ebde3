#include "tq/place/member_reading.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

namespace tq::cli {
namespace {

// Bytes between two members that are read through rather than skipped at
// the cost of another call: a frame's length, or a small gap.
constexpr std::uint64_t kReadThrough = 512;

// As large as cat's pieces.
constexpr std::size_t kPiece = 128 * 1024;

struct Placed {
  const Member* member;
  std::size_t index;  // among those given
  std::uint64_t end() const { return member->dataStart + member->size; }
};

}  // namespace

MemberReadFailure readMembers(host::File& file, const std::vector<const Member*>& members,
                              const MemberBytesSink& sink) {
  std::vector<Placed> order;
  order.reserve(members.size());
  for (std::size_t k = 0; k < members.size(); ++k) {
    order.push_back({members[k], k});
  }
  const auto byStart = [](const Placed& a, const Placed& b) { return a.member->dataStart < b.member->dataStart; };
  // Most archives hold their members in order already.
  if (!std::is_sorted(order.begin(), order.end(), byStart)) {
    std::stable_sort(order.begin(), order.end(), byStart);
  }
  // Only ever read into, so not zeroed first.
  const std::unique_ptr<std::uint8_t[]> storage = std::make_unique_for_overwrite<std::uint8_t[]>(kPiece);
  const std::span<std::uint8_t> buffer(storage.get(), kPiece);
  std::uint64_t read = 0;  // everything before it is read
  std::size_t fed = 0;     // the members before it have had all their bytes
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t first = k;
    std::uint64_t at = std::max(read, order[k].member->dataStart);
    // The run of members whose bytes follow on without a gap worth a call.
    std::uint64_t end = order[k].end();
    while (k + 1 < order.size() && order[k + 1].member->dataStart <= end + kReadThrough) {
      end = std::max(end, order[k + 1].end());
      ++k;
    }
    fed = first;
    for (; at < end; at += buffer.size()) {
      const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, buffer.size()));
      const auto got = file.readAt(at, buffer.first(chunk));
      if (!got.ok() || got.value != chunk) {
        const std::uint64_t failed = at + (got.ok() ? got.value : 0);
        MemberReadFailure failure{order[k].member->name, got.ok() ? EIO : got.error};
        const auto holds = std::find_if(order.begin(), order.end(), [&](const Placed& placed) {
          return placed.member->dataStart <= failed && failed < placed.end();
        });
        const auto after = std::find_if(order.begin(), order.end(),
                                        [&](const Placed& placed) { return placed.member->dataStart > failed; });
        if (holds != order.end()) {
          failure.member = holds->member->name;
        } else if (after != order.end()) {
          failure.member = after->member->name;
        }
        return failure;
      }
      if (sink) {
        const std::uint64_t pieceEnd = at + chunk;
        while (fed <= k && order[fed].end() <= at) {
          ++fed;
        }
        for (std::size_t j = fed; j <= k && order[j].member->dataStart < pieceEnd; ++j) {
          const std::uint64_t from = std::max(at, order[j].member->dataStart);
          const std::uint64_t to = std::min(pieceEnd, order[j].end());
          if (from < to) {
            sink(order[j].index, std::span<const std::uint8_t>(buffer.data() + (from - at), to - from));
          }
        }
      }
    }
    read = std::max(read, end);
  }
  return {};
}

}  // namespace tq::cli
