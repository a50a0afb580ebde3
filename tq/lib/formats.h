// The archive formats tq writes, told by the target's extension: TQ itself,
// which create and convert write, and the others, which only convert writes.
// The one list of the extensions convert knows: its messages, its help and
// the shell completions (checked against it by the tests) take it from here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tq::cli {

enum class Format { tq, tar, tarGzip, tarBzip2, tarXz, tarZstd, zip, sevenZip, cpio };

// The format a target's extension names, ASCII case ignored; nullopt when it
// names none.
std::optional<Format> formatByExtension(std::string_view target);

// The format --format names: an extension alone, with its dot or without
// ("tar.gz", ".zip"), ASCII case ignored.
std::optional<Format> formatByName(std::string_view name);

// The target without the extension that names its format, "" where none
// does: "A" for "A.tar.gz".
std::string withoutExtension(std::string_view target);

// Every extension, dot first, in the order of the list: ".tq", ".tar", ...
std::vector<std::string_view> knownExtensions();

}  // namespace tq::cli
