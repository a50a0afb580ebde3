// The shell completions of tq: the bash one loaded and asked to complete, and
// all three held to what the built program's help says, so that a command,
// an option or an extension of convert cannot be added without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "support/scratch.h"

namespace tq::test {
namespace {

#ifndef _WIN32

// Holds the completion files for bash, zsh and fish to the help text of the built program. The
// help is parsed into sets of options and commands and into ordered lists of extensions and code
// pages. The bash file is run and asked for its candidates, while the zsh and fish files are
// searched as text and, where their shell is installed, parsed by it. The help is the reference
// throughout, so a change to its headings or indentation must be followed in the patterns here.
// None of it is built on Windows.
const std::string kBash = TQ_COMPLETIONS_DIR "/tq.bash";
const std::string kZsh = TQ_COMPLETIONS_DIR "/_tq";
const std::string kFish = TQ_COMPLETIONS_DIR "/tq.fish";

using Words = std::set<std::string>;

// Gathers the lines into a set, so order and repeats do not count. Blank lines are dropped because
// printf still prints one line end when COMPREPLY is empty; without that, no candidates would not
// compare equal to an empty set.
Words lines(const std::string& text) {
  Words words;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) {
      words.insert(line);
    }
  }
  return words;
}

// What the bash completion offers for the words typed, the last one partial.
Words bashCompletes(const std::vector<std::string>& typed) {
  // Each word goes in single quotes, so an empty last word still counts as a word; a word may not
  // itself hold a single quote.
  std::string words;
  for (const std::string& word : typed) {
    words += " '" + word + "'";
  }
  // Calls _tq directly with the variables bash would set. COMP_CWORD counts from 0, so {"tq",
  // "ex"} gives 1, and typed must hold at least one word.
  const std::string script = "source '" + kBash + "'; COMP_WORDS=(" + words +
                             "); COMP_CWORD=" + std::to_string(typed.size() - 1) +
                             "; _tq; printf '%s\\n' \"${COMPREPLY[@]}\"";
  // The two options keep the user's own startup files from changing the result.
  const ProcessResult run = runHostProgram("bash", {"--norc", "--noprofile", "-c", script}, "");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return lines(run.out);
}

// The options a help text lists, each spelling apart ("-O,--to-stdout" gives
// both), and the commands it lists.
struct Help {
  Words options;
  Words commands;
};

Help helpOf(const std::vector<std::string>& arguments) {
  const ProcessResult run = runProgram(TQ_PATH, arguments, "");
  EXPECT_EQ(run.status, 0) << run.err;
  Help help;
  bool inCommands = false;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) {
    // Turned on by the heading and kept on while lines are indented, so the first line that is not
    // ends the list of commands.
    inCommands = line == "Subcommands:" || (inCommands && line.starts_with("  "));
    std::smatch found;
    if (std::regex_search(line, found, std::regex("^  (-[^ ]*)"))) {
      std::istringstream spellings(found[1].str());
      for (std::string spelling; std::getline(spellings, spelling, ',');) {
        help.options.insert(spelling);
      }
    } else if (inCommands && std::regex_search(line, found, std::regex("^  ([a-z]+)"))) {
      help.commands.insert(found[1].str());
    }
  }
  return help;
}

// The extensions convert's help lists, without their dots.
std::vector<std::string> helpExtensions() {
  const std::string out = runProgram(TQ_PATH, {"convert", "--help"}, "").out;
  std::vector<std::string> extensions;
  // The last character must be a letter or digit, so .tar.gz gives tar.gz and a full stop or comma
  // after an extension is left out.
  const std::regex extension("\\.([a-z0-9.]*[a-z0-9])");
  const std::size_t from = out.find("The extensions convert knows:");
  EXPECT_NE(from, std::string::npos) << out;
  // Everything from the heading to the end of the help is scanned, so any dotted word added after
  // the list would be taken for an extension.
  const std::string footer = out.substr(from);
  for (std::sregex_iterator it(footer.begin(), footer.end(), extension), end; it != end; ++it) {
    extensions.push_back((*it)[1].str());
  }
  return extensions;
}

// The extensions a completion file lists on the line that holds them.
std::vector<std::string> fileExtensions(const std::string& path, const std::string& pattern) {
  // The pattern's first group must hold the whole list, parted by white space. The order is kept,
  // so the callers' comparisons also demand the order of the help. Without a match the group is
  // empty, and so is the result.
  const std::string text = readFile(path);
  std::smatch found;
  EXPECT_TRUE(std::regex_search(text, found, std::regex(pattern))) << path;
  std::vector<std::string> extensions;
  std::istringstream words(found[1].str());
  for (std::string word; words >> word;) {
    extensions.push_back(word);
  }
  return extensions;
}

class TqCompletion : public ScratchTest {};

TEST_F(TqCompletion, BashCompletesCommandsOptionsValuesAndFiles) {
  makeFiles({{"README.TQ", ""}, {"RECORDS/", ""}, {"OTHER", ""}});
  struct Case {
    std::vector<std::string> typed;
    Words offered;
  };
  // Interactive bash splits words at =, so --layout=p may arrive as one word or as three. The
  // candidate is the whole --layout=plain in the first case and only plain in the second. For RE,
  // list offers both the archive and the folder, but -C and unmount only the folder.
  const Case cases[] = {
      {{"tq", "ex"}, {"extract"}},
      {{"tq", "c"}, {"check", "create", "convert"}},
      {{"tq", "--v"}, {"--version"}},
      {{"tq", "list", "--j"}, {"--json"}},
      {{"tq", "extract", "--t"}, {"--to-stdout"}},
      {{"tq", "check", "--layout", "f"}, {"framed"}},
      {{"tq", "list", "--layout=p"}, {"--layout=plain"}},
      {{"tq", "list", "--layout", "=", "p"}, {"plain"}},
      {{"tq", "list", "--layout", "="}, {"plain", "framed"}},
      {{"tq", "convert", "X.TQ", "-", "--format=7"}, {"--format=7z"}},
      {{"tq", "convert", "X.TQ", "-", "--format", "tar."}, {"tar.gz", "tar.bz2", "tar.xz", "tar.zst"}},
      {{"tq", "extract", "-C", "RE"}, {"RECORDS"}},
      {{"tq", "list", "RE"}, {"README.TQ", "RECORDS"}},
      {{"tq", "unmount", "RE"}, {"RECORDS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    EXPECT_EQ(bashCompletes(c.typed), c.offered);
  }
}

TEST_F(TqCompletion, EveryCompletionKnowsWhatTheHelpLists) {
  const Help top = helpOf({"--help"});
  // With no commands parsed, the loops below would pass without checking anything.
  ASSERT_FALSE(top.commands.empty());
  // A command this build lacks (one left out for a missing library) may
  // still be completed: the installed completion serves every build.
  const Words offered = bashCompletes({"tq", ""});
  for (const Words& listed : {top.commands, top.options}) {
    for (const std::string& word : listed) {
      EXPECT_EQ(offered.count(word), 1u) << word;
    }
  }
  const std::string zsh = readFile(kZsh);
  const std::string fish = readFile(kFish);
  for (const std::string& command : top.commands) {
    SCOPED_TRACE(command);
    const Words options = helpOf({command, "--help"}).options;
    // Equality, unlike the check above, also fails on an option bash offers that the help does not
    // list.
    EXPECT_EQ(bashCompletes({"tq", command, "-"}), options);
    EXPECT_NE(zsh.find("\n      " + command + ")"), std::string::npos);
    EXPECT_NE(fish.find("-a " + command + " "), std::string::npos);
    for (const std::string& option : options) {
      SCOPED_TRACE(option);
      // The characters on either side keep a short option from being found inside a long one, such
      // as -q in --quiet.
      EXPECT_TRUE(std::regex_search(zsh, std::regex("[^-a-z]" + option + "[^-a-z]")));
      const bool isLong = option.starts_with("--");
      // The fish file writes options without their dashes: --json is sought as "-l json" and -e as
      // "-s e".
      EXPECT_NE(fish.find((isLong ? "-l " : "-s ") + option.substr(isLong ? 2 : 1)), std::string::npos);
    }
  }
}

TEST_F(TqCompletion, TheExtensionsAreThoseConvertKnows) {
  const std::vector<std::string> known = helpExtensions();
  // Two empty lists would compare equal, so the help must yield something first.
  ASSERT_GE(known.size(), 2u);
  EXPECT_EQ(fileExtensions(kBash, "local extensions=\"([^\"]*)\""), known);
  EXPECT_EQ(fileExtensions(kZsh, "local -a extensions=\\(([^)]*)\\)"), known);
  EXPECT_EQ(fileExtensions(kFish, "set -l tq_extensions ([^\\n]*)"), known);
}

TEST_F(TqCompletion, TheCodePagesAreThoseTheHelpLists) {
  const std::string out = runProgram(TQ_PATH, {"extract", "--help"}, "").out;
  std::smatch found;
  ASSERT_TRUE(std::regex_search(out, found, std::regex("unless given\\): ([0-9, or]*)"))) << out;
  std::vector<std::string> known;
  // A named copy, because the iterator below points into the string and a temporary would be gone
  // by then.
  const std::string listed = found[1].str();
  const std::regex number("[0-9]+");
  for (std::sregex_iterator it(listed.begin(), listed.end(), number), end; it != end; ++it) {
    known.push_back(it->str());
  }
  ASSERT_GE(known.size(), 19u);
  EXPECT_EQ(fileExtensions(kBash, "local codepages=\"([^\"]*)\""), known);
  EXPECT_EQ(fileExtensions(kZsh, "local -a codepages=\\(([^)]*)\\)"), known);
  EXPECT_EQ(fileExtensions(kFish, "set -l tq_codepages ([^\\n]*)"), known);
  // The candidates must be exactly the listed pages that begin with 86.
  EXPECT_EQ(bashCompletes({"tq", "list", "-e", "86"}), (Words{"860", "861", "863", "865", "866", "869"}));
  EXPECT_EQ(bashCompletes({"tq", "extract", "--code-page=93"}), (Words{"--code-page=932", "--code-page=936"}));
  // auto guesses from an archive's names, which create has none of.
  EXPECT_NE(runProgram(TQ_PATH, {"create", "--help"}, "").out.find("unless given): 437"), std::string::npos);
  EXPECT_NE(out.find(", or auto to guess it from the names"), std::string::npos) << out;
  EXPECT_EQ(bashCompletes({"tq", "extract", "-e", "a"}), (Words{"auto"}));
  EXPECT_EQ(bashCompletes({"tq", "list", "--code-page=a"}), (Words{"--code-page=auto"}));
  // create takes names as text, so here auto must not be offered.
  EXPECT_EQ(bashCompletes({"tq", "create", "-e", "a"}), Words{});
}

// Only where the shell is there: nothing is installed for the test.
TEST_F(TqCompletion, ZshAndFishReadTheirFiles) {
  for (const auto& [shell, file] : {std::pair<std::string, std::string>{"zsh", kZsh}, {"fish", kFish}}) {
    SCOPED_TRACE(shell);
    if (runHostProgram("sh", {"-c", "command -v " + shell}, "").status != 0) {
      // Printed rather than skipped through gtest, whose skip would return before the other shell
      // had its turn.
      std::cout << "[ SKIPPED  ] " << shell << " is not installed\n";
      continue;
    }
    // With -n both shells parse the file without running it, so this finds syntax errors only.
    const ProcessResult run = runHostProgram(shell, {"-n", file}, "");
    EXPECT_EQ(run.status, 0) << run.err;
  }
}

#endif

}  // namespace
}  // namespace tq::test
