#include "tq/lib/picking.h"

#include <algorithm>
#include <optional>
#include <span>

#include "format/code_page.h"
#include "format/member_name.h"
#include "text/utf8.h"
#include "tq/lib/name_rules.h"

namespace tq::cli {
namespace {

using format::isSeparator;

// A byte that is not part of a UTF-8 character, kept apart from every
// character.
constexpr char32_t kLoneByte = 0x110000;

// The bytes of the character at at: those of a whole UTF-8 character, or
// one.
std::size_t characterLength(std::string_view text, std::size_t at) {
  return std::max<std::size_t>(tq::text::utf8At(text, at).length, 1);
}

std::vector<char32_t> characters(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t at = 0; at < text.size();) {
    const tq::text::Utf8Character character = tq::text::utf8At(text, at);
    if (character.length == 0) {
      out.push_back(kLoneByte + static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    out.push_back(character.point);
    at += character.length;
  }
  return out;
}

char32_t folded(char32_t c) {
  if (c == '\\') {
    return '/';
  }
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// The `]` that closes the set opened at open, or npos.
std::size_t setEnd(const std::vector<char32_t>& pattern, std::size_t open) {
  std::size_t at = open + 1;
  if (at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^')) {
    ++at;
  }
  if (at < pattern.size() && pattern[at] == ']') {
    ++at;  // a `]` first is one of the set
  }
  while (at < pattern.size() && pattern[at] != ']') {
    ++at;
  }
  return at < pattern.size() ? at : std::string_view::npos;
}

bool inRange(char32_t c, char32_t low, char32_t high) {
  const char32_t forms[] = {c, folded(c), c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c, c == '/' ? U'\\' : c};
  return std::any_of(std::begin(forms), std::end(forms), [&](char32_t form) { return low <= form && form <= high; });
}

// Whether c is in the set from open to close, its brackets.
bool inSet(const std::vector<char32_t>& pattern, std::size_t open, std::size_t close, char32_t c) {
  std::size_t at = open + 1;
  const bool negated = pattern[at] == '!' || pattern[at] == '^';
  at += negated ? 1 : 0;
  bool found = false;
  while (at < close) {
    if (at + 2 < close && pattern[at + 1] == '-') {
      found = found || inRange(c, pattern[at], pattern[at + 2]);
      at += 3;
    } else {
      found = found || folded(pattern[at]) == folded(c);
      ++at;
    }
  }
  return found != negated;
}

// The argument without its leading `./` parts; "" for `.` and `./`.
std::string_view withoutDotParts(std::string_view argument) {
  for (;;) {
    if (argument == ".") {
      return {};
    }
    if (argument.size() < 2 || argument[0] != '.' || !isSeparator(argument[1])) {
      return argument;
    }
    argument.remove_prefix(1);
    while (!argument.empty() && isSeparator(argument.front())) {
      argument.remove_prefix(1);
    }
  }
}

bool below(std::string_view name, std::string_view folder) {
  return name.size() > folder.size() && isSeparator(name[folder.size()]) &&
         sameNameFolded(name.substr(0, folder.size()), folder);
}

// Where the next part of the name after a separator starts, after at; npos
// past the last.
std::size_t nextTail(std::string_view name, std::size_t at) {
  for (++at; at < name.size(); ++at) {
    if (isSeparator(name[at - 1]) && !isSeparator(name[at])) {
      return at;
    }
  }
  return std::string_view::npos;
}

bool matchesCharacters(const std::vector<char32_t>& pattern, std::span<const char32_t> name);

// Whether a pattern matches the part of a name from a character on, each
// part tried in time of its pattern's head: the pattern's units before its
// first `*` match a character each, and what follows that `*`, once it
// matches the name from some character on, matches it from every earlier
// one too, so one search finds the latest.
class TailPattern {
 public:
  TailPattern(const std::vector<char32_t>& pattern, std::span<const char32_t> name) : pattern_(pattern), name_(name) {
    std::size_t p = 0;
    while (p < pattern.size() && pattern[p] != '*') {
      head_.push_back(p);
      const std::size_t close = pattern[p] == '[' ? setEnd(pattern, p) : std::string_view::npos;
      p = close != std::string_view::npos ? close + 1 : p + 1;
    }
    starred_ = p < pattern.size();
    if (!starred_) {
      return;
    }
    const std::vector<char32_t> rest(pattern.begin() + static_cast<std::ptrdiff_t>(p), pattern.end());
    if (!matchesCharacters(rest, name)) {
      return;
    }
    std::size_t low = 0;                 // matches from here
    std::size_t high = name.size() + 1;  // not from here, nor later
    while (high - low > 1) {
      const std::size_t middle = low + (high - low) / 2;
      (matchesCharacters(rest, name.subspan(middle)) ? low : high) = middle;
    }
    latest_ = low;
    anyLatest_ = true;
  }

  bool matchesFrom(std::size_t at) const {
    if (at + head_.size() > name_.size()) {
      return false;
    }
    for (std::size_t u = 0; u < head_.size(); ++u) {
      if (!unitMatches(head_[u], name_[at + u])) {
        return false;
      }
    }
    const std::size_t after = at + head_.size();
    return starred_ ? anyLatest_ && after <= latest_ : after == name_.size();
  }

 private:
  bool unitMatches(std::size_t p, char32_t c) const {
    const char32_t unit = pattern_[p];
    if (unit == '?') {
      return true;
    }
    const std::size_t close = unit == '[' ? setEnd(pattern_, p) : std::string_view::npos;
    return close != std::string_view::npos ? inSet(pattern_, p, close, c) : folded(unit) == folded(c);
  }

  const std::vector<char32_t>& pattern_;
  std::span<const char32_t> name_;
  std::vector<std::size_t> head_;  // where each unit before the first `*` starts
  bool starred_ = false;
  // The last character what follows the `*` matches from, where it matches
  // from any (a plain pair, not an optional: GCC's -O3 takes an optional
  // inside the optional that holds this for one read uninitialised).
  std::size_t latest_ = 0;
  bool anyLatest_ = false;
};

bool matchesCharacters(const std::vector<char32_t>& pattern, std::span<const char32_t> name) {
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starP = kNone;  // just past the last `*` met, to try it one character longer
  std::size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size()) {
      const char32_t c = pattern[p];
      if (c == '*') {
        starP = ++p;
        starN = n;
        continue;
      }
      if (c == '?') {
        ++p;
        ++n;
        continue;
      }
      const std::size_t close = c == '[' ? setEnd(pattern, p) : kNone;
      if (close != kNone ? inSet(pattern, p, close, name[n]) : folded(c) == folded(name[n])) {
        p = close != kNone ? close + 1 : p + 1;
        ++n;
        continue;
      }
    }
    if (starP == kNone) {
      return false;
    }
    p = starP;
    n = ++starN;
  }
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

}  // namespace

bool matchesPattern(std::string_view pattern, std::string_view name) {
  return matchesCharacters(characters(pattern), characters(name));
}

bool isPattern(std::string_view argument) { return argument.find_first_of("*?[") != std::string_view::npos; }

PickedAs pickedAs(std::string_view argument, const Named& name) {
  if (argument.empty()) {
    return PickedAs::nothing;
  }
  const std::string_view wanted = withoutDotParts(argument);
  if (wanted.empty()) {
    return PickedAs::folder;
  }
  if (sameNameFolded(name.stored, wanted) || sameNameFolded(name.text, wanted)) {
    return PickedAs::name;
  }
  std::string_view folder = wanted;
  while (folder.size() > 1 && isSeparator(folder.back())) {
    folder.remove_suffix(1);
  }
  if (below(name.stored, folder) || below(name.text, folder)) {
    return PickedAs::folder;
  }
  return isPattern(wanted) && matchesPattern(wanted, name.text) ? PickedAs::pattern : PickedAs::nothing;
}

bool excludes(std::string_view pattern, const Named& name) {
  if (pickedAs(pattern, name) != PickedAs::nothing) {
    return true;
  }
  if (pattern.empty()) {
    return false;
  }
  // Each tail as pickedAs would try it, in time linear in the name: only a
  // tail as long as the argument can equal it, a folder is compared over
  // its own length, and a pattern is matched as TailPattern does.
  const std::string_view wanted = withoutDotParts(pattern);
  std::string_view folder = wanted;
  while (folder.size() > 1 && isSeparator(folder.back())) {
    folder.remove_suffix(1);
  }
  std::vector<char32_t> patternCharacters;
  std::vector<char32_t> textCharacters;
  std::optional<TailPattern> tails;
  if (isPattern(wanted)) {
    patternCharacters = characters(wanted);
    textCharacters = characters(name.text);
    tails.emplace(patternCharacters, textCharacters);
  }
  const auto picks = [&](std::string_view tail) {
    return (tail.size() == wanted.size() && sameNameFolded(tail, wanted)) || below(tail, folder);
  };
  // Decoding keeps every ASCII byte, so the k-th tail of the one is the
  // k-th of the other, in bytes and in characters alike.
  std::size_t character = 0;
  std::size_t characterByte = 0;
  for (std::size_t stored = nextTail(name.stored, 0), text = nextTail(name.text, 0);
       stored != std::string_view::npos && text != std::string_view::npos;
       stored = nextTail(name.stored, stored), text = nextTail(name.text, text)) {
    if (picks(name.stored.substr(stored)) || picks(name.text.substr(text))) {
      return true;
    }
    if (tails) {
      while (characterByte < text) {
        characterByte += characterLength(name.text, characterByte);
        ++character;
      }
      if (tails->matchesFrom(character)) {
        return true;
      }
    }
  }
  return false;
}

Picked pick(const std::vector<Named>& names, const std::vector<std::string>& arguments,
            const std::vector<std::string>& excluded) {
  Picked picked{std::vector<bool>(names.size(), arguments.empty()), {}};
  std::vector<PickedAs> ways(names.size());
  for (std::size_t a = 0; a < arguments.size(); ++a) {
    PickedAs best = PickedAs::nothing;
    for (std::size_t k = 0; k < names.size(); ++k) {
      ways[k] = pickedAs(arguments[a], names[k]);
      if (ways[k] != PickedAs::nothing && (best == PickedAs::nothing || ways[k] < best)) {
        best = ways[k];
      }
    }
    if (best == PickedAs::nothing) {
      picked.unpicked.push_back(a);
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
      picked.taken[k] = picked.taken[k] || (best != PickedAs::nothing && ways[k] == best);
    }
  }
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (picked.taken[k] && std::any_of(excluded.begin(), excluded.end(),
                                       [&](const std::string& pattern) { return excludes(pattern, names[k]); })) {
      picked.taken[k] = false;
    }
  }
  return picked;
}

Picked pickMembers(const std::vector<Member>& members, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& excluded) {
  if (arguments.empty() && excluded.empty()) {
    return {std::vector<bool>(members.size(), true), {}};  // no name need be read
  }
  std::vector<Named> names;
  for (const Member& member : members) {
    names.push_back({member.stored, member.name});
  }
  return pick(names, arguments, excluded);
}

Relative storedPath(std::string_view path) {
  Relative relative;
  while (!path.empty() && isSeparator(path.front())) {
    relative.rooted = true;
    path.remove_prefix(1);
  }
  relative.path = withoutDotParts(path);
  return relative;
}

std::optional<std::string> strippedName(std::string_view name, unsigned parts) {
  std::size_t at = 0;
  for (unsigned k = 0; k < parts; ++k) {
    while (at < name.size() && isSeparator(name[at])) {
      ++at;
    }
    while (at < name.size() && !isSeparator(name[at])) {
      ++at;
    }
  }
  while (parts > 0 && at < name.size() && isSeparator(name[at])) {
    ++at;
  }
  if (at >= name.size()) {
    return std::nullopt;
  }
  return std::string(name.substr(at));
}

}  // namespace tq::cli
