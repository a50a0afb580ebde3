#include "format/member_name.h"

#include <array>
#include <cctype>

namespace tq::format {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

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

}  // namespace

std::string_view problemReason(NameProblem problem) {
  switch (problem) {
    case NameProblem::none:
      break;
    case NameProblem::empty:
      return "it is empty";
    case NameProblem::absolute:
      return "it is an absolute path";
    case NameProblem::drive:
      return "it names a drive";
    case NameProblem::parent:
      return "it leads out of the folder";
    case NameProblem::reservedDevice:
      return "it names a device";
  }
  return {};
}

NameProblem checkMemberName(std::string_view name, bool refuseDeviceNames) {
  if (name.empty()) {
    return NameProblem::empty;
  }
  if (isSeparator(name.front())) {
    return NameProblem::absolute;
  }
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    return NameProblem::drive;
  }
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !isSeparator(name[end])) {
      ++end;
    }
    const std::string_view component = name.substr(start, end - start);
    if (component == "..") {
      return NameProblem::parent;
    }
    if (refuseDeviceNames && isDeviceName(component)) {
      return NameProblem::reservedDevice;
    }
    start = end + 1;
  }
  return NameProblem::none;
}

namespace {

std::string_view withoutLeadingDots(std::string_view name) {
  while (name.size() >= 2 && name[0] == '.' && isSeparator(name[1])) {
    name.remove_prefix(2);
  }
  return name;
}

}  // namespace

bool holdsControlByte(std::string_view name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x01 && byte <= 0x1F) {
      return true;
    }
  }
  return false;
}

bool breaksAListWord(std::string_view name) { return name.find_first_of(" \t\n\v\f\r\x1A") != std::string_view::npos; }

bool sameMemberPath(std::string_view one, std::string_view other) {
  one = withoutLeadingDots(one);
  other = withoutLeadingDots(other);
  if (one.size() != other.size()) {
    return false;
  }
  for (std::size_t i = 0; i < one.size(); ++i) {
    if (one[i] != other[i] && !(isSeparator(one[i]) && isSeparator(other[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace tq::format
