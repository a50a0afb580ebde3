/*
 * Decides whether a member's name may be unpacked or stored, and finds names that collide. Both
 * refusals share pathRefusal, and storing adds the stricter limits of the archive format. The
 * collision checks look at the whole list at once: earlierTwins finds equal names and folderClash
 * finds a file that another name needs as a folder. A refusal is a sentence fragment for a
 * message, and an empty string means the name passes.
 */
#include "tq/name_rules.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "format/layout.h"
#include "format/member_name.h"
#include "host/console.h"

namespace tq::cli {
namespace {

std::string pathRefusal(std::string_view stored, bool refuseDeviceNames) {
  const format::NameProblem problem = format::checkMemberName(stored, refuseDeviceNames);
  if (problem != format::NameProblem::none) {
    return std::string(format::problemReason(problem));
  }
  if (format::holdsControlByte(stored)) {
    return "it holds a control character";
  }
  if (stored.back() == '/' || stored.back() == '\\') {
    return "it names a folder, not a file";
  }
  return {};
}

// Folds to upper case and touches ASCII letters only, so code page 437 letters such as accented
// ones stay distinct.
char folded(char c) {
  if (c >= 'a' && c <= 'z') {
    return static_cast<char>(c - 'a' + 'A');
  }
  return c == '\\' ? '/' : c;
}

// The folder parts of a name and the name itself, each as the path so far.
std::vector<std::string> pathsSoFar(std::string_view name, bool ignoreCase) {
  std::vector<std::string> paths;
  std::string path;
  std::string part;
  const auto endPart = [&] {
    // Empty and "." parts add no path, so a//.\b gives a and a/b.
    if (!part.empty() && part != ".") {
      path += path.empty() ? part : "/" + part;
      paths.push_back(path);
    }
    part.clear();
  };
  for (const char c : name) {
    if (c == '/' || c == '\\') {
      endPart();
    } else {
      part.push_back(ignoreCase ? folded(c) : c);
    }
  }
  endPart();
  return paths;
}

}  // namespace

std::optional<FolderClash> folderClash(const std::vector<std::string_view>& names, bool ignoreCase) {
  std::vector<std::vector<std::string>> paths;
  std::unordered_map<std::string, std::size_t> files;
  for (std::size_t k = 0; k < names.size(); ++k) {
    paths.push_back(pathsSoFar(names[k], ignoreCase));
    if (!paths.back().empty()) {
      // emplace keeps the first index when two names have the same path.
      files.emplace(paths.back().back(), k);
    }
  }
  for (std::size_t k = 0; k < names.size(); ++k) {
    // Looks at folder parts only, leaving out the full path so that a name never clashes with
    // itself. For SUB and SUB\X, the second name's part SUB finds file 0, giving {0, 1}. Writing i
    // + 1 keeps an empty list from wrapping.
    for (std::size_t i = 0; i + 1 < paths[k].size(); ++i) {
      const auto found = files.find(paths[k][i]);
      if (found != files.end()) {
        return FolderClash{found->second, k};
      }
    }
  }
  return std::nullopt;
}

std::string extractRefusal(std::string_view stored) { return pathRefusal(stored, host::kDeviceNamesReserved); }

std::string storeRefusal(std::string_view stored) {
  // Device names are refused on every host, since the archive may be unpacked on one that reserves
  // them.
  std::string reason = pathRefusal(stored, true);
  if (!reason.empty()) {
    return reason;
  }
  if (format::breaksAListWord(stored)) {
    return "it holds a blank, which tqsplit refuses";
  }
  if (stored.size() > format::kMaxNameLength) {
    return "it is longer than 12 bytes";
  }
  return {};
}

bool sameNameFolded(std::string_view one, std::string_view other) {
  if (one.size() != other.size()) {
    return false;
  }
  for (std::size_t i = 0; i < one.size(); ++i) {
    if (folded(one[i]) != folded(other[i])) {
      return false;
    }
  }
  return true;
}

std::vector<std::optional<std::size_t>> earlierTwins(const std::vector<std::string_view>& names) {
  std::vector<std::pair<std::string, std::size_t>> keyed;
  keyed.reserve(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    std::string key(names[k]);
    for (char& c : key) {
      c = folded(c);
    }
    keyed.emplace_back(std::move(key), k);
  }
  // Pairs sort by key, then by index: a, B, A become (A,0), (A,2), (B,1), so twins[2] is 0.
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::optional<std::size_t>> twins(names.size());
  // Within a run of one key the first entry holds the earliest index.
  std::size_t run = 0;
  for (std::size_t at = 1; at < keyed.size(); ++at) {
    if (keyed[at].first != keyed[run].first) {
      run = at;
    } else {
      twins[keyed[at].second] = keyed[run].second;
    }
  }
  return twins;
}

}  // namespace tq::cli
