// What member arguments, patterns and --exclude pick, and the paths create
// and convert store and --strip-components shortens, as pure functions.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tq/lib/picking.h"

namespace tq::cli {
namespace {

TEST(Pattern, MatchesTheWholeNameAsTarsPatternsDo) {
  struct Case {
    std::string_view pattern, name;
    bool matches;
  };
  const Case cases[] = {
      {"*.TXT", "README.TXT", true},
      {"*.TXT", "README.TXT.BAK", false},
      {"*.txt", "README.TXT", true},  // ASCII case ignored
      {"*.TXT", "SUB\\A.TXT", true},  // `*` matches a slash of either kind
      {"*.TXT", "SUB/A.TXT", true},
      {"SUB/*", "SUB\\A.TXT", true},  // and a slash matches the other kind
      {"SUB\\*", "sub/deep/a.txt", true},
      {"SUB?A.TXT", "SUB\\A.TXT", true},  // `?` matches a slash too
      {"?.TXT", "AB.TXT", false},
      {"?.TXT", "\xc3\x87.TXT", true},  // one character, not one byte
      {"*", "", true},
      {"?", "", false},
      {"A*B*C", "AXXBYYC", true},
      {"A*B*C", "AXXBYYCB", false},
      {"A**", "A", true},
      {"[AB].TXT", "B.TXT", true},
      {"[AB].TXT", "C.TXT", false},
      {"[ab].TXT", "B.TXT", true},  // case ignored in a set
      {"[A-C]*", "b.txt", true},    // and in a range
      {"[A-C]*", "D.TXT", false},
      {"[0-9][0-9].DAT", "42.DAT", true},
      {"[!A].TXT", "A.TXT", false},  // negation
      {"[!A].TXT", "B.TXT", true},
      {"[^A-C].TXT", "D.TXT", true},
      {"[]A].TXT", "].TXT", true},  // `]` first is one of the set
      {"[!]].TXT", "].TXT", false},
      {"[A-].TXT", "-.TXT", true},  // a `-` last stands for itself
      {"SUB[/]A", "SUB\\A", true},  // a slash in a set matches either kind
      {"[A", "[A", true},           // an unclosed `[` stands for itself
      {"[A", "A", false},
      {"*[", "X[", true},
      {"[\xc3\x87]*", "\xc3\x87.TXT", true},  // a set of characters past ASCII
      {"\xc3\x87*", "\xc3\xa7.TXT", false},   // only ASCII case is ignored
      {"*\x80", "A\x80", true},               // a byte that is not UTF-8 stands for itself
      // An overlong form is no character: its bytes stand for themselves, so
      // an overlong "/" is no slash and two bytes to `?`.
      {"A\xc0\xaf*", "A/B", false},
      {"?", "\xc0\xaf", false},
      {"??", "\xc0\xaf", true},
      {"?", "\xed\xa0\x80", false},  // nor is a surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchesPattern(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
  }
}

TEST(Pick, ANameThenAFolderThenAPattern) {
  struct Case {
    std::string_view label;
    std::vector<std::string> arguments, excluded;
    std::vector<bool> taken;
    std::vector<std::size_t> unpicked = {};
  };
  // 0x80 is U+00C7 in code page 437.
  const std::vector<std::string> stored = {"README.TXT", "SUB\\A.TXT", "SUB\\DEEP\\B.DAT",
                                           "SUBWAY",     "\x80.TXT",   "sub*"};
  const std::vector<std::string> text = {"README.TXT", "SUB\\A.TXT",   "SUB\\DEEP\\B.DAT",
                                         "SUBWAY",     "\xc3\x87.TXT", "sub*"};
  std::vector<Named> names;
  for (std::size_t k = 0; k < stored.size(); ++k) {
    names.push_back({stored[k], text[k]});
  }
  const Case cases[] = {
      {"none named: every name", {}, {}, {1, 1, 1, 1, 1, 1}},
      {"a name, case and slash folded", {"sub/a.txt"}, {}, {0, 1, 0, 0, 0, 0}},
      {"a folder", {"SUB"}, {}, {0, 1, 1, 0, 0, 0}},
      {"a folder with either slash", {"sub/", "SUB\\DEEP\\"}, {}, {0, 1, 1, 0, 0, 0}},
      {"a pattern", {"*.TXT"}, {}, {1, 1, 0, 0, 1, 0}},
      {"a pattern below a folder", {"SUB/*"}, {}, {0, 1, 1, 0, 0, 0}},
      {"a name before a pattern it also is", {"SUB*"}, {}, {0, 0, 0, 0, 0, 1}},
      {"the stored bytes", {"\x80.TXT"}, {}, {0, 0, 0, 0, 1, 0}},
      {"the decoded name", {"\xc3\x87.txt"}, {}, {0, 0, 0, 0, 1, 0}},
      {"./ dropped", {"./README.TXT", "././SUB/"}, {}, {1, 1, 1, 0, 0, 0}},
      {"`.` is every name", {"."}, {}, {1, 1, 1, 1, 1, 1}},
      {"what picks nothing", {"README.TXT", "NONE", "*.EXE", "SU"}, {}, {1, 0, 0, 0, 0, 0}, {1, 2, 3}},
      {"excluded by pattern", {}, {"*.TXT"}, {0, 0, 1, 1, 0, 1}},
      {"excluded by folder", {}, {"sub"}, {1, 0, 0, 1, 1, 1}},
      {"excluded below any folder", {}, {"DEEP", "a.txt"}, {1, 0, 0, 1, 1, 1}},
      {"an exclusion does not unpick an argument", {"README.TXT"}, {"README.TXT"}, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Picked picked = pick(names, c.arguments, c.excluded);
    EXPECT_EQ(picked.taken, c.taken);
    EXPECT_EQ(picked.unpicked, c.unpicked);
  }
}

// --exclude tries each tail of a name in time linear in the name; what it
// leaves out is what pickedAs says of the whole name or of some tail.
TEST(Exclude, LeavesOutWhatPicksTheNameOrATailOfIt) {
  const auto byEveryTail = [](std::string_view pattern, const Named& name) {
    if (pickedAs(pattern, name) != PickedAs::nothing) {
      return true;
    }
    std::vector<std::size_t> stored, text;
    for (const auto& [from, into] : {std::pair{name.stored, &stored}, std::pair{name.text, &text}}) {
      for (std::size_t at = 1; at < from.size(); ++at) {
        if ((from[at - 1] == '/' || from[at - 1] == '\\') && from[at] != '/' && from[at] != '\\') {
          into->push_back(at);
        }
      }
    }
    for (std::size_t k = 0; k < stored.size() && k < text.size(); ++k) {
      if (pickedAs(pattern, {name.stored.substr(stored[k]), name.text.substr(text[k])}) != PickedAs::nothing) {
        return true;
      }
    }
    return false;
  };
  const std::vector<std::pair<std::string, std::string>> names = {
      {"A/B/C.TXT", "A/B/C.TXT"},
      {"A\\B\\C.TXT", "A\\B\\C.TXT"},
      {"X//Y/Z", "X//Y/Z"},
      {"\x80/\x80.TXT", "\xc3\x87/\xc3\x87.TXT"},
      {".git/HEAD", ".git/HEAD"},
      {"a/b.c/d", "a/b.c/d"},
      {"D/\xff/E", "D/\xff/E"},
      {"ONE", "ONE"},
      {"A/", "A/"},
  };
  const std::vector<std::string> patterns = {
      "C.TXT", "b/c.txt", "B",    "b/",      ".git",       "Y",       "Z",   "*",         "?",
      "*.TXT", "B*",      "?/C*", "[AB]/*",  "[!A]/C.TXT", "*/C.TXT", "b*c", "\xc3\x87*", "\xc3\x87.TXT",
      "?.TXT", "*Y*",     "[",    "[a-c].?", "D/?/E",      "?/E",     "A/",  ".",         "",
      "E*",    "*E",      "ONE",  "O?E*"};
  for (const auto& [stored, text] : names) {
    for (const std::string& pattern : patterns) {
      const Named name{stored, text};
      EXPECT_EQ(excludes(pattern, name), byEveryTail(pattern, name)) << pattern << " " << text;
    }
  }
}

TEST(StoredPath, DropsLeadingDotPartsAndTheRoot) {
  struct Case {
    std::string_view path;
    std::string stored;
    bool rooted;
  };
  const Case cases[] = {
      {"A.TXT", "A.TXT", false},
      {"./A.TXT", "A.TXT", false},
      {"././/SUB\\A", "SUB\\A", false},
      {".\\A.TXT", "A.TXT", false},
      {"/TMP/A", "TMP/A", true},
      {"//./A", "A", true},
      {"\\A", "A", true},
      {"../A", "../A", false},
      {".", "", false},
      {"./", "", false},
      {"SUB/./A", "SUB/./A", false},
      {".A", ".A", false},
  };
  for (const Case& c : cases) {
    const Relative relative = storedPath(c.path);
    EXPECT_EQ(relative.path, c.stored) << c.path;
    EXPECT_EQ(relative.rooted, c.rooted) << c.path;
  }
}

TEST(StrippedName, DropsTheFirstParts) {
  struct Case {
    std::string_view name;
    unsigned parts;
    std::optional<std::string> stripped;
  };
  const Case cases[] = {
      {"A\\B\\C", 0, "A\\B\\C"}, {"A\\B\\C", 1, "B\\C"}, {"A/B\\C", 2, "C"},          {"A\\B\\C", 3, std::nullopt},
      {"A", 1, std::nullopt},    {"A\\\\B", 1, "B"},     {"A\\B\\", 2, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strippedName(c.name, c.parts), c.stripped) << c.name << " " << c.parts;
  }
}

}  // namespace
}  // namespace tq::cli
