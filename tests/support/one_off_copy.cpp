/*
 * Both copies look at the source with a fresh Copier, then go through fromPosition, which hands
 * the source's current position over as an explicit offset and seeks afterwards.
 */
#include "tests/support/one_off_copy.h"

namespace tq::test {
namespace {

// A pipe has no position to give.
template <class Copy>
host::CopyResult fromPosition(host::File& from, Copy&& copy) {
  const auto at = from.tell();
  const host::CopyResult result = copy(at.ok() ? at.value : 0);
  if (at.ok()) {
    // Done after a failed copy too: from 100 with 30 bytes copied, the source goes to 130.
    const auto moved = from.seek(static_cast<std::int64_t>(at.value + result.copied), host::Whence::start);
    // A failed seek counts as a read failure, but never hides the copy's own error.
    if (!moved.ok() && result.ok()) {
      return {result.copied, host::CopyFailure::read, moved.error, result.route};
    }
  }
  return result;
}

}  // namespace

host::CopyResult copyBytes(host::File& from, host::File& to, std::uint64_t count, host::CopyWay way) {
  host::Copier copier(way);
  const host::SourceFacts facts = copier.look(from);
  return fromPosition(from, [&](std::uint64_t at) { return copier.copy({from, facts}, at, to, count); });
}

host::CopyResult copyToEnd(host::File& from, host::File& to, std::uint64_t limit, host::CopyWay way) {
  host::Copier copier(way);
  const host::SourceFacts facts = copier.look(from);
  return fromPosition(from, [&](std::uint64_t at) { return copier.copyToEnd({from, facts}, at, to, limit); });
}

}  // namespace tq::test
