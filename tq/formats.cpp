/*
 * Looks up archive formats in one table, either by the end of a target or by a bare name, and
 * builds the list of endings from the same table. Both lookups lower the case first.
 */
#include "tq/formats.h"

namespace tq::cli {
namespace {

struct Extension {
  std::string_view ending;
  Format format;
};

// The order here is the order of the list; no ending is the tail of another, so lookups don't
// depend on it.
constexpr Extension kExtensions[] = {
    {".tq", Format::tq},       {".tar", Format::tar},          {".tar.gz", Format::tarGzip},
    {".tgz", Format::tarGzip}, {".tar.bz2", Format::tarBzip2}, {".tar.xz", Format::tarXz},
    {".txz", Format::tarXz},   {".tar.zst", Format::tarZstd},  {".zip", Format::zip},
    {".7z", Format::sevenZip}, {".cpio", Format::cpio},
};

std::string lowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return lower;
}

}  // namespace

std::optional<Format> formatByExtension(std::string_view target) {
  const std::string lower = lowered(target);
  for (const Extension& extension : kExtensions) {
    // Strictly longer, so a target that is just ".tar" names no format.
    if (lower.size() > extension.ending.size() && lower.ends_with(extension.ending)) {
      return extension.format;
    }
  }
  return std::nullopt;
}

std::optional<Format> formatByName(std::string_view name) {
  // "TGZ" becomes ".tgz"; an empty name becomes ".", which matches nothing.
  const std::string lower = lowered(std::string(name.starts_with(".") ? "" : ".") + std::string(name));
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
    // The views point at string literals, so they outlive the vector.
    endings.push_back(extension.ending);
  }
  return endings;
}

std::string extensionList() {
  std::string text;
  const std::vector<std::string_view> endings = knownExtensions();
  for (std::size_t k = 0; k < endings.size(); ++k) {
    // With eleven endings, k = 10 gets " or ".
    text += (k == 0 ? "" : k + 1 == endings.size() ? " or " : ", ") + std::string(endings[k]);
  }
  return text;
}

}  // namespace tq::cli
