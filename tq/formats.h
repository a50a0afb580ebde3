// The archive formats tq writes, told by the target's extension: TQ itself,
// which create and convert write, and the others, which only convert writes.
#pragma once

#include <optional>
#include <string_view>

namespace tq::cli {

enum class Format { tq, tar, tarGzip, tarBzip2, tarXz, tarZstd, zip, sevenZip, cpio };

// The format a target's extension names, ASCII case ignored; nullopt when it
// names none.
std::optional<Format> formatByExtension(std::string_view target);

// The extensions, for a message: ".tq, .tar, ... or .cpio".
inline constexpr std::string_view kExtensionList =
    ".tq, .tar, .tar.gz, .tgz, .tar.bz2, .tar.xz, .txz, .tar.zst, .zip, .7z or .cpio";

}  // namespace tq::cli
