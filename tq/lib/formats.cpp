#include "tq/lib/formats.h"

#include "tq/place/context.h"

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
  const std::string lower = asciiLowered(target);
  for (const Extension& extension : kExtensions) {
    if (lower.size() > extension.ending.size() && lower.ends_with(extension.ending)) {
      return extension.format;
    }
  }
  return std::nullopt;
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
  return "an archive";
}

std::string withoutExtension(std::string_view target) {
  const std::string lower = asciiLowered(target);
  for (const Extension& extension : kExtensions) {
    if (lower.size() > extension.ending.size() && lower.ends_with(extension.ending)) {
      return std::string(target.substr(0, target.size() - extension.ending.size()));
    }
  }
  return {};
}

std::optional<Format> formatByName(std::string_view name) {
  const std::string lower = asciiLowered(std::string(name.starts_with(".") ? "" : ".") + std::string(name));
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
    endings.push_back(extension.ending);
  }
  return endings;
}

std::string extensionList() {
  const std::vector<std::string_view> endings = knownExtensions();
  return eitherOf(std::vector<std::string>(endings.begin(), endings.end()));
}

}  // namespace tq::cli
