#include "tq/lib/manifest.h"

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
    for (char& c : path) {
      c = c == '\\' ? '/' : c;
    }
  }
  return paths;
}

std::string manifestLines(const std::vector<Member>& all, const std::vector<const Member*>& picked,
                          const std::vector<std::string>& hashes, const HostNames& host) {
  const std::vector<std::string> paths = manifestPaths(all, host);
  std::string text;
  for (std::size_t k = 0; k < picked.size() && k < hashes.size(); ++k) {
    text += manifestLine(hashes[k], paths[static_cast<std::size_t>(picked[k] - all.data())]);
  }
  return text;
}

}  // namespace tq::cli
