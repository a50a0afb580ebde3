/*
 * Writes checksum lines for the files extract would leave behind. Paths are worked out for the
 * whole archive, a first pass over the picked members marks which of them still own their path at
 * the end, and a second pass writes those in picked order.
 */
#include "tq/lib/manifest.h"

#include <algorithm>
#include <unordered_map>

#include "format/member_name.h"
#include "format/stored_path.h"
#include "tq/lib/name_rules.h"

namespace tq::cli {

std::string manifestLine(std::string_view hash, std::string_view path) {
  std::string escaped;
  bool escapes = false;
  for (const char c : path) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        escapes = true;
        break;
      case '\n':
        escaped += "\\n";
        escapes = true;
        break;
      case '\r':
        escaped += "\\r";
        escapes = true;
        break;
      default:
        escaped += c;
    }
  }
  // One escaped character marks the whole line with a leading backslash: hash H and path a\b give
  // \H  a\\b.
  std::string line(escapes ? "\\" : "");
  line += hash;
  line += "  ";
  line += escaped;
  line += '\n';
  return line;
}

std::vector<std::string> manifestPaths(const std::vector<Member>& members, const HostNames& host) {
  std::vector<std::string_view> names;
  names.reserve(members.size());
  for (const Member& member : members) {
    names.push_back(member.name);
  }
  std::vector<std::string> paths = withoutLeadingDots(names, host.ignoreCase).names;
  for (std::string& path : paths) {
    std::replace(path.begin(), path.end(), format::kStoredSeparator, '/');
  }
  return paths;
}

std::string manifestLines(const std::vector<Member>& all, const std::vector<const Member*>& picked,
                          const std::vector<std::string>& hashes, const HostNames& host) {
  // Taken from all members, not just the picked ones, so that paths is indexed by member number.
  const std::vector<std::string> paths = manifestPaths(all, host);
  // Of the picked members extract writes, the last of each path: a member
  // whose name it refuses writes no file, and a later one of the same name
  // replaces the file an earlier one wrote.
  std::unordered_map<std::string, std::size_t> lastOfPath;
  std::vector<bool> written(picked.size(), false);
  // hashes runs parallel to picked; a picked member beyond its end gets no line.
  for (std::size_t k = 0; k < picked.size() && k < hashes.size(); ++k) {
    // Each picked pointer must point into all, or this subtraction has no meaning.
    const std::size_t member = static_cast<std::size_t>(picked[k] - all.data());
    if (extractRefusal(paths[member], picked[k]->whole, host) != format::NameRefusal::none) {
      continue;
    }
    // Where the host ignores case, picked A, B, a first marks A, then unmarks it when a arrives,
    // leaving the lines for B and a.
    const auto [at, first] = lastOfPath.try_emplace(format::foldedName(paths[member], host.ignoreCase), k);
    if (!first) {
      written[at->second] = false;
      at->second = k;
    }
    written[k] = true;
  }
  std::string text;
  for (std::size_t k = 0; k < picked.size() && k < hashes.size(); ++k) {
    if (written[k]) {
      text += manifestLine(hashes[k], paths[static_cast<std::size_t>(picked[k] - all.data())]);
    }
  }
  return text;
}

}  // namespace tq::cli
