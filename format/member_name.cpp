#include "format/member_name.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "format/layout.h"

namespace tq::format {
namespace {

// What a byte is to the name rules, as bits, so that one pass over a name
// finds them all.
enum ByteKind : std::uint8_t {
  kSeparatorByte = 1,
  kBlankByte = 2,    // ends a word of a list as tqmake reads it
  kControlByte = 4,  // 0x01 to 0x1F
};

constexpr std::array<std::uint8_t, 256> kByteKinds = [] {
  std::array<std::uint8_t, 256> kinds{};
  for (const char separator : kSeparators) {
    kinds[static_cast<unsigned char>(separator)] = kSeparatorByte;
  }
  for (std::size_t byte = 0; byte < kinds.size(); ++byte) {
    if (endsAListWord(static_cast<int>(byte))) {
      kinds[byte] |= kBlankByte;
    }
    if (byte >= 0x01 && byte <= 0x1F) {
      kinds[byte] |= kControlByte;
    }
  }
  return kinds;
}();

std::uint8_t kindsIn(std::string_view name) {
  std::uint8_t kinds = 0;
  for (const char c : name) {
    kinds |= kByteKinds[static_cast<unsigned char>(c)];
  }
  return kinds;
}

// Each byte as names compare where case may not matter (see foldedName).
constexpr std::array<char, 256> foldTable(bool ignoreCase) {
  std::array<char, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    const bool lower = ignoreCase && byte >= 'a' && byte <= 'z';
    table[byte] = static_cast<char>(byte == '\\' ? '/' : lower ? byte - 'a' + 'A' : byte);
  }
  return table;
}
constexpr std::array<char, 256> kFoldCase = foldTable(true);
constexpr std::array<char, 256> kFoldSlash = foldTable(false);

const std::array<char, 256>& foldOf(bool ignoreCase) { return ignoreCase ? kFoldCase : kFoldSlash; }

// ASCII only, whatever the locale: a DOS device name is ASCII.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The device name is the part before the first dot or colon, with trailing
// blanks ignored, in any case: "con", "NUL.TXT", "com1 .x" and "AUX:" all
// reach devices.
bool isDeviceName(std::string_view component) {
  std::size_t stem = 0;
  while (stem < component.size() && component[stem] != '.' && component[stem] != ':') {
    ++stem;
  }
  while (stem > 0 && component[stem - 1] == ' ') {
    --stem;
  }
  // Every device name has three letters or four; most names are ruled out here.
  if (stem != 3 && stem != 4) {
    return false;
  }
  const auto is = [&](std::string_view word) {
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (upper(component[i]) != word[i]) {
        return false;
      }
    }
    return true;
  };
  if (stem == 3) {
    return is("CON") || is("PRN") || is("AUX") || is("NUL");
  }
  return component[3] >= '1' && component[3] <= '9' && (is("COM") || is("LPT"));
}

bool sameFolded(std::string_view one, std::string_view other, const std::array<char, 256>& fold) {
  return one.size() == other.size() && std::equal(one.begin(), one.end(), other.begin(), [&](char a, char b) {
           return fold[static_cast<unsigned char>(a)] == fold[static_cast<unsigned char>(b)];
         });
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
    case NameRefusal::undecodable:
      break;  // worded by the program that read the name, which knows its code page
    case NameRefusal::tooLong: {
      // The number is the name field's own, so the message follows the limit.
      static const std::string reason = "it is longer than " + std::to_string(kMaxNameLength) + " bytes";
      return reason;
    }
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
    case NameRefusal::undecodable:  // the DOS tools take the bytes as they are
      return judge == NameJudge::tqExtract || judge == NameJudge::tqStore;
    case NameRefusal::blank:
      return judge == NameJudge::tqsplit || judge == NameJudge::tqStore;
    case NameRefusal::tooLong:
      return judge == NameJudge::tqStore;
  }
  return false;
}

void NameRefusals::add(NameRefusal refusal) {
  if (refusal != NameRefusal::none && std::find(begin(), end(), refusal) == end()) {
    kinds_[count_++] = refusal;
  }
}

NameRefusals nameRefusals(std::string_view name, bool deviceNamesReserved) {
  NameRefusals found;
  if (name.empty()) {
    found.add(NameRefusal::empty);
    return found;
  }
  if (isSeparator(name.front())) {
    found.add(NameRefusal::absolute);
  }
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    found.add(NameRefusal::drive);
  }
  const std::uint8_t kinds = kindsIn(name);
  // The parts between separators, in order; an absolute name's empty first
  // part is already refused as absolute.
  std::size_t start = isSeparator(name.front()) ? 1 : 0;
  while (start <= name.size()) {
    std::size_t end = (kinds & kSeparatorByte) != 0 ? start : name.size();
    while (end < name.size() && !isSeparator(name[end])) {
      ++end;
    }
    const std::string_view part = name.substr(start, end - start);
    const bool last = end == name.size();
    if (part == "..") {
      found.add(NameRefusal::parent);
    } else if (deviceNamesReserved && isDeviceName(part)) {
      found.add(NameRefusal::reservedDevice);
    } else if (part == "." || (part.empty() && !last)) {
      found.add(NameRefusal::dotOrEmptyPart);
    } else if (part.empty() && start > 0) {
      found.add(NameRefusal::folderName);
    }
    start = end + 1;
  }
  if ((kinds & kBlankByte) != 0) {
    found.add(NameRefusal::blank);
  }
  if ((kinds & kControlByte) != 0) {
    found.add(NameRefusal::controlByte);
  }
  if (name.size() > kMaxNameLength) {
    found.add(NameRefusal::tooLong);
  }
  return found;
}

NameRefusal firstRefused(std::span<const NameRefusal> refusals, NameJudge judge) {
  for (const NameRefusal refusal : refusals) {
    if (refuses(judge, refusal)) {
      return refusal;
    }
  }
  return NameRefusal::none;
}

NameRefusal judgeName(std::string_view name, NameJudge judge, bool deviceNamesReserved) {
  const NameRefusals found = nameRefusals(name, deviceNamesReserved || judge == NameJudge::tqStore);
  return firstRefused(std::span<const NameRefusal>(found.begin(), found.end()), judge);
}

bool holdsControlByte(std::string_view name) { return (kindsIn(name) & kControlByte) != 0; }

bool holdsSeparator(std::string_view name) { return (kindsIn(name) & kSeparatorByte) != 0; }

std::string foldedName(std::string_view name, bool ignoreCase) {
  const std::array<char, 256>& fold = foldOf(ignoreCase);
  std::string result(name);
  for (char& c : result) {
    c = fold[static_cast<unsigned char>(c)];
  }
  return result;
}

std::vector<std::size_t> firstOfSameName(std::span<const std::string_view> names, bool ignoreCase) {
  // Each name's folded bytes hashed once, without a string of their own, and
  // looked up in a table of open addressing at most half full; bytes are
  // compared only where the hashes agree.
  std::vector<std::uint64_t> hashes;
  hashes.reserve(names.size());
  std::size_t slots = 2;
  while (slots < 2 * names.size()) {
    slots *= 2;
  }
  std::vector<std::uint32_t> table(slots, 0);  // 1 + the first member of a folded name, 0 for none
  std::vector<std::size_t> first(names.size());
  const std::array<char, 256>& fold = foldOf(ignoreCase);
  for (std::size_t k = 0; k < names.size(); ++k) {
    std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
    for (const char c : names[k]) {
      hash = (hash ^ static_cast<unsigned char>(fold[static_cast<unsigned char>(c)])) * 0x100000001b3u;
    }
    hashes.push_back(hash);
    std::size_t slot = static_cast<std::size_t>(hash) & (slots - 1);
    while (table[slot] != 0) {
      const std::size_t other = table[slot] - 1;
      if (hashes[other] == hash && sameFolded(names[other], names[k], fold)) {
        break;
      }
      slot = (slot + 1) & (slots - 1);
    }
    if (table[slot] == 0) {
      table[slot] = static_cast<std::uint32_t>(k + 1);
    }
    first[k] = table[slot] - 1;
  }
  return first;
}

bool sameMemberPath(std::string_view one, std::string_view other) {
  return foldedName(withoutLeadingDots(one), false) == foldedName(withoutLeadingDots(other), false);
}

}  // namespace tq::format
