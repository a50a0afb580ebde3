// An archive of another format written through libarchive, one regular
// file an entry: what convert's TQ-to-other path asks of the library, and
// nothing of its wording.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tq/bridges/libarchive/libarchive_io.h"

namespace tq::cli {

class EntryWriter {
 public:
  // Writes through the writer made for the format (makeWriter) onto the
  // sink's file.
  EntryWriter(const LibArchive& lib, ArchivePtr& writer, Sink& sink) : lib_(lib), writer_(writer), sink_(sink) {}

  // Starts the archive; false with the library's reason.
  bool open();

  enum class Started { started, warned, failed };
  struct Start {
    Started started = Started::started;
    // The error the host left where the library failed (the 7z writer
    // spools through a file of its own, and leaves its reason there).
    int errorAfter = 0;
  };
  // A regular file of that path (UTF-8), size and modification time, mode
  // 0644; warned: the entry is written, with the library's reason.
  Start startEntry(const std::string& path, std::uint64_t size, std::int64_t modified);
  // Its bytes, in order; false with the host's error left in errorAfter.
  bool writeData(std::span<const std::uint8_t> bytes, int& errorAfter);
  // Ends the archive, driving what the compressor holds through it; false
  // with the library's reason (and the host's error in errorAfter).
  bool close(int& errorAfter);
  // Ends a writer that failed, freeing what it holds: closed all the same,
  // as libarchive frees its block buffer only there, unless interrupted,
  // where the close would drive the compressor for seconds.
  void abandon(bool interrupted);
  // The library's reason for the last failure.
  std::string reason() const { return reasonOf(lib_, writer_.get()); }

 private:
  const LibArchive& lib_;
  ArchivePtr& writer_;
  Sink& sink_;
};

}  // namespace tq::cli
