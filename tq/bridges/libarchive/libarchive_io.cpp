#include "tq/bridges/libarchive/libarchive_io.h"

#include <algorithm>
#include <cerrno>
#include <clocale>

#include "tq/words/shown.h"
#include "tq/lib/which_format.h"

namespace tq::cli {
namespace {

constexpr std::size_t kReadPiece = 64 * 1024;

using Support = int (*LibArchive::*)(archive*);

// A filter or format, by libarchive's code for it and the call that
// enables it.
struct Supported {
  int code;
  Support support;
};

// The decompressors libarchive may have; each is taken only where it runs
// inside libarchive. One that would start an outside program says so with
// ARCHIVE_WARN, which a throwaway reader finds out first.
constexpr Supported kReadFilters[] = {
    {ARCHIVE_FILTER_GZIP, &LibArchive::archive_read_support_filter_gzip},
    {ARCHIVE_FILTER_BZIP2, &LibArchive::archive_read_support_filter_bzip2},
    {ARCHIVE_FILTER_XZ, &LibArchive::archive_read_support_filter_xz},
    {ARCHIVE_FILTER_LZMA, &LibArchive::archive_read_support_filter_lzma},
    {ARCHIVE_FILTER_LZIP, &LibArchive::archive_read_support_filter_lzip},
    {ARCHIVE_FILTER_ZSTD, &LibArchive::archive_read_support_filter_zstd},
    {ARCHIVE_FILTER_LZ4, &LibArchive::archive_read_support_filter_lz4},
    {ARCHIVE_FILTER_COMPRESS, &LibArchive::archive_read_support_filter_compress},
    {ARCHIVE_FILTER_UU, &LibArchive::archive_read_support_filter_uu},
    {ARCHIVE_FILTER_LZOP, &LibArchive::archive_read_support_filter_lzop},
    {ARCHIVE_FILTER_GRZIP, &LibArchive::archive_read_support_filter_grzip},
    {ARCHIVE_FILTER_LRZIP, &LibArchive::archive_read_support_filter_lrzip},
};

// Every format libarchive reads but mtree, whose text names files on this
// host to read (a text file under a zip name would convert into them), and
// raw, which takes any file for an archive of one entry.
constexpr Supported kReadFormats[] = {
    {ARCHIVE_FORMAT_7ZIP, &LibArchive::archive_read_support_format_7zip},
    {ARCHIVE_FORMAT_AR, &LibArchive::archive_read_support_format_ar},
    {ARCHIVE_FORMAT_CAB, &LibArchive::archive_read_support_format_cab},
    {ARCHIVE_FORMAT_CPIO, &LibArchive::archive_read_support_format_cpio},
    {ARCHIVE_FORMAT_EMPTY, &LibArchive::archive_read_support_format_empty},
    {ARCHIVE_FORMAT_ISO9660, &LibArchive::archive_read_support_format_iso9660},
    {ARCHIVE_FORMAT_LHA, &LibArchive::archive_read_support_format_lha},
    {ARCHIVE_FORMAT_RAR, &LibArchive::archive_read_support_format_rar},
    {ARCHIVE_FORMAT_RAR_V5, &LibArchive::archive_read_support_format_rar5},
    {ARCHIVE_FORMAT_TAR, &LibArchive::archive_read_support_format_tar},
    {ARCHIVE_FORMAT_WARC, &LibArchive::archive_read_support_format_warc},
    {ARCHIVE_FORMAT_XAR, &LibArchive::archive_read_support_format_xar},
    {ARCHIVE_FORMAT_ZIP, &LibArchive::archive_read_support_format_zip},
};

// libarchive's error for a file no enabled format reads, which its public
// header does not name: EFTYPE where the host has one, else EILSEQ.
#ifdef EFTYPE
constexpr int kNotAnArchive = EFTYPE;
#else
constexpr int kNotAnArchive = EILSEQ;
#endif

bool runsInside(const LibArchive& lib, Support support) {
  const ArchivePtr probe(lib.archive_read_new(), ArchiveFree{&lib});
  return probe && (lib.*support)(probe.get()) == ARCHIVE_OK;
}

la_ssize_t readSome(archive*, void* data, const void** buffer) {
  auto& reader = *static_cast<Reader*>(data);
  const auto got = reader.file->read(reader.buffer);
  if (!got.ok()) {
    reader.error = got.error;
    return -1;
  }
  *buffer = reader.buffer.data();
  return static_cast<la_ssize_t>(got.value);
}

la_int64_t seekTo(archive*, void* data, la_int64_t offset, int whence) {
  auto& reader = *static_cast<Reader*>(data);
  const host::Whence from = whence == SEEK_SET   ? host::Whence::start
                            : whence == SEEK_CUR ? host::Whence::current
                                                 : host::Whence::end;
  const auto moved = reader.file->seek(offset, from);
  if (!moved.ok()) {
    reader.error = moved.error;
    return ARCHIVE_FATAL;
  }
  return static_cast<la_int64_t>(moved.value);
}

// Never past the end: libarchive takes a skip it was told of for bytes that
// are there, so a member cut short would read as whole.
la_int64_t skipOver(archive*, void* data, la_int64_t count) {
  auto& reader = *static_cast<Reader*>(data);
  const auto at = reader.file->seek(0, host::Whence::current);
  if (!at.ok()) {
    reader.error = at.error;
    return 0;
  }
  const std::uint64_t left = reader.size > at.value ? reader.size - at.value : 0;
  std::uint64_t wanted = count > 0 ? static_cast<std::uint64_t>(count) : 0;
  if (wanted > left) {
    reader.skippedPastEnd = true;
    wanted = left;
  }
  const auto moved = reader.file->seek(static_cast<std::int64_t>(wanted), host::Whence::current);
  if (!moved.ok()) {
    reader.error = moved.error;
    return 0;
  }
  return static_cast<la_int64_t>(wanted);
}

la_ssize_t writeSome(archive*, void* data, const void* buffer, size_t length) {
  auto& sink = *static_cast<Sink*>(data);
  const host::Status written = sink.file->writeAll({static_cast<const std::uint8_t*>(buffer), length});
  if (!written.ok()) {
    sink.error = written.error;
    return -1;
  }
  return static_cast<la_ssize_t>(length);
}

// The format's writer and the compressor it needs, if any.
int setFormat(const LibArchive& lib, archive* writer, Format format) {
  switch (format) {
    case Format::zip:
      return lib.archive_write_set_format_zip(writer);
    case Format::sevenZip:
      return lib.archive_write_set_format_7zip(writer);
    case Format::cpio:
      return lib.archive_write_set_format_cpio_newc(writer);
    default:
      return lib.archive_write_set_format_pax(writer);
  }
}

int addFilter(const LibArchive& lib, archive* writer, Format format) {
  switch (format) {
    case Format::tarGzip:
      return lib.archive_write_add_filter_gzip(writer);
    case Format::tarBzip2:
      return lib.archive_write_add_filter_bzip2(writer);
    case Format::tarXz:
      return lib.archive_write_add_filter_xz(writer);
    case Format::tarZstd:
      return lib.archive_write_add_filter_zstd(writer);
    default:
      return ARCHIVE_OK;
  }
}

}  // namespace

std::string loadLibArchive(LibArchive& lib) {
  // libarchive converts names through the locale's character set; tq's
  // names are UTF-8 whatever the user's locale. Set here, since reading
  // the locale costs every other command's start.
  (void)std::setlocale(LC_CTYPE, "C.UTF-8");
  std::string failure;
  lib.library = host::Library::load(TQ_LIBARCHIVE_NAME, failure);
  if (!lib.library.isLoaded()) {
    return failure;
  }
  // Each entry from the void-taking type, which matches any function, to
  // its own.
#define TQ_LIBARCHIVE_LOOK_UP(name)                                          \
  lib.name = reinterpret_cast<decltype(lib.name)>(lib.library.entry(#name)); \
  if (lib.name == nullptr) {                                                 \
    return std::string(TQ_LIBARCHIVE_NAME) + " has no " #name;               \
  }
  TQ_LIBARCHIVE_CALLS(TQ_LIBARCHIVE_LOOK_UP)
#undef TQ_LIBARCHIVE_LOOK_UP
  return {};
}

void ArchiveFree::operator()(archive* handle) const {
  if (handle == nullptr) {
    return;
  }
  // A reader and a writer are freed alike; archive_free tells them apart.
  (void)lib->archive_free(handle);
}

namespace {

// Whether the code is one of those to take; every one for none given.
bool taken(int code, const std::vector<int>& codes) {
  return codes.empty() || std::find(codes.begin(), codes.end(), code) != codes.end();
}

// A reader of the file from its start, among the formats and filters given
// by their codes, or every one.
ReaderOpened openOnce(const LibArchive& lib, Reader& reader, host::File& file, const std::vector<int>& formats,
                      const std::vector<int>& filters) {
  reader.handle = ArchivePtr(lib.archive_read_new(), ArchiveFree{&lib});
  reader.buffer.assign(kReadPiece, 0);
  reader.file = &file;
  reader.error = 0;
  reader.skippedPastEnd = false;
  archive* handle = reader.handle.get();
  for (const Supported& format : kReadFormats) {
    if (formats.size() == 1 && formats[0] == ARCHIVE_FORMAT_ZIP) {
      (void)lib.archive_read_support_format_zip_seekable(handle);
      break;
    }
    if (taken(format.code, formats)) {
      (void)(lib.*format.support)(handle);
    }
  }
  for (const Supported& filter : kReadFilters) {
    if (taken(filter.code, filters) && runsInside(lib, filter.support)) {
      (lib.*filter.support)(handle);
    }
  }
  // A tar's end is where its bytes end: zero blocks are passed over to the
  // end of the stream, so an entry after a zeroed block is read, not lost,
  // and what follows the end is read as the rest of the tar.
  if (formats.size() == 1 && formats[0] == ARCHIVE_FORMAT_TAR &&
      lib.archive_read_set_options(handle, "tar:read_concatenated_archives") != ARCHIVE_OK) {
    return ReaderOpened::failed;
  }
  const auto size = file.size();
  if (!size.ok()) {
    reader.error = size.error;
    return ReaderOpened::failed;
  }
  reader.size = size.value;
  const auto rewound = file.seek(0, host::Whence::start);
  if (!rewound.ok()) {
    reader.error = rewound.error;
    return ReaderOpened::failed;
  }
  lib.archive_read_set_seek_callback(handle, seekTo);
  if (lib.archive_read_open2(handle, &reader, nullptr, readSome, skipOver, nullptr) != ARCHIVE_OK) {
    return reader.error == 0 && lib.archive_errno(handle) == kNotAnArchive ? ReaderOpened::notAnArchive
                                                                           : ReaderOpened::failed;
  }
  return ReaderOpened::opened;
}

}  // namespace

void takeEveryFormat(const LibArchive& lib, archive* handle) {
  for (const Supported& format : kReadFormats) {
    (void)(lib.*format.support)(handle);
  }
  for (const Supported& filter : kReadFilters) {
    if (runsInside(lib, filter.support)) {
      (lib.*filter.support)(handle);
    }
  }
}

ReaderOpened openReader(const LibArchive& lib, Reader& reader, host::File& file) {
  const ReaderOpened guessed = openOnce(lib, reader, file, {}, {});
  if (guessed != ReaderOpened::opened) {
    return guessed;
  }
  // The format is known once a header is read; one that cannot be read is
  // read again, guessing, to fail as it fails.
  archive* handle = reader.handle.get();
  archive_entry* entry = nullptr;
  const int got = lib.archive_read_next_header(handle, &entry);
  const int format = lib.archive_format(handle) & ARCHIVE_FORMAT_BASE_MASK;
  const int count = lib.archive_filter_count(handle);
  if ((got != ARCHIVE_OK && got != ARCHIVE_WARN) || format == 0 || (format == ARCHIVE_FORMAT_ZIP && count > 1)) {
    return openOnce(lib, reader, file, {}, {});
  }
  // The last filter is the file itself, "none".
  std::vector<int> filters = {ARCHIVE_FILTER_NONE};
  for (int k = 0; k + 1 < count; ++k) {
    filters.push_back(lib.archive_filter_code(handle, k));
  }
  const ReaderOpened opened = openOnce(lib, reader, file, {format}, filters);
  return opened == ReaderOpened::notAnArchive && format == ARCHIVE_FORMAT_ZIP ? ReaderOpened::zipWithoutDirectory
                                                                              : opened;
}

namespace {

// libarchive's code for a format, or a filter, as the formats tq tells by
// their signatures name it; nullopt for one it has no name of its own for.
std::optional<OtherFormat> formatOfCode(int code) {
  switch (code) {
    case ARCHIVE_FORMAT_TAR:
      return OtherFormat::tar;
    case ARCHIVE_FORMAT_CPIO:
      return OtherFormat::cpio;
    case ARCHIVE_FORMAT_ZIP:
      return OtherFormat::zip;
    case ARCHIVE_FORMAT_7ZIP:
      return OtherFormat::sevenZip;
    case ARCHIVE_FORMAT_ISO9660:
      return OtherFormat::iso9660;
    case ARCHIVE_FORMAT_AR:
      return OtherFormat::ar;
    case ARCHIVE_FORMAT_XAR:
      return OtherFormat::xar;
    case ARCHIVE_FORMAT_CAB:
      return OtherFormat::cab;
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5:
      return OtherFormat::rar;
    case ARCHIVE_FORMAT_WARC:
      return OtherFormat::warc;
    default:
      return std::nullopt;
  }
}

std::optional<OtherFormat> filterOfCode(int code) {
  switch (code) {
    case ARCHIVE_FILTER_GZIP:
      return OtherFormat::gzip;
    case ARCHIVE_FILTER_BZIP2:
      return OtherFormat::bzip2;
    case ARCHIVE_FILTER_COMPRESS:
      return OtherFormat::compress;
    case ARCHIVE_FILTER_XZ:
      return OtherFormat::xz;
    case ARCHIVE_FILTER_LZIP:
      return OtherFormat::lzip;
    case ARCHIVE_FILTER_LRZIP:
      return OtherFormat::lrzip;
    case ARCHIVE_FILTER_LZOP:
      return OtherFormat::lzop;
    case ARCHIVE_FILTER_GRZIP:
      return OtherFormat::grzip;
    case ARCHIVE_FILTER_LZ4:
      return OtherFormat::lz4;
    case ARCHIVE_FILTER_ZSTD:
      return OtherFormat::zstd;
    default:
      return std::nullopt;
  }
}

}  // namespace

FormatRead formatRead(const LibArchive& lib, archive* handle) {
  FormatRead read;
  if (const auto format = formatOfCode(lib.archive_format(handle) & ARCHIVE_FORMAT_BASE_MASK)) {
    read.format = formatName(*format);
  }
  // The raw bytes are the last filter, "none"; the one before, the outermost.
  const int count = lib.archive_filter_count(handle);
  const int outermost = count > 1 ? lib.archive_filter_code(handle, count - 2) : ARCHIVE_FILTER_NONE;
  if (const auto filter = filterOfCode(outermost)) {
    read.filter = formatName(*filter);
  } else if (outermost == ARCHIVE_FILTER_LZMA || outermost == ARCHIVE_FILTER_UU) {
    // No signature of theirs is one tq tells a file by.
    read.filter = outermost == ARCHIVE_FILTER_LZMA ? "lzma" : "uu";
  }
  return read;
}

bool readsAs(const LibArchive& lib, host::File& file, Format format) {
  Reader reader;
  if (openReader(lib, reader, file) != ReaderOpened::opened) {
    return false;
  }
  archive_entry* entry = nullptr;
  // An archive without entries ends at once, its format told all the same.
  const int got = lib.archive_read_next_header(reader.handle.get(), &entry);
  if (got != ARCHIVE_OK && got != ARCHIVE_WARN && got != ARCHIVE_EOF) {
    return false;
  }
  archive* handle = reader.handle.get();
  const int base = lib.archive_format(handle) & ARCHIVE_FORMAT_BASE_MASK;
  // The filters read outermost last; the raw bytes count as one, "none".
  const int filters = lib.archive_filter_count(handle);
  const auto plain = [&](int wanted) { return base == wanted && filters == 1; };
  const auto tarIn = [&](int filter) {
    return base == ARCHIVE_FORMAT_TAR && filters == 2 && lib.archive_filter_code(handle, 0) == filter;
  };
  switch (format) {
    case Format::tq:
      return false;
    case Format::tar:
      return plain(ARCHIVE_FORMAT_TAR);
    case Format::tarGzip:
      return tarIn(ARCHIVE_FILTER_GZIP);
    case Format::tarBzip2:
      return tarIn(ARCHIVE_FILTER_BZIP2);
    case Format::tarXz:
      return tarIn(ARCHIVE_FILTER_XZ);
    case Format::tarZstd:
      return tarIn(ARCHIVE_FILTER_ZSTD);
    case Format::zip:
      return plain(ARCHIVE_FORMAT_ZIP);
    case Format::sevenZip:
      return plain(ARCHIVE_FORMAT_7ZIP);
    case Format::cpio:
      return plain(ARCHIVE_FORMAT_CPIO);
  }
  return false;
}

WriterMade makeWriter(const LibArchive& lib, ArchivePtr& writer, Format format) {
  writer = ArchivePtr(lib.archive_write_new(), ArchiveFree{&lib});
  archive* handle = writer.get();
  if (setFormat(lib, handle, format) != ARCHIVE_OK) {
    return WriterMade::refused;
  }
  if (addFilter(lib, handle, format) != ARCHIVE_OK) {
    return WriterMade::needsAProgram;
  }
  // Names go out in UTF-8 whatever the locale; a format without the option
  // ignores it.
  (void)lib.archive_write_set_options(handle, "hdrcharset=UTF-8");
  (void)lib.archive_write_set_bytes_in_last_block(handle, 1);
  return WriterMade::made;
}

bool openWriter(const LibArchive& lib, archive* writer, Sink& sink) {
  return lib.archive_write_open2(writer, &sink, nullptr, writeSome, nullptr, nullptr) == ARCHIVE_OK;
}

std::optional<std::uint64_t> mostBetweenEntries(const LibArchive& lib, archive* handle, archive_entry* entry) {
  // cpio's reader skips to the next header it recognises, and says so
  // only where that is not the trailer. Its header, then the name and its
  // NUL (a symbolic link's target too), each padded to 4 bytes at most.
  std::uint64_t header = 0;
  switch (lib.archive_format(handle)) {
    case ARCHIVE_FORMAT_CPIO_BIN_LE:
    case ARCHIVE_FORMAT_CPIO_BIN_BE:
      header = 26;
      break;
    case ARCHIVE_FORMAT_CPIO_POSIX:
      header = 76;
      break;
    case ARCHIVE_FORMAT_CPIO_SVR4_NOCRC:
    case ARCHIVE_FORMAT_CPIO_SVR4_CRC:
      header = 110;
      break;
    case ARCHIVE_FORMAT_CPIO_AFIO_LARGE:
      header = 116;
      break;
    default:
      return std::nullopt;
  }
  constexpr std::uint64_t kPadding = 3;
  const char* link = entry != nullptr ? lib.archive_entry_symlink(entry) : nullptr;
  const char* name = entry != nullptr ? lib.archive_entry_pathname(entry) : "TRAILER!!!";
  const std::uint64_t named = (name != nullptr ? std::string_view(name).size() : 0) + 1;
  const std::uint64_t linked = link != nullptr ? std::string_view(link).size() + kPadding : 0;
  return kPadding + header + named + kPadding + linked;
}

bool endMarked(const LibArchive& lib, archive* handle, la_int64_t before) {
  constexpr la_int64_t kBlock = 512;
  if ((lib.archive_format(handle) & ARCHIVE_FORMAT_BASE_MASK) != ARCHIVE_FORMAT_TAR || before < 0) {
    return true;
  }
  const la_int64_t padded = (before + kBlock - 1) / kBlock * kBlock;
  return lib.archive_filter_bytes(handle, 0) >= padded + kBlock;
}

std::string reasonOf(const LibArchive& lib, archive* handle) {
  // Its words often quote a name from the source: escaped as names are.
  const char* said = lib.archive_error_string(handle);
  return said != nullptr ? shownPath(said) : "libarchive gave no reason";
}

}  // namespace tq::cli
