// libarchive reading from and writing to host files, so that tq's own file
// handling (temporary files, errors, interrupts) holds for the other formats
// too. Only the formats and filters built into libarchive are used: none
// starts an outside program.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/file.h"
#include "host/library.h"
#include "tq/lib/formats.h"

namespace tq::cli {

// Every libarchive function tq calls. libarchive and the dozen libraries it
// pulls in are loaded only when convert needs them: every other command
// starts in a third of the time without them.
// clang-format off
#define TQ_LIBARCHIVE_CALLS(CALL) \
  CALL(archive_entry_hardlink) \
  CALL(archive_entry_hardlink_utf8) \
  CALL(archive_errno) \
  CALL(archive_read_data_block) \
  CALL(archive_read_support_format_7zip) \
  CALL(archive_read_support_format_ar) \
  CALL(archive_read_support_format_cab) \
  CALL(archive_read_support_format_cpio) \
  CALL(archive_read_support_format_empty) \
  CALL(archive_read_support_format_iso9660) \
  CALL(archive_read_support_format_lha) \
  CALL(archive_read_support_format_rar) \
  CALL(archive_read_support_format_rar5) \
  CALL(archive_read_support_format_tar) \
  CALL(archive_read_support_format_warc) \
  CALL(archive_read_support_format_xar) \
  CALL(archive_read_support_format_zip) \
  CALL(archive_read_support_format_zip_seekable) \
  CALL(archive_entry_filetype) \
  CALL(archive_entry_free) \
  CALL(archive_entry_new) \
  CALL(archive_entry_pathname) \
  CALL(archive_entry_pathname_utf8) \
  CALL(archive_entry_set_filetype) \
  CALL(archive_entry_set_mtime) \
  CALL(archive_entry_set_pathname_utf8) \
  CALL(archive_entry_set_perm) \
  CALL(archive_entry_set_size) \
  CALL(archive_entry_size) \
  CALL(archive_entry_size_is_set) \
  CALL(archive_entry_symlink) \
  CALL(archive_entry_sparse_count) \
  CALL(archive_error_string) \
  CALL(archive_filter_bytes) \
  CALL(archive_filter_code) \
  CALL(archive_filter_count) \
  CALL(archive_format) \
  CALL(archive_free) \
  CALL(archive_read_data) \
  CALL(archive_read_new) \
  CALL(archive_read_next_header) \
  CALL(archive_read_open2) \
  CALL(archive_read_open_memory) \
  CALL(archive_read_set_options) \
  CALL(archive_read_set_seek_callback) \
  CALL(archive_read_support_filter_bzip2) \
  CALL(archive_read_support_filter_compress) \
  CALL(archive_read_support_filter_grzip) \
  CALL(archive_read_support_filter_gzip) \
  CALL(archive_read_support_filter_lrzip) \
  CALL(archive_read_support_filter_lz4) \
  CALL(archive_read_support_filter_lzip) \
  CALL(archive_read_support_filter_lzma) \
  CALL(archive_read_support_filter_lzop) \
  CALL(archive_read_support_filter_uu) \
  CALL(archive_read_support_filter_xz) \
  CALL(archive_read_support_filter_zstd) \
  CALL(archive_write_add_filter_bzip2) \
  CALL(archive_write_add_filter_gzip) \
  CALL(archive_write_add_filter_xz) \
  CALL(archive_write_add_filter_zstd) \
  CALL(archive_write_close) \
  CALL(archive_write_data) \
  CALL(archive_write_fail) \
  CALL(archive_write_header) \
  CALL(archive_write_new) \
  CALL(archive_write_open2) \
  CALL(archive_write_set_bytes_in_last_block) \
  CALL(archive_write_set_format_7zip) \
  CALL(archive_write_set_format_cpio_newc) \
  CALL(archive_write_set_format_pax) \
  CALL(archive_write_set_format_zip) \
  CALL(archive_write_set_options)
// clang-format on

// libarchive, loaded, and its functions by their own names and types.
struct LibArchive {
  host::Library library;
#define TQ_LIBARCHIVE_ENTRY(name) decltype(&::name) name = nullptr;
  TQ_LIBARCHIVE_CALLS(TQ_LIBARCHIVE_ENTRY)
#undef TQ_LIBARCHIVE_ENTRY
};

// Loads libarchive; "" or why it cannot be used.
std::string loadLibArchive(LibArchive& lib);

struct ArchiveFree {
  const LibArchive* lib = nullptr;
  void operator()(archive* handle) const;
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

// Every format and filter a reader of tq's takes when it guesses.
void takeEveryFormat(const LibArchive& lib, archive* handle);

// The archive behind a host file, every format libarchive reads but mtree
// and raw, through the filters it decompresses itself. The file stays the caller's.
struct Reader {
  ArchivePtr handle;
  std::vector<std::uint8_t> buffer;
  host::File* file = nullptr;
  int error = 0;           // the host's error of the last failed read or seek
  std::uint64_t size = 0;  // the file's, when opened
  // libarchive asked to skip past the end of the file: the source ends
  // before its entries do, whatever libarchive says next.
  bool skippedPastEnd = false;
};
enum class ReaderOpened {
  opened,
  notAnArchive,  // no enabled format reads it
  failed,        // the host's error in the reader, or libarchive's reason
  // A zip whose central directory libarchive cannot read: read as a stream
  // instead, from one local header to the next, it would pass over a
  // damaged entry in silence.
  zipWithoutDirectory,
};
// Opens the reader at the file's start. Once a first header tells the
// format, the reader is opened again with that format and its filters
// alone: guessing among them all reads ahead to the end of a small file,
// after which libarchive takes a header cut by the end for the end of the
// entries. A zip is read from its central directory (unless it is
// compressed as a whole, which leaves it no other reading than a stream's).
ReaderOpened openReader(const LibArchive& lib, Reader& reader, host::File& file);

// Whether libarchive reads the file as an archive of this format (never
// for TQ, which tq reads itself).
bool readsAs(const LibArchive& lib, host::File& file, Format format);

enum class WriterMade {
  made,
  refused,        // libarchive's reason in the writer
  needsAProgram,  // this libarchive compresses the format only through an outside program
};
// A writer of the format, with its options set.
WriterMade makeWriter(const LibArchive& lib, ArchivePtr& writer, Format format);

struct Sink {
  host::File* file = nullptr;
  int error = 0;  // the host's error of a failed write
};
// Starts the writer onto the sink's file; false with libarchive's reason in
// the writer.
bool openWriter(const LibArchive& lib, archive* writer, Sink& sink);

// The most bytes libarchive may read from the end of one entry's data to
// the end of the next header (the entry given, or the end of the entries
// for none) in a format that lays its entries one after the other with
// nothing between them but padding, read from its first header: more, and
// it passed over bytes where entries may lie. nullopt for other formats.
std::optional<std::uint64_t> mostBetweenEntries(const LibArchive& lib, archive* handle, archive_entry* entry);

// Whether the end of the entries libarchive has just found, reading from
// the position given on, is marked as the format marks it: a tar's by a
// block of zeros at least behind the last entry's data and padding, which
// libarchive reads over in silence where it is missing. True for other
// formats.
bool endMarked(const LibArchive& lib, archive* handle, la_int64_t before);

// The format and the outermost filter the handle reads, as listings name
// them ("tar", "gzip"); "" for a format not known yet, or no filter.
struct FormatRead {
  std::string format;
  std::string filter;
};
FormatRead formatRead(const LibArchive& lib, archive* handle);

// libarchive's sentence for the handle's last error, escaped as shownPath
// escapes.
std::string reasonOf(const LibArchive& lib, archive* handle);

}  // namespace tq::cli
