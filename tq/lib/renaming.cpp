#include "tq/lib/renaming.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "format/layout.h"
#include "format/member_name.h"
#include "format/stored_path.h"

namespace tq::cli {
namespace {

using format::isSeparator;

// OLD as std::regex's basic grammar takes it: a backslash before a
// character that has no meaning escaped (`\/`, `\-`) stands for the
// character, as most tools read it, where std::regex would refuse it.
// Bracket expressions are copied as they are: a backslash is plain there.
std::string basicExpression(std::string_view old) {
  static constexpr std::string_view kEscaped = ".[]*^$\\(){}123456789";
  std::string out;
  for (std::size_t i = 0; i < old.size(); ++i) {
    const char c = old[i];
    if (c == '\\' && i + 1 < old.size()) {
      const char next = old[++i];
      if (kEscaped.find(next) != std::string_view::npos) {
        out += '\\';
      }
      out += next;
      continue;
    }
    if (c != '[') {
      out += c;
      continue;
    }
    // A bracket expression: `^` first, `]` first as itself, classes such as
    // [:alpha:] inside, up to the `]` that closes it.
    std::size_t j = i + 1;
    if (j < old.size() && old[j] == '^') {
      ++j;
    }
    if (j < old.size() && old[j] == ']') {
      ++j;
    }
    while (j < old.size() && old[j] != ']') {
      if (old[j] == '[' && j + 1 < old.size() && (old[j + 1] == ':' || old[j + 1] == '.' || old[j + 1] == '=')) {
        const std::size_t close = old.find(std::string{old[j + 1], ']'}, j + 2);
        j = close == std::string_view::npos ? old.size() : close + 2;
        continue;
      }
      ++j;
    }
    const std::size_t end = j < old.size() ? j + 1 : old.size();
    out.append(old.substr(i, end - i));
    i = end - 1;
  }
  return out;
}

// The greatest group NEW names, 0 for none.
unsigned greatestGroup(std::string_view replacement) {
  unsigned greatest = 0;
  for (std::size_t i = 0; i + 1 < replacement.size(); ++i) {
    if (replacement[i] != '\\') {
      continue;
    }
    const char next = replacement[++i];
    if (next >= '1' && next <= '9') {
      greatest = std::max(greatest, static_cast<unsigned>(next - '0'));
    }
  }
  return greatest;
}

using Match = std::match_results<std::string::const_iterator>;

// NEW with `~` the match and `\1` to `\9` its groups; `\~` and `\\` are
// themselves, a backslash before anything else stays, as bsdtar reads it.
void appendReplacement(std::string& out, std::string_view replacement, const Match& match) {
  for (std::size_t i = 0; i < replacement.size(); ++i) {
    const char c = replacement[i];
    if (c == '~') {
      out += match.str(0);
      continue;
    }
    if (c == '\\' && i + 1 < replacement.size()) {
      const char next = replacement[i + 1];
      if (next == '~' || next == '\\') {
        out += next;
        ++i;
        continue;
      }
      if (next >= '1' && next <= '9') {
        out += match.str(static_cast<std::size_t>(next - '0'));
        ++i;
        continue;
      }
    }
    out += c;
  }
}

std::string applied(const Substitution& rule, const std::string& name, Match& match) {
  std::string out;
  auto at = name.cbegin();
  for (;;) {
    out.append(at, match[0].first);
    appendReplacement(out, rule.replacement, match);
    at = match[0].second;
    if (!rule.global) {
      break;
    }
    if (match.length(0) == 0) {
      // An empty match takes the next character along, or the search
      // would find it again.
      if (at == name.cend()) {
        break;
      }
      out += *at++;
    }
    if (!std::regex_search(at, name.cend(), match, rule.old, std::regex_constants::match_prev_avail)) {
      break;
    }
  }
  out.append(at, name.cend());
  return out;
}

// Names a TQ file holds as one: ASCII case and kind of slash aside.
std::string folded(std::string_view text) { return format::foldedName(text, true); }

std::vector<std::string> partsOf(std::string_view name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || isSeparator(name[i])) {
      parts.emplace_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    out += (i > 0 ? "\\" : "") + parts[i];
  }
  return out;
}

bool tooManyParts(std::string_view name) {
  const auto separators = static_cast<std::size_t>(std::count_if(name.begin(), name.end(), isSeparator));
  return separators + 1 > (format::kMaxNameLength + 1) / 2;
}

// Parts no short name replaces: the checks refuse them as they are.
bool isKeptAsItIs(std::string_view part) { return part.empty() || part == "." || part == ".."; }

bool allowedInDosName(unsigned char c) {
  static constexpr std::string_view kMarks = "!#$%&'()-@^_`{}~";
  return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         kMarks.find(static_cast<char>(c)) != std::string_view::npos;
}

bool partFits(std::string_view part, const Encoder& encode) {
  if (isKeptAsItIs(part)) {
    return true;
  }
  const auto stored = encode(part);
  return stored && isDosPart(*stored);
}

bool nameFits(std::string_view name, const Encoder& encode) {
  const auto stored = encode(name);
  if (!stored || stored->size() > format::kMaxNameLength) {
    return false;
  }
  for (const std::string& part : partsOf(name)) {
    if (!partFits(part, encode)) {
      return false;
    }
  }
  return true;
}

// A part as DOS short names spell it: spaces and dots dropped, ASCII
// capitals, `_` for what DOS refuses and for each character past ASCII
// (any code page spells the result).
std::string dosSpelling(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == ' ' || c == '.' || (byte >= 0x80 && byte < 0xC0)) {
      continue;  // a UTF-8 character is one `_`, for its first byte
    }
    if (byte >= 0x80) {
      out += '_';
    } else if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 'a' + 'A');
    } else {
      out += allowedInDosName(byte) ? c : '_';
    }
  }
  return out;
}

// The short name of a part that is not a DOS name: its first characters,
// a tail `~N` with the least N no name of the folder holds, and the first
// three of its extension, after the last dot.
std::string shortPart(std::string_view part, const std::set<std::string>& taken) {
  std::size_t lead = 0;
  while (lead < part.size() && part[lead] == '.') {
    ++lead;
  }
  part.remove_prefix(lead);
  const std::size_t dot = part.rfind('.');
  std::string base = dosSpelling(dot == std::string_view::npos ? part : part.substr(0, dot));
  const std::string extension =
      dot == std::string_view::npos ? std::string() : dosSpelling(part.substr(dot + 1)).substr(0, 3);
  if (base.empty()) {
    base = "_";
  }
  for (unsigned n = 1;; ++n) {
    const std::string tail = "~" + std::to_string(n);
    const std::string made =
        base.substr(0, 8 - tail.size()) + tail + (extension.empty() ? std::string() : "." + extension);
    if (taken.count(made) == 0) {
      return made;
    }
  }
}

// --short-names over the names as the substitutions and --flatten left
// them, a folder depth at a time: the parts that stay are known in each
// folder before any is made, so a made name never takes one of theirs.
void shortenAll(RenameOutcome& outcome, const Encoder& encode) {
  std::vector<RenamedName>& names = outcome.names;
  std::vector<std::vector<std::string>> parts(names.size());
  std::vector<std::vector<std::string>> made(names.size());
  std::vector<bool> fits(names.size(), true);
  std::size_t depth = 0;
  for (std::size_t k = 0; k < names.size(); ++k) {
    // A name of more parts than a stored name can hold, one byte each and
    // a `\` between, stays as it is, to be refused as too long: no short
    // name makes it fit, and its parts are not held one by one.
    if (names[k].dropped || tooManyParts(names[k].name)) {
      continue;
    }
    fits[k] = nameFits(names[k].name, encode);
    parts[k] = partsOf(names[k].name);
    depth = std::max(depth, parts[k].size());
  }
  // Folders are known by a number each, given as a name's parts reach them
  // (a folder's number and a folded part name the folder below it), so a
  // name as deep as it is long costs its length once.
  std::map<std::pair<std::size_t, std::string>, std::size_t> folders;  // the folder below, by folder and part
  std::map<std::size_t, std::set<std::string>> taken;                  // folded names, by folder
  std::map<std::pair<std::size_t, std::string>, std::string> given;    // a long part's short name in its folder
  std::vector<std::size_t> folder(names.size(), 0);                    // each name's folder so far; 0 the root
  for (std::size_t d = 0; d < depth; ++d) {
    std::vector<bool> pending(names.size(), false);
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (d >= parts[k].size()) {
        continue;
      }
      const std::string& part = parts[k][d];
      if (fits[k] || partFits(part, encode)) {
        made[k].push_back(part);
        taken[folder[k]].insert(folded(part));
      } else {
        pending[k] = true;
      }
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (pending[k]) {
        const auto key = std::make_pair(folder[k], folded(parts[k][d]));
        auto found = given.find(key);
        if (found == given.end()) {
          std::set<std::string>& holds = taken[folder[k]];
          found = given.emplace(key, shortPart(parts[k][d], holds)).first;
          holds.insert(found->second);
        }
        made[k].push_back(found->second);
      }
      if (d < parts[k].size()) {
        const auto below = folders.emplace(std::make_pair(folder[k], folded(made[k].back())), folders.size() + 1);
        folder[k] = below.first->second;
      }
    }
  }
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (!fits[k] && made[k] != parts[k]) {
      names[k].name = joined(made[k]);
      names[k].renamed = true;
    }
  }
}

}  // namespace

ParsedSubstitution parseSubstitution(std::string_view text) {
  ParsedSubstitution parsed;
  parsed.rule.text = std::string(text);
  const auto fail = [&](SubstitutionFault fault) {
    parsed.fault = fault;
    return parsed;
  };
  if (text.empty()) {
    return fail(SubstitutionFault::form);
  }
  const char delimiter = text[0];
  const std::size_t middle = text.find(delimiter, 1);
  const std::size_t end = middle == std::string_view::npos ? middle : text.find(delimiter, middle + 1);
  if (end == std::string_view::npos) {
    return fail(SubstitutionFault::form);
  }
  for (const char flag : text.substr(end + 1)) {
    if (flag == 'g') {
      parsed.rule.global = true;
    } else if (flag == 'p') {
      parsed.rule.print = true;
    } else {
      return fail(SubstitutionFault::flag);
    }
  }
  parsed.rule.replacement = std::string(text.substr(middle + 1, end - middle - 1));
  try {
    parsed.rule.old = std::regex(basicExpression(text.substr(1, middle - 1)), std::regex::basic);
  } catch (const std::regex_error&) {
    return fail(SubstitutionFault::expression);
  }
  if (greatestGroup(parsed.rule.replacement) > parsed.rule.old.mark_count()) {
    return fail(SubstitutionFault::group);
  }
  return parsed;
}

ParsedRenaming parseRenaming(const std::vector<std::string>& substitutions, bool flatten, bool shortNames) {
  ParsedRenaming parsed;
  parsed.renaming.flatten = flatten;
  parsed.renaming.shortNames = shortNames;
  for (const std::string& text : substitutions) {
    ParsedSubstitution rule = parseSubstitution(text);
    if (rule.fault != SubstitutionFault::none) {
      parsed.fault = rule.fault;
      parsed.faulty = text;
      return parsed;
    }
    parsed.renaming.substitutions.push_back(std::move(rule.rule));
  }
  return parsed;
}

std::optional<Substituted> substitute(const std::vector<Substitution>& rules, std::string_view name) {
  const std::string text(name);
  for (const Substitution& rule : rules) {
    Match match;
    try {
      if (!std::regex_search(text, match, rule.old)) {
        continue;
      }
      return Substituted{applied(rule, text, match), rule.print};
    } catch (const std::regex_error&) {
      continue;  // too complex for std::regex on this name: taken as no match
    }
  }
  return std::nullopt;
}

bool isDosPart(std::string_view stored) {
  const std::size_t dot = stored.find('.');
  const std::string_view base = stored.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : stored.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3 ||
      (dot != std::string_view::npos && (extension.empty() || extension.find('.') != std::string_view::npos))) {
    return false;
  }
  for (const char c : stored) {
    if (c != '.' && !allowedInDosName(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

RenameOutcome renameAll(const std::vector<std::string>& names, const Renaming& renaming, const Encoder& encode) {
  RenameOutcome outcome;
  outcome.names.resize(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    RenamedName& renamed = outcome.names[k];
    renamed.name = names[k];
    std::string slashed = renamed.name;
    std::replace(slashed.begin(), slashed.end(), format::kStoredSeparator, '/');
    if (const auto substituted = substitute(renaming.substitutions, slashed);
        substituted && substituted->name != slashed) {
      renamed.name = substituted->name;
      std::replace(renamed.name.begin(), renamed.name.end(), '/', format::kStoredSeparator);
      renamed.renamed = true;
      renamed.print = substituted->print;
      renamed.dropped = renamed.name.empty();
    }
    if (renaming.flatten && !renamed.dropped) {
      const std::size_t last = renamed.name.find_last_of("/\\");
      if (last != std::string::npos && last + 1 < renamed.name.size()) {
        renamed.name.erase(0, last + 1);
        renamed.renamed = true;
      }
    }
  }
  // Names the options made one are refused, naming both: a short name would
  // hide which was meant.
  std::map<std::string, std::size_t> first;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (outcome.names[k].dropped) {
      continue;
    }
    const auto [at, fresh] = first.emplace(folded(outcome.names[k].name), k);
    if (!fresh && (outcome.names[k].renamed || outcome.names[at->second].renamed)) {
      outcome.clashes.push_back({at->second, k});
    }
  }
  if (renaming.shortNames) {
    shortenAll(outcome, encode);
  }
  return outcome;
}

}  // namespace tq::cli
