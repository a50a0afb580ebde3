// Inside the copy: one copy in progress, and what a Copier keeps between
// copies. Only host/copy*.cpp include this.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "host/copy.h"

namespace tq::host {

// A bounded window of one source, mapped read-only. Nothing outside the
// kernel ever reads it: the copy hands it to write(), so a page that the
// source lost meanwhile makes that write fail (EFAULT) instead of raising
// SIGBUS in the tool.
struct MappedWindow {
  void* base = nullptr;
  std::uint64_t start = 0;  // the source offset of its first byte
  std::uint64_t length = 0;
  FileIdentity source;
};

struct CopyBufferRelease {
  void operator()(std::uint8_t* bytes) const;
};
using CopyBuffer = std::unique_ptr<std::uint8_t[], CopyBufferRelease>;

struct Copier::State {
  CopyWay way = CopyWay::fastest;
  CopyBuffer buffer;
  MappedWindow window;
  // Whether the file system of the last source looked at clones.
  std::uint64_t cloneDevice = 0;
  bool cloneKnown = false;
  bool clones = false;
  ~State();
};

// The copy buffer: a whole number of pages, plus room for a head before them.
inline constexpr std::size_t kHeadRoom = 64;
inline constexpr std::size_t kBufferBytes = kSmallCopy + kHeadRoom;

struct CopyJob {
  CopyJob(CopySource source, File& target, std::uint64_t offset, std::uint64_t count,
          std::span<const std::uint8_t> first, bool untilTheEnd, bool askingPast)
      : from(source.file),
        facts(source.facts),
        to(target),
        at(offset),
        want(count),
        head(first),
        toEnd(untilTheEnd),
        askPast(askingPast) {}

  File& from;
  const SourceFacts& facts;
  File& to;
  std::uint64_t at;                    // the source offset of the next byte
  std::uint64_t want;                  // the count, or the limit of a copy to the end
  std::span<const std::uint8_t> head;  // still to be written before the data
  bool toEnd = false;
  bool askPast = false;  // whether the source goes on past want is to be told
  bool ended = false;    // the source ended, before want or (asked) at it
  CopyResult result;

  std::uint64_t left() const { return want - result.copied; }
  // Marks n more bytes of the source as written.
  void advance(std::uint64_t n) {
    at += n;
    result.copied += n;
  }
  void fail(CopyFailure failure, int error) {
    result.failure = failure;
    result.error = error;
  }
};

// Reads the next bytes of the job's source into buffer.
Result<std::size_t> readSource(CopyJob& job, std::span<std::uint8_t> buffer);
// Moves bytes through the buffer until upTo bytes are copied or the source
// ends; the head goes out with the first of them.
void copyThroughBuffer(CopyJob& job, std::span<std::uint8_t> buffer, std::uint64_t upTo);

// The host's side: what it sees of the source, and the routes it has beyond
// the buffer. A route is tried from where the job stands: done when the job
// reached its end by it or failed (the job tells which), refused when the
// host cannot go on that way, and the next route then takes the rest.
enum class RouteOutcome { done, refused };
SourceFacts examineSource(File& from, Copier::State& state);
RouteOutcome tryRoute(CopyJob& job, Copier::State& state, CopyRoute route);
// The target's position, where the host tells it.
std::optional<std::uint64_t> targetPosition(File& to);

}  // namespace tq::host
