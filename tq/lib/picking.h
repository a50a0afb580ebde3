// Which members a command's arguments pick, as tar's users expect: a name,
// then a folder, then a pattern; what --exclude leaves out; and the paths
// create and convert store and --strip-components shortens. Pure: list,
// extract and convert (and any command that picks) share it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tq/lib/archive.h"

namespace tq::cli {

// Whether the pattern matches the whole name: `*` any run of characters,
// `?` one, `[...]` one of a set (`a-z` a range, `!` or `^` first for any
// character outside it, `]` first for itself); a `[` that is never closed
// stands for itself. ASCII case is ignored, `/` and `\` are one character
// on either side, and `*` and `?` match them too, as tar's patterns do by
// default. Text is UTF-8; a byte that is not stands for itself.
bool matchesPattern(std::string_view pattern, std::string_view name);

// Whether the argument holds `*`, `?` or `[`.
bool isPattern(std::string_view argument);

// A member's name as picking sees it: the bytes stored and the text they
// spell (the same bytes for a name of another format).
struct Named {
  std::string_view stored;
  std::string_view text;
};

// How an argument picks a name, best first.
enum class PickedAs { nothing, name, folder, pattern };

// The best way the argument picks the name: equal once ASCII case and kind
// of slash are folded, a folder above it (`D`, `D/` and `D\` pick D\X), or
// a pattern matching it whole. Leading `./` parts of the argument are
// dropped; an argument of none but them (`.`) is the folder of every name.
PickedAs pickedAs(std::string_view argument, const Named& name);

// Whether an --exclude pattern leaves the name out: it picks the name, or
// the part of it after some slash (`--exclude .git` leaves out every
// `.git` folder and what lies below it, as tar's does).
bool excludes(std::string_view pattern, const Named& name);

struct Picked {
  std::vector<bool> taken;            // one a name, in order
  std::vector<std::size_t> unpicked;  // the arguments that pick nothing
};

// Each argument takes the names it picks the best way any name is picked
// by it (a name equal to it before a folder, a folder before a pattern);
// no argument takes every name. The excluded names are then left out; an
// argument whose names are all excluded still picked them.
Picked pick(const std::vector<Named>& names, const std::vector<std::string>& arguments,
            const std::vector<std::string>& excluded);

// The same over a TQ archive's members, their names decoded for the text.
Picked pickMembers(const std::vector<Member>& members, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& excluded);

// A path as create and convert store it: every leading `./` dropped, and a
// leading `/` or `\` (rooted says whether there was one), as tar stores
// them.
struct Relative {
  std::string path;
  bool rooted = false;
};
Relative storedPath(std::string_view path);

// The name with its first `parts` parts dropped, separators of either kind
// between them, as --strip-components asks; nullopt when it has no more
// parts than that.
std::optional<std::string> strippedName(std::string_view name, unsigned parts);

}  // namespace tq::cli
