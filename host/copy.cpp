#include "host/copy.h"

#include <algorithm>
#include <array>

#ifdef __linux__
#include <sys/sendfile.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tq::host {
namespace {

// Measured on 1 GiB of 10 MiB files: 64 KiB beats both smaller buffers (more
// calls) and larger ones (they fall out of the cache).
constexpr std::size_t kCopyBuffer = 64 * 1024;

// Moves up to want bytes, stopping early only where the source ends.
void copyThroughBuffer(File& from, File& to, std::uint64_t want, CopyResult& result) {
  std::array<std::uint8_t, kCopyBuffer> buffer;
  result.route = CopyRoute::buffer;
  while (result.copied < want) {
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), want - result.copied));
    const auto got = from.read(std::span(buffer).first(chunk));
    if (!got.ok()) {
      result.failure = CopyFailure::read;
      result.error = got.error;
      return;
    }
    if (got.value == 0) {
      return;
    }
    const auto put = to.writeAll(std::span(buffer).first(got.value));
    if (!put.ok()) {
      result.failure = CopyFailure::write;
      result.error = put.error;
      return;
    }
    result.copied += got.value;
  }
}

#ifdef __linux__

// Some C libraries mishandle ranges over 2 GiB; 1 GiB per call costs nothing.
constexpr std::uint64_t kKernelCallCap = std::uint64_t{1} << 30;

enum class KernelOutcome { finished, refused, failed };

// The answers by which the kernel says it cannot copy between these two
// files this way, rather than that the copy failed.
bool isRefusal(int error) {
  switch (error) {
    case ENOSYS:
    case EXDEV:
    case EINVAL:
    case EOPNOTSUPP:
    case EPERM:
    case EBADF:
    case ETXTBSY:
      return true;
    default:
      return false;
  }
}

// A kernel copy does not say which side failed; the side decides the
// tools' message. The write side owns the errors only it can give; for the
// rest a read of the source, leaving its position alone, tells.
CopyFailure failingSide(File& from, int error) {
  if (error == ENOSPC || error == EDQUOT || error == EFBIG || error == EPIPE) {
    return CopyFailure::write;
  }
  const off_t at = ::lseek(from.handle(), 0, SEEK_CUR);
  std::uint8_t probe = 0;
  if (at < 0 || ::pread(from.handle(), &probe, 1, at) < 0) {
    return CopyFailure::read;
  }
  return CopyFailure::write;
}

ssize_t rangeCopy(int from, int to, std::size_t length) {
  return ::copy_file_range(from, nullptr, to, nullptr, length, 0);
}

ssize_t sendCopy(int from, int to, std::size_t length) { return ::sendfile(to, from, nullptr, length); }

// Moves up to want bytes through one kernel call after another, each
// advancing both positions. Refused only while nothing has moved: after the
// first byte every error is a failure and a 0 is the end of the source.
KernelOutcome copyThroughKernel(ssize_t (*call)(int, int, std::size_t), File& from, File& to,
                                std::uint64_t want, CopyResult& result) {
  const std::uint64_t before = result.copied;
  while (result.copied < want) {
    const auto length = static_cast<std::size_t>(std::min(kKernelCallCap, want - result.copied));
    const ssize_t moved = call(from.handle(), to.handle(), length);
    if (moved > 0) {
      result.copied += static_cast<std::uint64_t>(moved);
      continue;
    }
    if (moved == 0) {
      // procfs-like files claim to be empty to the kernel copy.
      return result.copied == before ? KernelOutcome::refused : KernelOutcome::finished;
    }
    const int error = errno;
    if (error == EINTR) {
      continue;
    }
    if (result.copied == before && isRefusal(error)) {
      return KernelOutcome::refused;
    }
    result.failure = failingSide(from, error);
    result.error = error;
    return KernelOutcome::failed;
  }
  return KernelOutcome::finished;
}

bool sameFile(File& a, File& b) {
  const auto one = a.identity();
  const auto other = b.identity();
  return one.ok() && other.ok() && one.value == other.value;
}

#endif  // __linux__

// Moves up to want bytes by the fastest route that the two files allow,
// stopping early only where the source ends.
void copyUpTo(File& from, File& to, std::uint64_t want, CopyWay way, CopyResult& result) {
#ifdef __linux__
  if (way == CopyWay::fastest && want > 0) {
    result.route = CopyRoute::rangeCopy;
    if (copyThroughKernel(rangeCopy, from, to, want, result) != KernelOutcome::refused) {
      return;
    }
    // The kernel's pipe would copy overlapping ranges of one file in its own
    // pieces; the buffer's pieces are ours.
    if (!sameFile(from, to)) {
      result.route = CopyRoute::sendFile;
      if (copyThroughKernel(sendCopy, from, to, want, result) != KernelOutcome::refused) {
        return;
      }
    }
  }
#else
  (void)way;
#endif
  copyThroughBuffer(from, to, want, result);
}

}  // namespace

CopyResult copyBytes(File& from, File& to, std::uint64_t count, CopyWay way) {
  CopyResult result;
  copyUpTo(from, to, count, way, result);
  if (result.ok() && result.copied < count) {
    result.failure = CopyFailure::sourceEnded;
  }
  return result;
}

CopyResult copyToEnd(File& from, File& to, std::uint64_t limit, CopyWay way) {
  CopyResult result;
  copyUpTo(from, to, limit, way, result);
  if (!result.ok() || result.copied < limit) {
    return result;
  }
  // The limit is reached: one byte more tells whether the source goes on.
  std::array<std::uint8_t, 1> probe;
  const auto got = from.read(probe);
  if (!got.ok()) {
    result.failure = CopyFailure::read;
    result.error = got.error;
  } else if (got.value > 0) {
    result.failure = CopyFailure::tooLong;
  }
  return result;
}

}  // namespace tq::host
