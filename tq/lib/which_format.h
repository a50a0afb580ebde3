// Which file is which: another archive format by a signature at a fixed
// place, never by a search of the file's end or past a prefix, so that a TQ
// file whose last member is a zip stays a TQ file; anything else is read as
// a TQ file. Every tq command and every reader of a TQ file asks this first.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "format/archive_layout.h"

namespace tq::cli {

enum class OtherFormat {
  zip,
  sevenZip,
  cpio,
  tar,
  ar,
  rar,
  xar,
  cab,
  warc,
  iso9660,
  gzip,
  bzip2,
  xz,
  zstd,
  lzip,
  lz4,
  compress,
  lzop,
  lrzip,
  grzip,
};

// The format the file's signature names, nullopt for none: a TQ file, or
// nothing tq reads.
std::optional<OtherFormat> otherFormatOf(const format::ReadAt& readAt);

// Its name as a message gives it ("zip", "7z", "ISO 9660").
std::string_view formatName(OtherFormat format);
// With its article: "a zip archive", "an xz archive".

}  // namespace tq::cli
