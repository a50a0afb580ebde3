// How every sentence of tq shows what it names (a member, a path, an
// archive) and counts: the pieces each wording of tq/words is made of, for
// every front end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tq::cli {

// A member's name, decoded from its code page, as messages and listings
// show it: control characters, and the bytes the code page does not define,
// as `\x1b` (text::kTq).
std::string shownName(std::string_view name);
// Text from elsewhere (a path, an argument, an entry's name, a library's
// sentence) as UTF-8, with controls and every byte that is not UTF-8 escaped.
std::string shownPath(std::string_view path);
// An archive argument as messages name it: "standard input" for -.
std::string shownArchive(const std::string& path);
// The text with ASCII capitals made small, every other byte kept.
// Words for a sentence: "a", "a or b", "a, b or c".
std::string eitherOf(const std::vector<std::string>& words);
// The count and its noun, "1 member", "2 members".
std::string counted(std::uint64_t count, std::string_view noun);

}  // namespace tq::cli
