/*
 * Builds the noun phrases and the extension list that messages embed. One overload takes the name
 * the library gives the format and derives the article from its first letter; the other spells out
 * each phrase, because there the compression is named too.
 */
#include "tq/words/formats.h"

#include "tq/words/shown.h"

namespace tq::cli {

std::string anArchiveOf(OtherFormat format) {
  // The name must not be empty, since its first letter is read unconditionally.
  const std::string_view name = formatName(format);
  // Said as letters or with a vowel first: an ar, an ISO, an xz, an lz4.
  const bool an = name.front() == 'a' || name.front() == 'I' || name.front() == 'x' || name.front() == 'l';
  return std::string(an ? "an " : "a ") + std::string(name) + " archive";
}

std::string anArchiveOf(Format format) {
  switch (format) {
    case Format::tq:
      return "a TQ file";
    case Format::tar:
      return "a tar archive";
    case Format::tarGzip:
      return "a gzip-compressed tar archive";
    case Format::tarBzip2:
      return "a bzip2-compressed tar archive";
    case Format::tarXz:
      return "an xz-compressed tar archive";
    case Format::tarZstd:
      return "a zstd-compressed tar archive";
    case Format::zip:
      return "a zip archive";
    case Format::sevenZip:
      return "a 7z archive";
    case Format::cpio:
      return "a cpio archive";
  }
  // Answers for a value that none of the cases names.
  return "an archive";
}

std::string extensionList() {
  const std::vector<std::string_view> endings = knownExtensions();
  return eitherOf(std::vector<std::string>(endings.begin(), endings.end()));
}

}  // namespace tq::cli
