// The names create and convert give members so that they fit a TQ file:
// bsdtar's -s substitutions, --flatten and DOS short names. Pure: names
// come in as UTF-8 text, `/` and `\` both separators, and go out as the
// text to be encoded and stored; the code page's encoding is given.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace tq::cli {

// One -s /OLD/NEW/FLAGS: OLD a POSIX basic regular expression, NEW its
// replacement (`~` the match, `\1` to `\9` its groups, `\~` and `\\`
// themselves), g every match, p each rename printed.
struct Substitution {
  std::string text;  // as given
  std::regex old;
  std::string replacement;
  bool global = false;
  bool print = false;
};

enum class SubstitutionFault {
  none,
  form,        // not /OLD/NEW/ with a delimiter of its own three times
  expression,  // OLD is not a basic regular expression std::regex takes
  group,       // NEW names a group OLD does not have
  flag,        // a flag other than g or p
};

struct ParsedSubstitution {
  Substitution rule;
  SubstitutionFault fault = SubstitutionFault::none;
};
ParsedSubstitution parseSubstitution(std::string_view text);

// The first rule whose OLD matches the name, applied; nullopt when none
// does.
struct Substituted {
  std::string name;
  bool print = false;
};
std::optional<Substituted> substitute(const std::vector<Substitution>& rules, std::string_view name);

// The renaming options of one run.
struct Renaming {
  std::vector<Substitution> substitutions;
  bool flatten = false;     // every folder part dropped
  bool shortNames = false;  // DOS short names for names that do not fit
  bool any() const { return !substitutions.empty() || flatten || shortNames; }
};

// The options of a run from -s's texts, and the first text that is no
// rule, with its fault.
struct ParsedRenaming {
  Renaming renaming;
  SubstitutionFault fault = SubstitutionFault::none;
  std::string faulty;
};
ParsedRenaming parseRenaming(const std::vector<std::string>& substitutions, bool flatten, bool shortNames);

// The bytes a text is stored as in the archive's code page; nullopt where
// it cannot spell the text.
using Encoder = std::function<std::optional<std::string>(std::string_view)>;

// Whether a part is a DOS name as DOS wrote it, ASCII case aside: one to
// eight bytes, then a dot and one to three, of the bytes DOS allows (bytes
// past 0x7F among them).
bool isDosPart(std::string_view stored);

struct RenamedName {
  std::string name;      // the text to store; the original when kept
  bool renamed = false;  // some option changed it
  bool print = false;    // -v aside, the rename is printed (a -s rule with p)
  bool dropped = false;  // -s left nothing of it: left out, as bsdtar does
};

// Two names the options gave one name (folded as a TQ file folds them),
// which no option may do: the earlier and the later member.
struct RenameClash {
  std::size_t first = 0;
  std::size_t second = 0;
};

struct RenameOutcome {
  std::vector<RenamedName> names;  // one a name, in order
  std::vector<RenameClash> clashes;
};

// Each name through the substitutions (which see its separators as `/`),
// then --flatten, then --short-names:
// a name that does not fit (more than 12 bytes stored, a part not 8.3, or
// not spelt by the code page) has each part that is not a DOS name made one
// (upper case, refused characters `_`, a tail `~1`, `~2`, ... that no other
// name of its folder holds); a folder part gets one short name for every
// name below it. The same names in the same order always give the same
// result. A renamed name's separators are `\`.
RenameOutcome renameAll(const std::vector<std::string>& names, const Renaming& renaming, const Encoder& encode);

}  // namespace tq::cli
