// Linux side of the copy: the mapped windows, the kernel's own copies and
// the holes. The route is chosen by chooseRoute (host/copy.h); here each
// route is carried out, or refused where the kernel will not take it.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "host/copy_job.h"

namespace tq::host {
namespace {

// Some C libraries mishandle ranges over 2 GiB; 1 GiB per call costs nothing.
constexpr std::uint64_t kKernelCallCap = std::uint64_t{1} << 30;

// File systems whose range copy shares the blocks (or copies on the server)
// rather than moving the bytes through the page cache.
bool fileSystemClones(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) {
    return false;
  }
  switch (static_cast<unsigned long>(fs.f_type)) {
    case BTRFS_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case NFS_SUPER_MAGIC:
    case 0xca451a4eUL:  // bcachefs
    case 0x2fc12fc1UL:  // zfs
    case 0xfe534d42UL:  // smb2
    case 0xff534d42UL:  // cifs
    case 0x7461636fUL:  // ocfs2
      return true;
    default:
      return false;
  }
}

// --- Shrinking sources -------------------------------------------------

// Takes back the last n bytes written to the target, as if they had never
// been read: the position moves back, and a file that they extended is cut.
// A pipe has no position: what went out stays out, and the job still ends
// as a source that ended.
void dropWritten(CopyJob& job, std::uint64_t n) {
  const int to = job.to.handle();
  const off_t end = ::lseek(to, 0, SEEK_CUR);
  if (end < 0 && errno == ESPIPE) {
    return;
  }
  struct stat st {};
  if (end < 0 || ::lseek(to, -static_cast<off_t>(n), SEEK_CUR) < 0 || ::fstat(to, &st) != 0) {
    job.fail(CopyFailure::write, errno);
    return;
  }
  if (S_ISREG(st.st_mode) && st.st_size == end && ::ftruncate(to, end - static_cast<off_t>(n)) != 0) {
    job.fail(CopyFailure::write, errno);
    return;
  }
  job.at -= n;
  job.result.copied -= n;
}

// Whether the source now ends before `end`. If it does, the job ends where
// the source does, and whatever was written beyond that (the zeros that a
// mapping shows past the end in the last page) is taken back.
bool shrankBefore(CopyJob& job, std::uint64_t end) {
  struct stat st {};
  if (::fstat(job.from.handle(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) >= end) {
    return false;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (job.at > size) {
    dropWritten(job, std::min(job.at - size, job.result.copied));
  }
  job.ended = true;
  return true;
}

// --- Mapped windows ----------------------------------------------------

void unmap(MappedWindow& window) {
  if (window.base != nullptr) {
    ::munmap(window.base, window.length);
  }
  window = {};
}

// Faults a window's pages in with one call rather than a fault per few pages
// inside the write. MAP_POPULATE would do the same at the mapping, but there
// the kernel retries a page that cannot be read for ever, and the call never
// returns; this call fails instead (EFAULT), and the write from the window
// then stops at the first page that cannot be read. Its answer is not needed:
// a kernel (before 5.14) or C library that lacks it, or a page it could not
// fill, leaves the write to meet the fault.
void populate(const MappedWindow& window) {
#ifdef MADV_POPULATE_READ
  (void)::madvise(window.base, window.length, MADV_POPULATE_READ);
#else
  (void)window;
#endif
}

// Maps the window for the next bytes of the job, unless the one mapped
// holds them: windows lie on multiples of kWindowBytes of the source, never
// past its size, so they meet its page cache's large folios whole.
bool mapWindow(MappedWindow& window, const CopyJob& job, std::uint64_t need) {
  const std::uint64_t start = job.at - job.at % kWindowBytes;
  const std::uint64_t end = std::min({job.at + need, start + kWindowBytes, job.facts.size});
  const std::uint64_t windowEnd = window.start + window.length;
  if (window.base != nullptr && window.source == job.facts.identity && window.start <= job.at && end <= windowEnd &&
      windowEnd <= job.facts.size) {
    return true;
  }
  unmap(window);
  const std::uint64_t length = std::min(kWindowBytes, job.facts.size - start);
  void* base = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, job.from.handle(), static_cast<off_t>(start));
  if (base == MAP_FAILED) {
    return false;
  }
  window = {base, start, length, job.facts.identity};
  populate(window);
  return true;
}

// One write of the head, if any is left, and of the window's bytes from the
// job's offset on.
ssize_t writeOnce(CopyJob& job, const MappedWindow& window, std::uint64_t length) {
  const void* bytes = static_cast<const std::uint8_t*>(window.base) + (job.at - window.start);
  if (job.head.empty()) {
    return ::write(job.to.handle(), bytes, length);
  }
  const iovec parts[2] = {{const_cast<std::uint8_t*>(job.head.data()), job.head.size()},
                          {const_cast<void*>(bytes), length}};
  return ::writev(job.to.handle(), parts, 2);
}

// Writes the window's bytes up to the source offset `end`. A write that
// stops short, or that meets a page the window cannot show (EFAULT), is a
// source that shrank if the source now ends before `end`; else the short
// write goes on. A page that cannot be shown in a source that did not shrink
// is one the source could not read: false, and the buffer's read() from
// there says why (EIO, say), or reads on if the page can be read after all.
bool writeFromWindow(CopyJob& job, const MappedWindow& window, std::uint64_t end) {
  const std::uint64_t begin = job.at;
  while (job.at < end) {
    const ssize_t n = writeOnce(job, window, end - job.at);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      const int error = errno;
      if (shrankBefore(job, end)) {
        return true;
      }
      if (error == EFAULT) {
        return false;
      }
      job.fail(CopyFailure::write, error);
      return true;
    }
    if (n == 0) {
      job.fail(CopyFailure::write, ENOSPC);
      return true;
    }
    const auto fromHead = std::min(static_cast<std::size_t>(n), job.head.size());
    job.head = job.head.subspan(fromHead);
    job.advance(static_cast<std::uint64_t>(n) - fromHead);
    if (job.at < end && shrankBefore(job, end)) {
      return true;
    }
  }
  // A source cut inside the last page reads as zeros up to that page's end
  // without a fault; for a large piece the look costs nothing beside it.
  if (end - begin >= kSmallCopy) {
    (void)shrankBefore(job, end);
  }
  return true;
}

// Refused on a file system that cannot map its files, and from a page of the
// source that could not be read.
RouteOutcome copyThroughMapping(CopyJob& job, Copier::State& state, std::uint64_t upTo) {
  job.result.route = CopyRoute::mapped;
  while (job.result.ok() && !job.ended && job.result.copied < upTo) {
    const std::uint64_t need = upTo - job.result.copied;
    if (!mapWindow(state.window, job, need) ||
        !writeFromWindow(job, state.window,
                         job.at + std::min(need, state.window.start + state.window.length - job.at))) {
      return RouteOutcome::refused;
    }
  }
  return RouteOutcome::done;
}

// --- Holes -------------------------------------------------------------

// Where the target stands, for the holes: a regular file with nothing at or
// past the position can be left unwritten there and extended at the end.
struct HoleTarget {
  bool holds = false;
  bool extendAtEnd = false;
};

HoleTarget lookAtTarget(File& to) {
  struct stat st {};
  const off_t position = ::lseek(to.handle(), 0, SEEK_CUR);
  return {position >= 0 && ::fstat(to.handle(), &st) == 0 && S_ISREG(st.st_mode) && position >= st.st_size};
}

bool writeHead(CopyJob& job) {
  if (!job.head.empty()) {
    const auto put = job.to.writeAll(job.head);
    job.head = {};
    if (!put.ok()) {
      job.fail(CopyFailure::write, put.error);
      return false;
    }
  }
  return true;
}

// The hole of n bytes at the job's offset: passed over in a target that can
// hold it, else copied like data (the kernel's zeros).
RouteOutcome passHole(CopyJob& job, Copier::State& state, HoleTarget& target, std::uint64_t n) {
  if (!target.holds) {
    return copyThroughMapping(job, state, job.result.copied + n);
  }
  if (!writeHead(job)) {
    return RouteOutcome::done;
  }
  if (::lseek(job.to.handle(), static_cast<off_t>(n), SEEK_CUR) < 0) {
    job.fail(CopyFailure::write, errno);
    return RouteOutcome::done;
  }
  job.advance(n);
  target.extendAtEnd = true;
  return RouteOutcome::done;
}

// Where the data that follows the hole at the job's offset starts (data, as
// SEEK_DATA found it), or the end of a source whose rest is a hole (ENXIO);
// nullopt when the source ends there.
std::optional<std::uint64_t> holeEnd(CopyJob& job, off_t data) {
  if (data >= 0) {
    return static_cast<std::uint64_t>(data);
  }
  struct stat st {};
  if (::fstat(job.from.handle(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) <= job.at) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(st.st_size);
}

// The data the source reports through the mapped windows, its holes passed.
// Refused where the windows are; what is left of the holes then goes as zeros.
RouteOutcome copyDataAndHoles(CopyJob& job, Copier::State& state, std::uint64_t upTo) {
  HoleTarget target = lookAtTarget(job.to);
  const int from = job.from.handle();
  while (job.result.ok() && !job.ended && job.result.copied < upTo) {
    const std::uint64_t end = job.at + (upTo - job.result.copied);
    const off_t data = ::lseek(from, static_cast<off_t>(job.at), SEEK_DATA);
    if (data >= 0 && static_cast<std::uint64_t>(data) == job.at) {
      const off_t hole = ::lseek(from, data, SEEK_HOLE);
      const std::uint64_t dataEnd = hole > data ? std::min(end, static_cast<std::uint64_t>(hole)) : end;
      if (copyThroughMapping(job, state, job.result.copied + (dataEnd - job.at)) == RouteOutcome::refused) {
        return RouteOutcome::refused;
      }
      target.extendAtEnd = false;
      continue;
    }
    if (data < 0 && errno != ENXIO) {  // holes not reported: all data
      return copyThroughMapping(job, state, upTo);
    }
    const auto next = holeEnd(job, data);
    if (!next) {
      job.ended = true;
      break;
    }
    if (passHole(job, state, target, std::min(end, *next) - job.at) == RouteOutcome::refused) {
      return RouteOutcome::refused;
    }
  }
  // A hole at the end is made by extending the file to the position.
  if (job.result.ok() && target.extendAtEnd) {
    const off_t position = ::lseek(job.to.handle(), 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(job.to.handle(), position) != 0) {
      job.fail(CopyFailure::write, errno);
    }
  }
  return RouteOutcome::done;
}

// --- The kernel's copies -----------------------------------------------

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
CopyFailure failingSide(CopyJob& job, int error) {
  if (error == ENOSPC || error == EDQUOT || error == EFBIG || error == EPIPE) {
    return CopyFailure::write;
  }
  const off_t at = job.facts.positioned ? static_cast<off_t>(job.at) : ::lseek(job.from.handle(), 0, SEEK_CUR);
  std::uint8_t probe = 0;
  if (at < 0 || ::pread(job.from.handle(), &probe, 1, at) < 0) {
    return CopyFailure::read;
  }
  return CopyFailure::write;
}

ssize_t rangeCall(CopyJob& job, std::size_t length) {
  loff_t at = static_cast<loff_t>(job.at);
  return ::copy_file_range(job.from.handle(), &at, job.to.handle(), nullptr, length, 0);
}

ssize_t sendCall(CopyJob& job, std::size_t length) {
  off_t at = static_cast<off_t>(job.at);
  return ::sendfile(job.to.handle(), job.from.handle(), job.facts.positioned ? &at : nullptr, length);
}

// Moves bytes through one kernel call after another. Refused only while
// nothing has moved: after the first byte every error is a failure and a 0
// is the end of the source.
RouteOutcome copyThroughKernel(ssize_t (*call)(CopyJob&, std::size_t), CopyJob& job) {
  const std::uint64_t before = job.result.copied;
  while (job.result.copied < job.want) {
    const ssize_t moved = call(job, static_cast<std::size_t>(std::min(kKernelCallCap, job.left())));
    if (moved > 0) {
      job.advance(static_cast<std::uint64_t>(moved));
      continue;
    }
    if (moved == 0) {
      // procfs-like files claim to be empty to the kernel copy.
      if (job.result.copied == before) {
        return RouteOutcome::refused;
      }
      job.ended = true;
      return RouteOutcome::done;
    }
    const int error = errno;
    if (error == EINTR) {
      continue;
    }
    if (job.result.copied == before && isRefusal(error)) {
      return RouteOutcome::refused;
    }
    job.fail(failingSide(job, error), error);
    return RouteOutcome::done;
  }
  return RouteOutcome::done;
}

// The bytes a regular source holds from the job's offset, within its count.
std::uint64_t sizedUpTo(const CopyJob& job) {
  return job.result.copied + std::min(job.left(), job.facts.size - job.at);
}

}  // namespace

Copier::State::~State() { unmap(window); }

SourceFacts examineSource(File& from, Copier::State& state) {
  struct stat st {};
  if (::fstat(from.handle(), &st) != 0) {
    return {};
  }
  SourceFacts facts;
  facts.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  facts.regular = S_ISREG(st.st_mode);
  facts.positioned = facts.regular || S_ISBLK(st.st_mode);
  facts.directory = S_ISDIR(st.st_mode);
  if (!facts.regular) {
    return facts;
  }
  facts.size = static_cast<std::uint64_t>(st.st_size);
  facts.sparse = static_cast<std::uint64_t>(st.st_blocks) * 512 < facts.size;
  if (!state.cloneKnown || state.cloneDevice != facts.identity.device) {
    state.clones = fileSystemClones(from.handle());
    state.cloneDevice = facts.identity.device;
    state.cloneKnown = true;
  }
  facts.clones = state.clones;
  return facts;
}

std::optional<std::uint64_t> targetPosition(File& to) {
  const off_t at = ::lseek(to.handle(), 0, SEEK_CUR);
  return at < 0 ? std::nullopt : std::optional<std::uint64_t>{static_cast<std::uint64_t>(at)};
}

RouteOutcome tryRoute(CopyJob& job, Copier::State& state, CopyRoute route) {
  switch (route) {
    case CopyRoute::sendFile:
    case CopyRoute::rangeCopy:
      if (!writeHead(job)) {
        return RouteOutcome::done;
      }
      job.result.route = route;
      return copyThroughKernel(route == CopyRoute::sendFile ? sendCall : rangeCall, job);
    case CopyRoute::mapped:
      return job.facts.sparse ? copyDataAndHoles(job, state, sizedUpTo(job))
                              : copyThroughMapping(job, state, sizedUpTo(job));
    case CopyRoute::buffer:
      break;
  }
  return RouteOutcome::refused;
}

}  // namespace tq::host
