// libarchive reading from and writing to host files, so that tq's own file
// handling (temporary files, errors, interrupts) holds for the other formats
// too. Only the formats and filters built into libarchive are used: none
// starts an outside program.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>
#include <vector>

#include "host/file.h"
#include "tq/formats.h"

namespace tq::cli {

struct ArchiveFree {
  void operator()(archive* handle) const;
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

// The archive behind a host file, every format libarchive reads but mtree
// and raw, through the filters it decompresses itself. The file stays the caller's.
struct Reader {
  ArchivePtr handle;
  std::vector<std::uint8_t> buffer;
  host::File* file = nullptr;
  int error = 0;  // the host's error of the last failed read or seek
};
enum class ReaderOpened {
  opened,
  notAnArchive,  // no enabled format reads it
  failed,        // the host's error in the reader, or libarchive's reason
};
// Opens the reader at the file's start.
ReaderOpened openReader(Reader& reader, host::File& file);

// Whether libarchive reads the file as an archive of this format (never
// for TQ, which tq reads itself).
bool readsAs(host::File& file, Format format);

enum class WriterMade {
  made,
  refused,        // libarchive's reason in the writer
  needsAProgram,  // this libarchive compresses the format only through an outside program
};
// A writer of the format, with its options set.
WriterMade makeWriter(ArchivePtr& writer, Format format);

struct Sink {
  host::File* file = nullptr;
  int error = 0;  // the host's error of a failed write
};
// Starts the writer onto the sink's file; false with libarchive's reason in
// the writer.
bool openWriter(archive* writer, Sink& sink);

// libarchive's sentence for the handle's last error, escaped as names are.
std::string reasonOf(archive* handle);

}  // namespace tq::cli
