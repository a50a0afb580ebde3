#include "tq/lib/name_rules.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "format/code_page.h"
#include "format/layout.h"
#include "format/stored_path.h"

namespace tq::cli {
namespace {

using format::NameJudge;
using format::NameRefusal;

// A name folded, without its empty and "." parts, the rest joined by '/':
// each '/' in it then ends one of the folders the name needs.
std::string joinedPath(std::string_view name, bool ignoreCase) {
  const std::string folded = format::foldedName(name, ignoreCase);
  std::string path;
  std::size_t start = 0;
  while (start <= folded.size()) {
    const std::size_t end = std::min(folded.find('/', start), folded.size());
    const std::string_view part = std::string_view(folded).substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (!path.empty()) {
        path += '/';
      }
      path += part;
    }
    start = end + 1;
  }
  return path;
}

// Calls found(file, below) for each member below the path of a file, in the
// order of the members below, until it returns false.
template <class Found>
void eachFolderClash(const std::vector<std::string_view>& names, bool ignoreCase, Found found) {
  // No member in a folder: none can need one.
  if (std::none_of(names.begin(), names.end(), format::holdsSeparator)) {
    return;
  }
  std::vector<std::string> paths;
  paths.reserve(names.size());
  std::unordered_map<std::string_view, std::size_t> files;
  for (std::size_t k = 0; k < names.size(); ++k) {
    paths.push_back(joinedPath(names[k], ignoreCase));
  }
  for (std::size_t k = 0; k < paths.size(); ++k) {
    if (!paths[k].empty()) {
      files.emplace(paths[k], k);
    }
  }
  for (std::size_t k = 0; k < paths.size(); ++k) {
    const std::string_view path = paths[k];
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
      const auto file = files.find(path.substr(0, slash));
      if (file != files.end() && !found(file->second, k)) {
        return;
      }
    }
  }
}

}  // namespace

std::string extractPath(std::string_view name, const HostNames& host) {
  std::string path(name);
  if (!host.backslashKept) {
    std::replace(path.begin(), path.end(), format::kStoredSeparator, '/');
  }
  return path;
}

format::NameRefusals memberRefusals(std::string_view name, bool whole, const HostNames& host) {
  format::NameRefusals refusals;
  if (!whole) {
    refusals.add(NameRefusal::undecodable);
  }
  for (const NameRefusal refusal : format::nameRefusals(name, host.deviceNamesReserved)) {
    refusals.add(refusal);
  }
  return refusals;
}

NameRefusal extractRefusal(std::string_view name, bool whole, const HostNames& host) {
  const format::NameRefusals refusals = memberRefusals(name, whole, host);
  return format::firstRefused({refusals.begin(), refusals.end()}, NameJudge::tqExtract);
}

NameRefusal storeRefusal(std::string_view name, std::string_view stored) {
  // A directory's name ends at its first NUL, so a name from a -T line that
  // holds one would be stored as another, or as none.
  if (stored.find('\0') != std::string_view::npos) {
    return NameRefusal::controlByte;
  }
  // The text is judged, and the bytes it is stored as are counted.
  for (const NameRefusal refusal : format::nameRefusals(name, true)) {
    if (refusal != NameRefusal::tooLong && format::refuses(NameJudge::tqStore, refusal)) {
      return refusal;
    }
  }
  return stored.size() > format::kMaxNameLength ? NameRefusal::tooLong : NameRefusal::none;
}

std::vector<NameRefusal> dosToolsDiffer(std::span<const NameRefusal> refusals) {
  std::vector<NameRefusal> differ;
  for (const NameRefusal refusal : refusals) {
    if (!format::refuses(NameJudge::tqExtract, refusal) &&
        format::refuses(NameJudge::tqsplit, refusal) != format::refuses(NameJudge::tqpak, refusal)) {
      differ.push_back(refusal);
    }
  }
  return differ;
}

std::optional<FolderClash> folderClash(const std::vector<std::string_view>& names, bool ignoreCase) {
  std::optional<FolderClash> first;
  eachFolderClash(names, ignoreCase, [&](std::size_t file, std::size_t below) {
    first = FolderClash{file, below};
    return false;
  });
  return first;
}

std::vector<FolderClash> folderClashes(const std::vector<std::string_view>& names, bool ignoreCase) {
  std::vector<FolderClash> clashes;
  std::vector<bool> named(names.size(), false);
  eachFolderClash(names, ignoreCase, [&](std::size_t file, std::size_t below) {
    if (!named[file]) {
      named[file] = true;
      clashes.push_back({file, below});
    }
    return true;
  });
  return clashes;
}

DotsDropped withoutLeadingDots(const std::vector<std::string_view>& names, bool ignoreCase) {
  DotsDropped result;
  result.names.assign(names.begin(), names.end());
  std::vector<bool> lost(names.size(), false);
  for (std::size_t k = 0; k < names.size(); ++k) {
    std::string_view rest = names[k];
    while (rest.size() > 2 && rest[0] == '.' && format::isSeparator(rest[1]) && !format::isSeparator(rest[2])) {
      rest.remove_prefix(2);
    }
    if (rest.size() != names[k].size() && rest != "." &&
        !(rest.size() >= 2 && rest[0] == '.' && format::isSeparator(rest[1]))) {
      result.names[k] = rest;
      lost[k] = true;
    }
  }
  if (std::find(lost.begin(), lost.end(), true) == lost.end()) {
    return result;
  }
  // A name that lost its dot and is then another's, or whose rest another
  // such name has too, keeps it.
  std::vector<std::string_view> views(result.names.begin(), result.names.end());
  const std::vector<std::size_t> first = format::firstOfSameName(views, ignoreCase);
  std::vector<std::size_t> alike(names.size(), 0);
  for (std::size_t k = 0; k < names.size(); ++k) {
    ++alike[first[k]];
  }
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (lost[k] && alike[first[k]] > 1) {
      result.names[k] = names[k];
      lost[k] = false;
    }
    result.dropped += lost[k] ? 1U : 0U;
  }
  return result;
}

bool sameNameFolded(std::string_view one, std::string_view other) {
  return format::foldedName(one, true) == format::foldedName(other, true);
}

}  // namespace tq::cli
