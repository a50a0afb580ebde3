/*
 * Lets the library read an open host file as an archive by handing it the file's size and
 * callbacks over positioned reads.
 */
#include "tq/place/archive_file.h"

namespace tq::cli {

ReadOutcome readTqArchive(host::File& file, AskedLayout asked, format::CodePage page) {
  const auto size = file.size();
  if (!size.ok()) {
    return {std::nullopt, size.error, std::nullopt};
  }
  int error = 0;
  ReadOutcome outcome = readTqArchive(
      [&](std::uint64_t at, format::Bytes into) {
        const auto got = file.readAt(at, into);
        // A later good read keeps the error already recorded, so one failed read here discards the
        // outcome below.
        error = got.ok() ? error : got.error;
        return got.value;
      },
      size.value, asked, [&](std::uint64_t at, format::Bytes into) { return file.readAt(at, into).value; }, page);
  if (error != 0) {
    return {std::nullopt, error, std::nullopt};
  }
  return outcome;
}

}  // namespace tq::cli
