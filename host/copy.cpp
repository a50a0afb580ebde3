#include "host/copy.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>

#include "host/copy_job.h"

namespace tq::host {
namespace {

// Page-aligned, so that the reads into it and the writes from it are whole
// pages where the files allow it.
CopyBuffer pageAlignedBuffer() { return CopyBuffer(new (std::align_val_t{kPageBytes}) std::uint8_t[kBufferBytes]); }

// A regular file that is read no further than the size it gave: the read
// that comes back short there is its end, and needs no second read of 0.
bool endsAtItsSize(const CopyJob& job, std::size_t got, std::size_t asked) {
  return job.facts.regular && job.facts.size > 0 && job.at == job.facts.size && got < asked;
}

void run(CopyJob& job, Copier::State& state) {
  const std::uint64_t count = job.toEnd && job.facts.regular ? std::min(job.want, job.facts.size) : job.want;
  // Only the range copy asks where the target stands, and only a file
  // system that clones takes it.
  const auto targetAt = job.facts.clones ? targetPosition(job.to) : std::nullopt;
  CopyRoute route = chooseRoute(job.facts, job.at, count, targetAt, state.way);
  while (route != CopyRoute::buffer && tryRoute(job, state, route) == RouteOutcome::refused) {
    route = fallbackFrom(route);
  }
  // The buffer takes what no route would, and the rest after one that
  // finished: what a source gained since it was looked at, read until it ends.
  if (route == CopyRoute::buffer || (job.result.ok() && !job.ended && job.result.copied < job.want)) {
    copyThroughBuffer(job, {state.buffer.get(), kBufferBytes}, job.want);
  }
  // Whether the source goes on, where the last read did not tell: one byte
  // more, never written.
  if (job.askPast && job.result.ok() && !job.ended && !job.result.goesOn && job.result.copied == job.want) {
    std::array<std::uint8_t, 1> probe;
    const auto got = readSource(job, probe);
    if (!got.ok()) {
      job.fail(CopyFailure::read, got.error);
    } else {
      job.result.goesOn = got.value > 0;
    }
  }
}

}  // namespace

CopyRoute chooseRoute(const SourceFacts& source, std::uint64_t at, std::uint64_t count,
                      std::optional<std::uint64_t> targetAt, CopyWay way) {
  if (way == CopyWay::bufferOnly) {
    return CopyRoute::buffer;
  }
  if (!source.regular) {
    return CopyRoute::sendFile;
  }
  if (count == 0 || source.size <= at || (source.size <= kSmallCopy && !source.sparse)) {
    return CopyRoute::buffer;
  }
  const bool aligned = at % kPageBytes == 0 && targetAt && *targetAt % kPageBytes == 0;
  if (source.clones && aligned && count > kSmallCopy) {
    return CopyRoute::rangeCopy;
  }
  return CopyRoute::mapped;
}

CopyRoute fallbackFrom(CopyRoute route) {
  return route == CopyRoute::rangeCopy ? CopyRoute::mapped : CopyRoute::buffer;
}

Result<std::size_t> readSource(CopyJob& job, std::span<std::uint8_t> buffer) {
  return job.facts.positioned ? job.from.readSomeAt(job.at, buffer) : job.from.read(buffer);
}

void copyThroughBuffer(CopyJob& job, std::span<std::uint8_t> buffer, std::uint64_t upTo) {
  job.result.route = CopyRoute::buffer;
  while (job.result.copied < upTo || !job.head.empty()) {
    if (job.head.size() > kHeadRoom) {
      const auto put = job.to.writeAll(job.head);
      if (!put.ok()) {
        job.fail(CopyFailure::write, put.error);
        return;
      }
      job.head = {};
    }
    const std::size_t headBytes = job.head.size();
    if (headBytes > 0) {
      std::memcpy(buffer.data(), job.head.data(), headBytes);
    }
    const std::uint64_t wanted = upTo - job.result.copied;
    const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(kSmallCopy, wanted));
    // The last read of a copy that asks whether the source goes on takes one
    // byte more where the buffer has room for it: no read of its own.
    const bool past = job.askPast && upTo == job.want && room == wanted && room < buffer.size() - headBytes;
    const std::size_t asked = room + (past ? 1 : 0);
    const auto got = asked == 0 ? Result<std::size_t>{} : readSource(job, buffer.subspan(headBytes, asked));
    if (!got.ok()) {
      job.fail(CopyFailure::read, got.error);
      return;
    }
    const std::size_t taken = std::min(got.value, room);
    if (headBytes + taken > 0) {
      const auto put = job.to.writeAll(buffer.first(headBytes + taken));
      if (!put.ok()) {
        job.fail(CopyFailure::write, put.error);
        return;
      }
    }
    job.head = {};
    job.advance(taken);
    if (got.value > room) {
      job.result.goesOn = true;
      return;
    }
    if (asked > 0 && (got.value == 0 || endsAtItsSize(job, got.value, asked))) {
      job.ended = true;
      return;
    }
  }
}

Copier::Copier(CopyWay way) : state_(std::make_unique<State>()) {
  state_->way = way;
  state_->buffer = pageAlignedBuffer();
}

Copier::~Copier() = default;

SourceFacts Copier::look(File& from) { return examineSource(from, *state_); }

Result<File> Copier::openSource(const std::string& name, SourceFacts& facts) {
  return openSource(File::openForReadingUnlooked(name), facts);
}

Result<File> Copier::openSource(Result<File> file, SourceFacts& facts) {
  facts = file.ok() ? look(file.value) : SourceFacts{};
  if (facts.directory) {
    return {File{}, EISDIR};
  }
  return file;
}

CopyResult Copier::copy(CopySource from, std::uint64_t at, File& to, std::uint64_t count,
                        std::span<const std::uint8_t> head, PastCount past) {
  CopyJob job(from, to, at, count, head, false, past == PastCount::told && from.facts.positioned);
  run(job, *state_);
  if (job.result.ok() && job.result.copied < count) {
    job.result.failure = CopyFailure::sourceEnded;
  }
  return job.result;
}

CopyResult Copier::copyToEnd(CopySource from, std::uint64_t at, File& to, std::uint64_t limit) {
  CopyJob job(from, to, at, limit, {}, true, true);
  run(job, *state_);
  if (job.result.goesOn) {
    job.result.failure = CopyFailure::tooLong;
  }
  return job.result;
}

void CopyBufferRelease::operator()(std::uint8_t* bytes) const {
  ::operator delete[](bytes, std::align_val_t{kPageBytes});
}

}  // namespace tq::host
