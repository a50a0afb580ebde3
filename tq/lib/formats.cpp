/*
 * Looks names up in one table of extensions, always in lower case, either as the ending of a
 * target or as a whole format name. No ending in the table is the tail of another, so at most one
 * entry matches and the table's order shows only in the list of known extensions.
 */
#include "tq/lib/formats.h"

#include "text/ascii.h"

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
  const std::string lower = text::asciiLowered(target);
  for (const Extension& extension : kExtensions) {
    // The target must be longer than the ending: a file called just ".zip" names no format.
    if (lower.size() > extension.ending.size() && lower.ends_with(extension.ending)) {
      return extension.format;
    }
  }
  return std::nullopt;
}

std::string withoutExtension(std::string_view target) {
  const std::string lower = text::asciiLowered(target);
  for (const Extension& extension : kExtensions) {
    if (lower.size() > extension.ending.size() && lower.ends_with(extension.ending)) {
      // Cut from the target as given, so its case survives: "Report.TAR.GZ" becomes "Report".
      return std::string(target.substr(0, target.size() - extension.ending.size()));
    }
  }
  return {};
}

std::optional<Format> formatByName(std::string_view name) {
  // "zip" and ".zip" both become ".zip"; an empty name becomes "." and matches nothing.
  const std::string lower = text::asciiLowered(std::string(name.starts_with(".") ? "" : ".") + std::string(name));
  for (const Extension& extension : kExtensions) {
    if (lower == extension.ending) {
      return extension.format;
    }
  }
  return std::nullopt;
}

std::vector<std::string_view> knownExtensions() {
  std::vector<std::string_view> endings;
  for (const Extension& extension : kExtensions) {
    // The views point at string literals and stay valid for the whole run.
    endings.push_back(extension.ending);
  }
  return endings;
}

}  // namespace tq::cli
