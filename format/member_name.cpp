#include "format/member_name.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "format/layout.h"

namespace tq::format {
namespace {

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The device name is the part before the first dot or colon, with trailing
// blanks ignored, in any case: "con", "NUL.TXT", "com1 .x" and "AUX:" all
// reach devices.
bool isDeviceName(std::string_view component) {
  std::string_view stem = component.substr(0, component.find_first_of(".:"));
  while (!stem.empty() && stem.back() == ' ') {
    stem.remove_suffix(1);
  }
  static constexpr std::array<std::string_view, 4> kPlain{"CON", "PRN", "AUX", "NUL"};
  auto equals = [&](std::string_view word) {
    if (stem.size() != word.size()) {
      return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (upper(stem[i]) != word[i]) {
        return false;
      }
    }
    return true;
  };
  for (auto word : kPlain) {
    if (equals(word)) {
      return true;
    }
  }
  if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9') {
    const std::string_view prefix = stem.substr(0, 3);
    const bool com = upper(prefix[0]) == 'C' && upper(prefix[1]) == 'O' && upper(prefix[2]) == 'M';
    const bool lpt = upper(prefix[0]) == 'L' && upper(prefix[1]) == 'P' && upper(prefix[2]) == 'T';
    return com || lpt;
  }
  return false;
}

std::string_view withoutLeadingDots(std::string_view name) {
  while (name.size() >= 2 && name[0] == '.' && isSeparator(name[1])) {
    name.remove_prefix(2);
  }
  return name;
}

}  // namespace

std::string_view refusalReason(NameRefusal refusal) {
  switch (refusal) {
    case NameRefusal::none:
      break;
    case NameRefusal::empty:
      return "it is empty";
    case NameRefusal::absolute:
      return "it is an absolute path";
    case NameRefusal::drive:
      return "it names a drive";
    case NameRefusal::parent:
      return "it leads out of the folder";
    case NameRefusal::reservedDevice:
      return "it names a device";
    case NameRefusal::dotOrEmptyPart:
      return "it has an empty or . part";
    case NameRefusal::folderName:
      return "it names a folder, not a file";
    case NameRefusal::blank:
      return "it holds a blank";
    case NameRefusal::controlByte:
      return "it holds a control character";
    case NameRefusal::tooLong:
      return "it is longer than 12 bytes";
  }
  return {};
}

bool refuses(NameJudge judge, NameRefusal refusal) {
  switch (refusal) {
    case NameRefusal::none:
      return false;
    case NameRefusal::empty:
    case NameRefusal::absolute:
    case NameRefusal::drive:
    case NameRefusal::parent:
    case NameRefusal::reservedDevice:
    case NameRefusal::controlByte:
      return true;
    case NameRefusal::dotOrEmptyPart:
    case NameRefusal::folderName:
      return judge == NameJudge::tqExtract || judge == NameJudge::tqStore;
    case NameRefusal::blank:
      return judge == NameJudge::tqsplit || judge == NameJudge::tqStore;
    case NameRefusal::tooLong:
      return judge == NameJudge::tqStore;
  }
  return false;
}

std::vector<NameRefusal> refusalsOf(std::string_view name, bool deviceNamesReserved) {
  if (name.empty()) {
    return {NameRefusal::empty};
  }
  std::vector<NameRefusal> found;
  const auto add = [&](NameRefusal refusal) {
    if (std::find(found.begin(), found.end(), refusal) == found.end()) {
      found.push_back(refusal);
    }
  };
  if (isSeparator(name.front())) {
    add(NameRefusal::absolute);
  }
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    add(NameRefusal::drive);
  }
  // The parts between separators, in order; an absolute name's empty first
  // part is already refused as absolute.
  std::size_t start = isSeparator(name.front()) ? 1 : 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !isSeparator(name[end])) {
      ++end;
    }
    const std::string_view part = name.substr(start, end - start);
    const bool last = end == name.size();
    if (part == "..") {
      add(NameRefusal::parent);
    } else if (deviceNamesReserved && isDeviceName(part)) {
      add(NameRefusal::reservedDevice);
    } else if (part == "." || (part.empty() && !last)) {
      add(NameRefusal::dotOrEmptyPart);
    } else if (part.empty() && start > 0) {
      add(NameRefusal::folderName);
    }
    start = end + 1;
  }
  if (breaksAListWord(name)) {
    add(NameRefusal::blank);
  }
  if (holdsControlByte(name)) {
    add(NameRefusal::controlByte);
  }
  if (name.size() > kMaxNameLength) {
    add(NameRefusal::tooLong);
  }
  return found;
}

NameRefusal firstRefused(const std::vector<NameRefusal>& refusals, NameJudge judge) {
  for (const NameRefusal refusal : refusals) {
    if (refuses(judge, refusal)) {
      return refusal;
    }
  }
  return NameRefusal::none;
}

NameRefusal judgeName(std::string_view name, NameJudge judge, bool deviceNamesReserved) {
  return firstRefused(refusalsOf(name, deviceNamesReserved || judge == NameJudge::tqStore), judge);
}

bool holdsControlByte(std::string_view name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x01 && byte <= 0x1F) {
      return true;
    }
  }
  return false;
}

bool breaksAListWord(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\x1A';
  });
}

std::string foldedName(std::string_view name, bool ignoreCase) {
  std::string folded(name);
  for (char& c : folded) {
    if (c == '\\') {
      c = '/';
    } else if (ignoreCase && c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return folded;
}

bool sameMemberPath(std::string_view one, std::string_view other) {
  return foldedName(withoutLeadingDots(one), false) == foldedName(withoutLeadingDots(other), false);
}

}  // namespace tq::format
