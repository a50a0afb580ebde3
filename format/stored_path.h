// A stored name is a path: its parts are joined by `\`, as DOS writes
// them, and read apart at `/` and `\` alike, whoever wrote the archive.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tq::format {

inline constexpr char kStoredSeparator = '\\';
inline constexpr std::string_view kSeparators = "/\\";

// `/` or `\`: either separates the parts of a stored name.
constexpr bool isSeparator(char c) { return c == '/' || c == '\\'; }

// A name below a folder's stored name, or the name alone below none.
std::string joinedStoredPath(std::string_view folder, std::string_view name);

// The parts between separators of either kind, empty ones dropped:
// "A\\/B/C" gives "A", "B" and "C".
std::vector<std::string> storedPathParts(std::string_view path);

}  // namespace tq::format
