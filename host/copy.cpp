#include "host/copy.h"

#include <algorithm>
#include <array>

namespace tq::host {
namespace {

constexpr std::size_t kCopyBuffer = 64 * 1024;

}  // namespace

CopyResult copyBytes(File& from, File& to, std::uint64_t count) {
  std::array<std::uint8_t, kCopyBuffer> buffer;
  CopyResult result;
  while (result.copied < count) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), count - result.copied));
    const auto got = from.read(std::span(buffer).first(want));
    if (!got.ok()) {
      result.failure = CopyFailure::read;
      result.error = got.error;
      return result;
    }
    if (got.value == 0) {
      result.failure = CopyFailure::sourceEnded;
      return result;
    }
    const auto put = to.writeAll(std::span(buffer).first(got.value));
    if (!put.ok()) {
      result.failure = CopyFailure::write;
      result.error = put.error;
      return result;
    }
    result.copied += got.value;
  }
  return result;
}

CopyResult copyToEnd(File& from, File& to, std::uint64_t limit) {
  std::array<std::uint8_t, kCopyBuffer> buffer;
  CopyResult result;
  for (;;) {
    // One byte past the limit is asked for, to learn whether there is more.
    const std::uint64_t room = limit - result.copied;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), room + 1));
    const auto got = from.read(std::span(buffer).first(want));
    if (!got.ok()) {
      result.failure = CopyFailure::read;
      result.error = got.error;
      return result;
    }
    if (got.value == 0) {
      return result;
    }
    const std::size_t keep = static_cast<std::size_t>(std::min<std::uint64_t>(got.value, room));
    const auto put = to.writeAll(std::span(buffer).first(keep));
    if (!put.ok()) {
      result.failure = CopyFailure::write;
      result.error = put.error;
      return result;
    }
    result.copied += keep;
    if (keep < got.value) {
      result.failure = CopyFailure::tooLong;
      return result;
    }
  }
}

}  // namespace tq::host
