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

bool rangeCopyMayApply(const SourceFacts& source, std::uint64_t at, std::uint64_t count) {
  return source.clones && at % kPageBytes == 0 && count > kSmallCopy;
}

// A regular file that is read no further than the size it gave: the read
// that comes back short there is its end, and needs no second read of 0.
bool endsAtItsSize(const CopyJob& job, std::size_t got, std::size_t asked) {
  return job.facts.regular && job.facts.size > 0 && job.at == job.facts.size && got < asked;
}

void run(CopyJob& job, Copier::State& state) {
  const bool looked = state.lookedHandle >= 0 && state.lookedHandle == job.from.handle();
  job.facts = looked ? state.looked : examineSource(job.from, state);
  if (!state.held) {
    state.lookedHandle = -1;
  }
  const std::uint64_t count = job.toEnd && job.facts.regular ? std::min(job.want, job.facts.size) : job.want;
  const std::uint64_t targetAt =
      rangeCopyMayApply(job.facts, job.at, count) && state.way == CopyWay::fastest ? targetPosition(job.to) : 1;
  const CopyRoute route = chooseRoute(job.facts, job.at, count, targetAt, state.way);
  const std::span<std::uint8_t> buffer(state.buffer.get(), kBufferBytes);
  if (route == CopyRoute::buffer) {
    copyThroughBuffer(job, buffer, job.want);
    return;
  }
  copyByRoute(job, state, route);
  // The rest, if any, is what a source gained since it was looked at, or
  // what a kernel route refused: read until the source ends.
  if (job.result.ok() && !job.ended && job.result.copied < job.want) {
    copyThroughBuffer(job, buffer, job.want);
  }
}

}  // namespace

CopyRoute chooseRoute(const SourceFacts& source, std::uint64_t at, std::uint64_t count, std::uint64_t targetAt,
                      CopyWay way) {
#ifndef __linux__
  (void)source, (void)at, (void)count, (void)targetAt, (void)way;
  return CopyRoute::buffer;
#else
  if (way == CopyWay::bufferOnly) {
    return CopyRoute::buffer;
  }
  if (!source.regular) {
    return CopyRoute::sendFile;
  }
  if (count == 0 || source.size <= at || (source.size <= kSmallCopy && !source.sparse)) {
    return CopyRoute::buffer;
  }
  if (rangeCopyMayApply(source, at, count) && targetAt % kPageBytes == 0) {
    return CopyRoute::rangeCopy;
  }
  return CopyRoute::mapped;
#endif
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
    const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(kSmallCopy, upTo - job.result.copied));
    const auto got = room == 0 ? Result<std::size_t>{} : readSource(job, buffer.subspan(headBytes, room));
    if (!got.ok()) {
      job.fail(CopyFailure::read, got.error);
      return;
    }
    if (headBytes + got.value > 0) {
      const auto put = job.to.writeAll(buffer.first(headBytes + got.value));
      if (!put.ok()) {
        job.fail(CopyFailure::write, put.error);
        return;
      }
    }
    job.head = {};
    job.advance(got.value);
    if (room > 0 && (got.value == 0 || endsAtItsSize(job, got.value, room))) {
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

SourceFacts Copier::look(File& from) {
  state_->looked = examineSource(from, *state_);
  state_->lookedHandle = from.handle();
  state_->held = false;
  return state_->looked;
}

Result<File> Copier::openSource(const std::string& name, SourceFacts& facts) {
  auto file = File::openForReadingUnlooked(name);
  facts = file.ok() ? look(file.value) : SourceFacts{};
  if (facts.directory) {
    state_->lookedHandle = -1;
    return {File{}, EISDIR};
  }
  return file;
}

void Copier::reuse(File& from, const SourceFacts& facts) {
  state_->looked = facts;
  state_->lookedHandle = from.handle();
  state_->held = false;
}

SourceFacts Copier::hold(File& from) {
  look(from);
  state_->held = true;
  return state_->looked;
}

CopyResult Copier::copy(File& from, std::uint64_t at, File& to, std::uint64_t count,
                        std::span<const std::uint8_t> head) {
  CopyJob job(from, to, at, count, head, false);
  run(job, *state_);
  if (job.result.ok() && job.result.copied < count) {
    job.result.failure = CopyFailure::sourceEnded;
  }
  return job.result;
}

CopyResult Copier::copyToEnd(File& from, std::uint64_t at, File& to, std::uint64_t limit) {
  CopyJob job(from, to, at, limit, {}, true);
  run(job, *state_);
  if (!job.result.ok() || job.ended || job.result.copied < limit) {
    return job.result;
  }
  // The limit is reached: one byte more tells whether the source goes on.
  std::array<std::uint8_t, 1> probe;
  const auto got = readSource(job, probe);
  if (!got.ok()) {
    job.fail(CopyFailure::read, got.error);
  } else if (got.value > 0) {
    job.result.failure = CopyFailure::tooLong;
  }
  return job.result;
}

namespace {

// The one-off copies read from the source's position and leave it behind
// what they copied, as a read would. A pipe has no position to give.
template <class Copy>
CopyResult fromPosition(File& from, Copy&& copy) {
  const auto at = from.tell();
  const CopyResult result = copy(at.ok() ? at.value : 0);
  if (at.ok()) {
    const auto moved = from.seek(static_cast<std::int64_t>(at.value + result.copied), Whence::start);
    if (!moved.ok() && result.ok()) {
      return {result.copied, CopyFailure::read, moved.error, result.route};
    }
  }
  return result;
}

}  // namespace

CopyResult copyBytes(File& from, File& to, std::uint64_t count, CopyWay way) {
  Copier copier(way);
  return fromPosition(from, [&](std::uint64_t at) { return copier.copy(from, at, to, count); });
}

CopyResult copyToEnd(File& from, File& to, std::uint64_t limit, CopyWay way) {
  Copier copier(way);
  return fromPosition(from, [&](std::uint64_t at) { return copier.copyToEnd(from, at, to, limit); });
}

void CopyBufferRelease::operator()(std::uint8_t* bytes) const {
  ::operator delete[](bytes, std::align_val_t{kPageBytes});
}

}  // namespace tq::host
