/*
 * Works on the text alone: joining adds a separator even after one already there, and splitting
 * drops the empty part this leaves.
 */
#include "format/stored_path.h"

namespace tq::format {

std::string joinedStoredPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) {
    return std::string(name);
  }
  std::string joined;
  joined.reserve(folder.size() + 1 + name.size());
  joined.append(folder);
  joined.push_back(kStoredSeparator);
  joined.append(name);
  return joined;
}

std::vector<std::string> storedPathParts(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at = path.find_first_of(kSeparators); at != std::string_view::npos;
       at = path.find_first_of(kSeparators, start)) {
    // In "A\/B" the `/` at 2 equals start, so nothing is added.
    if (at > start) {
      parts.emplace_back(path.substr(start, at - start));
    }
    start = at + 1;
  }
  // The last part has no separator behind it; after a trailing one, start equals the size.
  if (start < path.size()) {
    parts.emplace_back(path.substr(start));
  }
  return parts;
}

}  // namespace tq::format
