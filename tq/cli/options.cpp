/*
 * Each function adds options to a CLI11 command and binds them to variables of the caller, which
 * are written during parsing and so must outlive it. Values are checked by validators first, and
 * the callbacks rely on that, as they map any value they do not expect to a default.
 */
#include "tq/cli/options.h"

#include "tq/bridges/hash/hash.h"
#include "tq/place/context.h"

namespace tq::cli {

// CLI11 takes an empty string as acceptance and anything else as the message, such as "takes plain
// or framed, not zip". Both arguments are captured by value because the validator is used long
// after this call has returned.
CLI::Validator takes(const std::string& what, std::function<bool(const std::string&)> accepts) {
  return CLI::Validator(
      [what, accepts](std::string& value) {
        return accepts(value) ? std::string() : "takes " + what + ", not " + value;
      },
      "", "");
}

namespace {

// The code pages by number, as the help lists them: "437, 737, ... or 950".
std::string codePageList() {
  std::vector<std::string> numbers;
  for (const format::CodePage page : format::codePages()) {
    numbers.push_back(std::to_string(format::codePageNumber(page)));
  }
  return eitherOf(numbers);
}

}  // namespace

// The callback treats everything but "plain" as framed, which holds because the check has already
// refused other words. Without the option layout is left as it was.
void addLayoutOption(CLI::App& command, AskedLayout& layout) {
  command
      .add_option_function<std::string>(
          "--layout",
          [&layout](const std::string& value) { layout = value == "plain" ? AskedLayout::plain : AskedLayout::framed; },
          "Read the archive as this layout (plain or framed) instead of telling it by its bytes")
      ->type_name("plain|framed")
      ->check(takes("plain or framed", [](const std::string& value) { return value == "plain" || value == "framed"; }));
}

// An option bound to a vector would by default take several values in a row. Limiting it to one
// per use keeps "--exclude PATTERN ARCHIVE" from swallowing ARCHIVE, while TakeAll gathers the
// patterns of repeated uses.
void addExcludeOption(CLI::App& command, std::vector<std::string>& excluded, const std::string& matched) {
  command.add_option("--exclude", excluded, "Leave out the " + matched + " this pattern picks, and what lies below it")
      ->type_name("PATTERN")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

void addStripOption(CLI::App& command, unsigned& parts) {
  command
      .add_option("--strip-components", parts,
                  "Drop the first N parts of each stored name, skipping names of N parts or fewer")
      ->type_name("N")
      // An empty N would otherwise read as 0.
      ->check(CLI::Validator([](const std::string& n) { return n.empty() ? "takes a number, not an empty value" : ""; },
                             ""));
}

// The substitutions are kept in the order given, which matters since the first that matches
// applies. As with --exclude, each -s takes one value, so the arguments after it stay arguments.
void addRenamingOptions(CLI::App& command, std::vector<std::string>& substitutions, bool& flatten, bool& shortNames) {
  command
      .add_option("-s", substitutions,
                  "Rename by a basic regular expression, as bsdtar does (~ the match, \\1 to \\9 its groups, g "
                  "every match, p print); the first that matches applies")
      ->type_name("/OLD/NEW/[gp]")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  command.add_flag("--flatten", flatten, "Drop every folder part of the stored names");
  command.add_flag("--short-names", shortNames, "Give each name that does not fit a DOS short name (8.3, ~1, ~2, ...)");
}

// The check accepts exactly the names hashNamed knows, which loadHasher counts on. The option is
// returned so that the caller can configure it further.
CLI::Option* addHashOption(CLI::App& command, std::string& hash, const std::string& help) {
  return command.add_option("--hash", hash, help)
      ->type_name("md5|sha1|sha256")
      ->check(takes("md5, sha1 or sha256", [](const std::string& value) { return hashNamed(value).has_value(); }));
}

// One callback sets both page and choice, so they cannot disagree: "737" gives that page and
// given, "auto" gives 437 and guessed. Without the option neither is touched.
void addCodePageOption(CLI::App& command, format::CodePage& page, PageChoice& choice, bool guesses) {
  // Built once, so the help and the refusal list the same pages.
  const std::string pages = guesses ? codePageList() + ", or auto to guess it from the names" : codePageList();
  command
      .add_option_function<std::string>(
          "-e,--code-page",
          [&page, &choice](const std::string& value) {
            // A guess reads the names as 437 first.
            page = format::codePageNumbered(value).value_or(format::CodePage::cp437);
            choice = value == "auto" ? PageChoice::guessed : PageChoice::given;
          },
          "The DOS code page the names are stored in (437 unless given): " + pages)
      ->type_name("CP")
      ->check(takes("a code page tq knows (" + pages + ")", [guesses](const std::string& value) {
        // "auto" passes only where the command guesses, so elsewhere the callback never sets
        // guessed.
        return format::codePageNumbered(value).has_value() || (guesses && value == "auto");
      }));
}

}  // namespace tq::cli
