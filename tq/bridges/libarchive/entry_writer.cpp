#include "tq/bridges/libarchive/entry_writer.h"

#include <cerrno>
#include <memory>

namespace tq::cli {
namespace {

struct EntryFree {
  const LibArchive* lib = nullptr;
  void operator()(archive_entry* entry) const { lib->archive_entry_free(entry); }
};

}  // namespace

bool EntryWriter::open() { return openWriter(lib_, writer_.get(), sink_); }

EntryWriter::Start EntryWriter::startEntry(const std::string& path, std::uint64_t size, std::int64_t modified) {
  const std::unique_ptr<archive_entry, EntryFree> entry(lib_.archive_entry_new(), EntryFree{&lib_});
  lib_.archive_entry_set_pathname_utf8(entry.get(), path.c_str());
  lib_.archive_entry_set_filetype(entry.get(), AE_IFREG);
  lib_.archive_entry_set_perm(entry.get(), 0644);
  lib_.archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
  lib_.archive_entry_set_mtime(entry.get(), modified, 0);
  errno = 0;  // the 7z writer's spool leaves its reason here
  const int headed = lib_.archive_write_header(writer_.get(), entry.get());
  if (headed < ARCHIVE_WARN) {
    return {Started::failed, errno};
  }
  return {headed == ARCHIVE_WARN ? Started::warned : Started::started, 0};
}

bool EntryWriter::writeData(std::span<const std::uint8_t> bytes, int& errorAfter) {
  errno = 0;
  if (lib_.archive_write_data(writer_.get(), bytes.data(), bytes.size()) != static_cast<la_ssize_t>(bytes.size())) {
    errorAfter = errno;
    return false;
  }
  return true;
}

bool EntryWriter::close(int& errorAfter) {
  errno = 0;
  if (lib_.archive_write_close(writer_.get()) != ARCHIVE_OK) {
    errorAfter = errno;
    return false;
  }
  return true;
}

void EntryWriter::abandon(bool interrupted) {
  if (interrupted) {
    (void)lib_.archive_write_fail(writer_.get());
  } else {
    (void)lib_.archive_write_close(writer_.get());
  }
}

}  // namespace tq::cli
