// The bulk copy of member data between two open files, shared by the tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "host/file.h"

namespace tq::host {

enum class CopyFailure {
  none,
  read,         // a read failed (error holds why)
  write,        // a write failed or accepted nothing (error holds why)
  sourceEnded,  // the source ended before the count was reached
  tooLong,      // the source holds more than the limit
};

// How the bytes went: written from a mapped window of the source, inside the
// kernel from file to file, inside the kernel through its pipe, or through a
// buffer of ours.
enum class CopyRoute { mapped, rangeCopy, sendFile, buffer };

// Which routes a copy may take. The tools always take the one the rule in
// chooseRoute gives; tests pin the buffer to compare the routes.
enum class CopyWay { fastest, bufferOnly };

// Whether a copy also tells if its source holds more than the count.
enum class PastCount { ignored, told };

struct CopyResult {
  std::uint64_t copied = 0;  // bytes of the source written to the target
  CopyFailure failure = CopyFailure::none;
  int error = 0;
  CopyRoute route = CopyRoute::buffer;  // the route that ended the copy
  // The source holds more than the count (told), or than the limit of a
  // copy to the end (which then fails tooLong).
  bool goesOn = false;
  bool ok() const { return failure == CopyFailure::none; }
};

// What the route of a copy depends on, all from one look at the source.
struct SourceFacts {
  bool regular = false;     // a regular file
  bool directory = false;   // a folder, where the host can open one
  bool positioned = false;  // read at offsets: a regular file or a disk
  std::uint64_t size = 0;   // its size then
  bool sparse = false;      // fewer blocks than bytes: it may hold holes
  bool clones = false;      // on a file system whose range copy shares blocks
  FileIdentity identity;    // where the host tells it
};

// A source as a copy takes it: the open file and what a look at it found.
// The caller keeps the two together, so a copy never takes one file's look
// for another's, as a look kept by descriptor would once that descriptor
// was closed and handed to the next file.
struct CopySource {
  File& file;
  const SourceFacts& facts;
};

// Sources up to this many bytes go through the buffer: one read, one write.
inline constexpr std::uint64_t kSmallCopy = 64 * 1024;
// The window of a source mapped at a time; it counts toward the tools'
// resident memory while it is mapped. Why 2 MiB: bench/README.md.
inline constexpr std::uint64_t kWindowBytes = 2 * 1024 * 1024;
inline constexpr std::uint64_t kPageBytes = 4096;

// The route to try first for count bytes from offset `at` of a source, the
// target's position being targetAt (none where the host does not tell it).
// The first of these that holds decides:
//   - bufferOnly: the buffer;
//   - not a regular file (a pipe, a device): the kernel's pipe;
//   - a regular file of at most kSmallCopy bytes without holes, one that
//     claims no bytes at the offset (procfs), or nothing to copy: the
//     buffer, one read and one write;
//   - more than kSmallCopy bytes with both offsets on a page boundary, on
//     a file system that clones: the kernel's range copy, which then
//     shares blocks instead of copying;
//   - otherwise windows of the source mapped in turn, each written out by
//     one write() from the mapping: one copy of each byte, by the kernel,
//     so every page of the target is written whole however the offsets
//     lie. A window stays mapped for the next copy from the same file:
//     small members of one archive cost a write each.
// A route the host refuses (it lacks it, or the kernel will not take these
// two files that way) gives way to the next: the range copy to the
// windows, the windows and the kernel's pipe to the buffer.
// Why not the kernel's range copy everywhere: on a file system that copies
// rather than clones it moves page-sized pieces through a pipe, and member
// data, behind a directory of 17-byte entries, never lies on a page of the
// target, so every piece is written into two pages; the windows beat it
// even where it is aligned.
// One file as source and target is copied right when the ranges do not
// overlap (the tools never copy a file into itself).
// Holes the source reports stay holes in a target that has nothing there yet.
CopyRoute chooseRoute(const SourceFacts& source, std::uint64_t at, std::uint64_t count,
                      std::optional<std::uint64_t> targetAt, CopyWay way);
// The route that takes over where the host refuses this one.
CopyRoute fallbackFrom(CopyRoute route);

// Copies member after member. It keeps its buffer and the source's mapped
// window from one copy to the next, so that small members read from one
// archive cost one write each. A regular file or a disk is read from the
// offset given (its position is left alone on POSIX hosts; elsewhere it is
// the host's affair); any other source (a pipe, a character device) is read
// from where it stands. Bytes are written at the
// target's position, which ends behind them. Nothing is held back from one
// copy to the next: when a copy returns, its bytes are written, so a message
// that follows a member, or a failure exit, finds it on disk.
class Copier {
 public:
  explicit Copier(CopyWay way = CopyWay::fastest);
  ~Copier();
  Copier(const Copier&) = delete;
  Copier& operator=(const Copier&) = delete;

  // Looks at a source for its caller and its copies: its type, size and
  // identity. A source read member after member is looked at once.
  SourceFacts look(File& from);
  // Opens a source by name and looks at it: one look a member. A folder is
  // refused (EISDIR), as File::openForReading refuses it.
  Result<File> openSource(const std::string& name, SourceFacts& facts);
  // The same for a file the caller opened otherwise (below a folder): the
  // open's result, looked at.
  Result<File> openSource(Result<File> opened, SourceFacts& facts);

  // Writes head, then exactly count bytes of the source; head goes out in
  // the same write as the first of them wherever the route allows.
  // PastCount::told also says whether a source read at offsets goes on past
  // the count (a pipe is never read further than asked): the buffer's last
  // read asks for one byte more where it has room, and any other route reads
  // one byte after the copy. That byte is never written.
  CopyResult copy(CopySource from, std::uint64_t at, File& to, std::uint64_t count,
                  std::span<const std::uint8_t> head = {}, PastCount past = PastCount::ignored);
  // Copies until the source ends; when it holds more than limit bytes,
  // copies limit bytes and reports tooLong, told as copy tells it.
  CopyResult copyToEnd(CopySource from, std::uint64_t at, File& to, std::uint64_t limit);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace tq::host
