#include "tq/formats.h"

#include <string>

namespace tq::cli {
namespace {

struct Extension {
  std::string_view ending;
  Format format;
};

constexpr Extension kExtensions[] = {
    {".tq", Format::tq},       {".tar", Format::tar},          {".tar.gz", Format::tarGzip},
    {".tgz", Format::tarGzip}, {".tar.bz2", Format::tarBzip2}, {".tar.xz", Format::tarXz},
    {".txz", Format::tarXz},   {".tar.zst", Format::tarZstd},  {".zip", Format::zip},
    {".7z", Format::sevenZip}, {".cpio", Format::cpio},
};

}  // namespace

std::optional<Format> formatByExtension(std::string_view target) {
  std::string lower(target);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  for (const Extension& extension : kExtensions) {
    if (lower.size() > extension.ending.size() && lower.ends_with(extension.ending)) {
      return extension.format;
    }
  }
  return std::nullopt;
}

}  // namespace tq::cli
