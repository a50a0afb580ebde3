#include "tq/lib/name_rules.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "format/code_page.h"
#include "format/layout.h"

namespace tq::cli {
namespace {

using format::NameJudge;
using format::NameRefusal;

struct DosTool {
  NameJudge judge;
  std::string_view name;
};
constexpr std::array<DosTool, 2> kDosTools{{{NameJudge::tqsplit, "tqsplit"}, {NameJudge::tqpak, "tqpak"}}};

// The DOS tools that do (or do not) refuse names of that kind, "tqsplit and
// tqpak" and the like; "" for none.
std::string dosToolsThat(bool refuse, NameRefusal refusal) {
  std::string tools;
  for (const DosTool& tool : kDosTools) {
    if (format::refuses(tool.judge, refusal) == refuse) {
      if (!tools.empty()) {
        tools += " and ";
      }
      tools += tool.name;
    }
  }
  return tools;
}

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
    std::replace(path.begin(), path.end(), '\\', '/');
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

std::string refusalSentence(NameRefusal refusal, NameJudge judge, format::CodePage page) {
  std::string sentence(format::refusalReason(refusal));
  if (refusal == NameRefusal::undecodable) {
    return "it holds bytes that are no character of code page " + std::to_string(format::codePageNumber(page));
  }
  if (judge == NameJudge::tqStore && !format::refuses(NameJudge::tqExtract, refusal)) {
    const std::string refusing = dosToolsThat(true, refusal);
    if (!refusing.empty()) {
      sentence += ", which " + refusing + (refusing.find(" and ") == std::string::npos ? " refuses" : " refuse");
    }
  } else if (judge == NameJudge::tqExtract && refusal != NameRefusal::folderName) {
    // (No tool can create a file whose name ends in a separator.)
    const std::string taking = dosToolsThat(false, refusal);
    if (!taking.empty()) {
      sentence += " (a rule of tq's that " + taking + " do" + (taking.find(" and ") == std::string::npos ? "es" : "") +
                  " not apply)";
    }
  }
  return sentence;
}

std::vector<std::string> dosToolNotes(std::span<const NameRefusal> refusals) {
  std::vector<std::string> notes;
  for (const NameRefusal refusal : refusals) {
    const std::string refusing = dosToolsThat(true, refusal);
    const std::string taking = dosToolsThat(false, refusal);
    if (format::refuses(NameJudge::tqExtract, refusal) || refusing.empty() || taking.empty()) {
      continue;
    }
    std::string_view reason = format::refusalReason(refusal);
    reason.remove_prefix(reason.starts_with("it ") ? 3 : 0);
    notes.push_back(std::string(reason) + ": " + taking + " unpacks it, " + refusing + " refuses it");
  }
  return notes;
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

std::string leadingDotsNote(std::size_t dropped) {
  return "removing the leading .\\ or ./ from " + std::to_string(dropped) + " member name" + (dropped == 1 ? "" : "s");
}

bool sameNameFolded(std::string_view one, std::string_view other) {
  return format::foldedName(one, true) == format::foldedName(other, true);
}

}  // namespace tq::cli
