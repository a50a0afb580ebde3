// convert's reading of another format held to a plain libarchive read of
// the same bytes: what libarchive finds whole, convert keeps with the same
// bytes, or it refuses the source; and tq list reads it as convert does.
#include <string>
#include <vector>

#include "format/blueprint.h"
#include "fuzz/drivers.h"
#include "host/folder.h"
#include "host/paths.h"
#include "tq/bridges/libarchive/libarchive_io.h"
#include "tq/bridges/libarchive/spool.h"
#include "tq/cli/convert/spool_words.h"

namespace tq::fuzz {
namespace {

// Past this, the plain read stops holding bytes and the input is not
// judged: a small compressed input may unpack to far more.
constexpr std::uint64_t kMostHeld = 16 * 1024 * 1024;

// The bytes are the file's full content, with any gaps between or after its stored blocks filled
// with zeros.
struct Found {
  std::string name;
  std::string bytes;
};

// When tooBig is set, files is incomplete and must not be compared with anything.
struct PlainRead {
  std::vector<Found> files;  // the regular entries read whole, in order
  std::string failure;       // libarchive's reason where it failed or retried
  bool tooBig = false;
};

// Falls back to the raw name where libarchive has no UTF-8 form of it, and to an empty name where
// it has neither.
std::string nameOf(const cli::LibArchive& lib, archive_entry* entry) {
  const char* utf8 = lib.archive_entry_pathname_utf8(entry);
  const char* bytes = lib.archive_entry_pathname(entry);
  return utf8 != nullptr ? utf8 : bytes != nullptr ? bytes : "";
}

// Puts the return code before the text, as in "-30 (no reason)" for a fatal error without a
// message.
std::string reasonOf(const cli::LibArchive& lib, archive* handle, int got) {
  const char* said = lib.archive_error_string(handle);
  return std::to_string(got) + " " + (said != nullptr ? said : "(no reason)");
}

// libarchive on its own, from memory, guessing among the formats tq reads,
// reading on after a header it retries as bsdtar does.
PlainRead plainRead(const cli::LibArchive& lib, Input source) {
  PlainRead read;
  const cli::ArchivePtr reader(lib.archive_read_new(), cli::ArchiveFree{&lib});
  archive* handle = reader.get();
  cli::takeEveryFormat(lib, handle);
  if (lib.archive_read_open_memory(handle, source.data(), source.size()) != ARCHIVE_OK) {
    read.failure = reasonOf(lib, handle, ARCHIVE_FATAL);
    return read;
  }
  std::uint64_t held = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int got = lib.archive_read_next_header(handle, &entry);
    if (got == ARCHIVE_EOF) {
      return read;
    }
    // A warning still comes with a usable entry. Other codes are noted, a later one replacing an
    // earlier, and only a fatal one ends the read, since the handle cannot go on after it.
    if (got != ARCHIVE_OK && got != ARCHIVE_WARN) {
      read.failure = reasonOf(lib, handle, got);
      if (got == ARCHIVE_FATAL) {
        return read;
      }
      continue;
    }
    // Only files with bytes of their own are compared; the next header call skips whatever data
    // was not read.
    if (lib.archive_entry_filetype(entry) != AE_IFREG || lib.archive_entry_hardlink(entry) != nullptr) {
      continue;
    }
    Found found{nameOf(lib, entry), ""};
    bool whole = true;
    for (;;) {
      const void* block = nullptr;
      std::size_t length = 0;
      la_int64_t offset = 0;
      const int data = lib.archive_read_data_block(handle, &block, &length, &offset);
      if (data == ARCHIVE_EOF) {
        break;
      }
      if (data != ARCHIVE_OK && data != ARCHIVE_WARN) {
        read.failure = reasonOf(lib, handle, data);
        whole = false;
        break;
      }
      // end catches a sparse file whose few bytes lie at a huge offset, held the sum over all
      // entries. A negative offset makes end meaningless, but the test below rejects it before end
      // is used.
      const auto end = static_cast<std::uint64_t>(offset) + length;
      held += length;
      if (offset < 0 || end > kMostHeld || held > kMostHeld) {
        read.tooBig = true;
        return read;
      }
      // A block may start past the bytes so far: 4 bytes at offset 8 in an empty string make it 12
      // long, the first 8 zeros.
      if (found.bytes.size() < end) {
        found.bytes.resize(end, '\0');
      }
      found.bytes.replace(static_cast<std::size_t>(offset), length, static_cast<const char*>(block), length);
    }
    // A sparse file may end in a hole that no block reports: with 100 bytes declared and the last
    // block ending at 60, 40 zeros are added.
    if (lib.archive_entry_size_is_set(entry) != 0) {
      const la_int64_t declared = lib.archive_entry_size(entry);
      if (declared < 0 || static_cast<std::uint64_t>(declared) > kMostHeld) {
        read.tooBig = true;
        return read;
      }
      if (found.bytes.size() < static_cast<std::uint64_t>(declared)) {
        found.bytes.resize(static_cast<std::size_t>(declared), '\0');
      }
    }
    // The failure is already noted, so a file cut short is left out rather than compared.
    if (!whole) {
      continue;
    }
    read.files.push_back(std::move(found));
  }
}

// Reads a kept file back from the spool. A failed read gives an empty string and a short one only
// the bytes read, so neither passes for the full content of a longer file.
std::string held(host::File& file, std::uint64_t start, std::uint64_t size) {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  const auto read = file.readAt(start, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()});
  bytes.resize(read.ok() ? read.value : 0);
  return bytes;
}

}  // namespace

// Reads the source three ways: by libarchive alone, as convert spools it and as tq list reads it.
// A disagreement goes into problem; a refusal that gives its reason is sound and sets status 1.
Run otherFormats(Input source) {
  Run run;
  cli::LibArchive lib;
  if (const std::string unloaded = cli::loadLibArchive(lib); !unloaded.empty()) {
    run.problem = "libarchive cannot be loaded: " + unloaded;
    return run;
  }
  const PlainRead plain = plainRead(lib, source);
  // Without the full bytes there is nothing to compare, so the run ends with no problem before
  // convert reads the source.
  if (plain.tooBig) {
    return run;
  }
  // The source and the spool in unnamed files of TMPDIR.
  auto folder = host::Folder::open(host::temporaryFolder());
  if (!folder.ok()) {
    run.problem = "no folder for the source";
    return run;
  }
  auto file = folder.value.createScratch();
  if (!file.ok() || !file.value.writeAll(source).ok()) {
    run.problem = "cannot hold the source";
    return run;
  }
  const std::uint32_t limit = format::maxMembers(format::NewLayout::plain);
  const format::NewLayout plainLayout[] = {format::NewLayout::plain};
  cli::Spool spool = cli::spoolMembers(lib, file.value, folder.value, plainLayout, format::CodePage::cp437);
  const cli::Spool listed = cli::readEntries(lib, file.value, format::CodePage::cp437);
  // Two differences are allowed. noRoom comes from the space for the spool, and tooMany from the
  // member limit of the layout; readEntries is given neither a folder nor a layout, so it may
  // succeed where spooling stops.
  if (spool.failure != cli::SpoolFailure::noRoom && listed.failure != spool.failure &&
      !(spool.failure == cli::SpoolFailure::tooMany && listed.failure == cli::SpoolFailure::none)) {
    run.problem = "tq list and convert read it differently: " + cli::spoolFailureSentence(listed, "X", ".", false, 0) +
                  " / " + cli::spoolFailureSentence(spool, "X", ".", false, limit);
    return run;
  }
  // A refusal is accepted even where libarchive reads the source whole, as long as there is a
  // sentence to show for it.
  if (spool.failure != cli::SpoolFailure::none) {
    run.status = 1;
    run.err = cli::spoolFailureSentence(spool, "X", ".", false, limit);
    if (run.err.empty()) {
      run.problem = "convert refuses it without a reason";
    }
    return run;
  }
  for (const cli::SpoolEntry& entry : spool.entries) {
    run.out += entry.name + "\n";
  }
  // Convert has taken the source by now, so a failure of the plain read means that damage went
  // unreported.
  if (!plain.failure.empty()) {
    run.problem = "libarchive alone fails to read it (" + plain.failure + "), and convert reads it as sound";
    return run;
  }
  // Each file found, in the source's order, among convert's entries.
  std::size_t next = 0;
  // next only moves forward, so order counts and two files of the same name need two entries.
  // Entries that match nothing are passed over: with D (a folder), A, B kept and A, B found, A
  // matches at 1 and B at 2.
  for (const Found& found : plain.files) {
    while (next < spool.entries.size() &&
           (spool.entries[next].kind != cli::EntryKind::file || spool.entries[next].name != found.name)) {
      ++next;
    }
    if (next == spool.entries.size()) {
      run.problem = "convert does not keep " + found.name + ", which libarchive reads";
      return run;
    }
    const cli::SpoolEntry& kept = spool.entries[next++];
    if (held(spool.file, kept.start, kept.size) != found.bytes) {
      run.problem = "convert keeps other bytes of " + found.name + " than libarchive reads";
      return run;
    }
  }
  return run;
}

}  // namespace tq::fuzz
