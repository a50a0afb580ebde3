// tq's command line: the subcommands, their options and their help, parsed
// by CLI11; its errors become tq's sentences (cli_messages.h) and status 2.
#include "tq/cli/tq.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iterator>
#include <map>
#include <variant>

#include "format/code_page.h"
#include "tq/cli/cli_messages.h"
#include "tq/cli/commands.h"
#include "tq/lib/formats.h"
#include "tq/place/standard_streams.h"
#include "tq_version.h"

namespace tq::cli {
namespace {

constexpr const char* kMemberHelp =
    "Members to pick: a name, a folder, or a pattern of *, ? and [...] (ASCII case and kind of slash ignored)";

// A validator whose refusal reads "OPTION takes ..., not VALUE".
CLI::Validator takes(const std::string& what, std::function<bool(const std::string&)> accepts) {
  return CLI::Validator(
      [what, accepts](std::string& value) {
        return accepts(value) ? std::string() : "takes " + what + ", not " + value;
      },
      "", "");
}

void addLayoutOption(CLI::App& command, std::string& layout) {
  command
      .add_option("--layout", layout,
                  "Read the archive as this layout (plain or framed) instead of telling it by its bytes")
      ->type_name("plain|framed")
      ->check(takes("plain or framed", [](const std::string& value) { return value == "plain" || value == "framed"; }));
}

// A pattern a name, once an occurrence, as often as given.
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

// -s, --flatten and --short-names, the names create and convert store.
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

// The code pages by number, as the help lists them: "437, 737, ... or 950".
std::string codePageList() {
  std::vector<std::string> numbers;
  for (const format::CodePage page : format::codePages()) {
    numbers.push_back(std::to_string(format::codePageNumber(page)));
  }
  return eitherOf(numbers);
}

void addCodePageOption(CLI::App& command, std::string& page, bool guesses) {
  const std::string pages = guesses ? codePageList() + ", or auto to guess it from the names" : codePageList();
  command.add_option("-e,--code-page", page, "The DOS code page the names are stored in (437 unless given): " + pages)
      ->type_name("CP")
      ->check(takes("a code page tq knows (" + pages + ")", [guesses](const std::string& value) {
        return format::codePageNumbered(value).has_value() || (guesses && value == "auto");
      }));
}

AskedLayout askedLayout(const std::string& layout) {
  if (layout == "plain") {
    return AskedLayout::plain;
  }
  return layout == "framed" ? AskedLayout::framed : AskedLayout::byRule;
}

struct Parsed {
  ListOptions list;
  CheckOptions check;
  ExtractOptions extract;
  CreateOptions create;
  ConvertOptions convert;
  MountOptions mount;
  UnmountOptions unmount;
  AddOptions add;
  DeleteOptions del;
  RenameOptions rename;
  DiffOptions diff;
  std::string diffLayout;
  std::string editLayout;
  std::string listLayout, checkLayout, extractLayout, mountLayout;
  std::string codePage;  // the entered command's, "" where none is given
  bool listLong = false;
  bool listJson = false;
};

void describeList(CLI::App* list, Parsed& parsed) {
  auto* longForm = list->add_flag("-l,-v", parsed.listLong,
                                  "A line of layout, members and size, then offset, size and name of each member");
  list->add_flag("--json", parsed.listJson, "One JSON object: layout, size and members")->excludes(longForm);
  addLayoutOption(*list, parsed.listLayout);
  addCodePageOption(*list, parsed.codePage, true);
  addExcludeOption(*list, parsed.list.excluded, "members");
  list->add_option("ARCHIVE", parsed.list.archive, "The TQ file, - for standard input")->required();
  list->add_option("MEMBER", parsed.list.members, kMemberHelp);
}

void describeCheck(CLI::App* check, Parsed& parsed) {
  check->add_flag("--salvage", parsed.check.salvage, "Also list what extract --salvage would take");
  addLayoutOption(*check, parsed.checkLayout);
  addCodePageOption(*check, parsed.codePage, true);
  check->add_option("ARCHIVE", parsed.check.archive, "The TQ file, - for standard input")->required();
}

void describeExtract(CLI::App* extract, Parsed& parsed) {
  extract->add_option("-C", parsed.extract.folder, "Unpack into this folder, created if missing")->type_name("DIR");
  extract->add_flag("--folder", parsed.extract.ownFolder,
                    "Unpack into a new folder named after the archive (GAMES.TQ into GAMES), inside -C's");
  auto* keep = extract->add_flag("-k,--keep-old-files", parsed.extract.keepExisting,
                                 "Refuse the whole run, before any write, if a member's file exists");
  extract->add_flag("--skip-old-files", parsed.extract.skipOld, "Skip each member whose file exists, unpack the rest")
      ->excludes(keep);
  addStripOption(*extract, parsed.extract.stripComponents);
  addExcludeOption(*extract, parsed.extract.excluded, "members");
  extract->add_flag("-O,--to-stdout", parsed.extract.toStandardOutput,
                    "Write the members' bytes to standard output, one after another, and nothing to disk");
  extract->add_flag("-v", parsed.extract.verbose, "Print each name as it is unpacked");
  extract->add_flag("-q", parsed.extract.quiet, "Show no progress");
  extract->add_flag("--salvage", parsed.extract.salvage, "Take what is whole from a damaged TQ file");
  addLayoutOption(*extract, parsed.extractLayout);
  addCodePageOption(*extract, parsed.codePage, true);
  extract->add_option("ARCHIVE", parsed.extract.archive, "The TQ file, - for standard input")->required();
  extract->add_option("MEMBER", parsed.extract.members, kMemberHelp);
}

void describeCreate(CLI::App* create, Parsed& parsed) {
  create->add_flag("--framed", parsed.create.framed, "Write tqpak's framed layout instead of the plain one");
  auto* force = create->add_flag("--force", parsed.create.force, "Replace the target even if it is not a TQ file");
  create
      ->add_flag("-k,--keep-old-files", parsed.create.keepExisting,
                 "Refuse the run, before any write, if the target exists; never replace it")
      ->excludes(force);
  create->add_flag("-v", parsed.create.verbose, "Print each name as its member is written");
  create->add_flag("-q", parsed.create.quiet, "Show no progress");
  create->add_option("-C", parsed.create.folder, "Find the files in this folder (ARCHIVE and -T stay where tq started)")
      ->type_name("DIR");
  create
      ->add_option("-T,--files-from", parsed.create.lists,
                   "Add the files named in this file, one a line (- reads standard input)")
      ->type_name("FILE")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  addExcludeOption(*create, parsed.create.excluded, "files");
  create->add_flag("--dereference", parsed.create.dereference, "Follow symbolic links, storing what they lead to");
  addRenamingOptions(*create, parsed.create.substitutions, parsed.create.flatten, parsed.create.shortNames);
  addCodePageOption(*create, parsed.codePage, false);
  create->add_option("ARCHIVE", parsed.create.archive, "The TQ file to write, - for standard output")->required();
  create->add_option("FILE", parsed.create.inputs, "Files, and folders whose files are added");
}

void describeConvert(CLI::App* convert, Parsed& parsed) {
  convert->add_flag("--framed", parsed.convert.framed, "A TQ target in the framed layout");
  auto* force = convert->add_flag("--force", parsed.convert.force, "Replace the target even if it is not an archive");
  convert
      ->add_flag("-k,--keep-old-files", parsed.convert.keepExisting,
                 "Refuse the run, before any write, if the target exists; never replace it")
      ->excludes(force);
  convert->add_flag("-v", parsed.convert.verbose, "Print each name as its member is written");
  convert->add_flag("-q", parsed.convert.quiet, "Show no progress");
  addStripOption(*convert, parsed.convert.stripComponents);
  addExcludeOption(*convert, parsed.convert.excluded, "members");
  addRenamingOptions(*convert, parsed.convert.substitutions, parsed.convert.flatten, parsed.convert.shortNames);
  addCodePageOption(*convert, parsed.codePage, true);
  const std::string extensions = extensionList();
  convert
      ->add_option("--format", parsed.convert.format,
                   "Write this format, named by one of the extensions below, whatever the target's name (needed for -)")
      ->type_name("EXT")
      ->check(takes("an extension convert knows (" + extensions + ")",
                    [](const std::string& value) { return formatByName(value).has_value(); }));
  convert->add_option("SOURCE", parsed.convert.source, "The archive to read, - for standard input")->required();
  convert->add_option("TARGET", parsed.convert.target, "The archive to write, - for standard output")->required();
  convert->add_option("MEMBER", parsed.convert.members, kMemberHelp);
  convert->footer("The extensions convert knows: " + extensions + ".");
}

void describeMount(CLI::App* mount, Parsed& parsed) {
  mount->add_flag("-f", parsed.mount.foreground, "Stay in the foreground until unmounted or interrupted");
  addLayoutOption(*mount, parsed.mountLayout);
  addCodePageOption(*mount, parsed.codePage, true);
  mount->add_option("ARCHIVE", parsed.mount.archive, "The TQ file")->required();
  mount->add_option("DIR", parsed.mount.folder, "The folder to mount it on")->required();
}

void describeUnmount(CLI::App* unmount, Parsed& parsed) {
  unmount->add_option("DIR", parsed.unmount.folder, "The folder")->required();
}

// add, delete and rename: the archive changed in place.
void describeEditing(CLI::App* command, EditOptions& edit, std::string& layout) {
  command->add_flag("-q", edit.quiet, "Show no progress");
  addLayoutOption(*command, layout);
  command->add_option("ARCHIVE", edit.archive, "The TQ file to change")->required();
}

void describeAdd(CLI::App* add, Parsed& parsed) {
  add->add_flag("-k,--keep-old-files", parsed.add.keepExisting,
                "Refuse the run if the archive holds a name already, instead of replacing that member");
  add->add_flag("-v", parsed.add.verbose, "Print each name the renaming options change");
  add->add_option("-C", parsed.add.folder, "Find the files in this folder (ARCHIVE and -T stay where tq started)")
      ->type_name("DIR");
  add->add_option("-T,--files-from", parsed.add.lists,
                  "Add the files named in this file, one a line (- reads standard input)")
      ->type_name("FILE")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  addExcludeOption(*add, parsed.add.excluded, "files");
  add->add_flag("--dereference", parsed.add.dereference, "Follow symbolic links, storing what they lead to");
  addRenamingOptions(*add, parsed.add.substitutions, parsed.add.flatten, parsed.add.shortNames);
  addCodePageOption(*add, parsed.codePage, true);
  describeEditing(add, parsed.add.edit, parsed.editLayout);
  add->add_option("FILE", parsed.add.inputs, "Files, and folders whose files are added");
}

void describeDelete(CLI::App* del, Parsed& parsed) {
  addCodePageOption(*del, parsed.codePage, true);
  describeEditing(del, parsed.del.edit, parsed.editLayout);
  del->add_option("MEMBER", parsed.del.members, kMemberHelp)->required();
}

void describeRename(CLI::App* rename, Parsed& parsed) {
  addCodePageOption(*rename, parsed.codePage, true);
  describeEditing(rename, parsed.rename.edit, parsed.editLayout);
  rename->add_option("OLD", parsed.rename.from, "The member, or the folder, to rename")->required();
  rename->add_option("NEW", parsed.rename.to, "Its new name")->required();
}

void describeDiff(CLI::App* diff, Parsed& parsed) {
  diff->add_flag("--all", parsed.diff.all, "Also name the files of DIR that no member names");
  diff->add_flag("--json", parsed.diff.json, "The differences as a JSON array");
  addLayoutOption(*diff, parsed.diffLayout);
  addCodePageOption(*diff, parsed.codePage, true);
  diff->add_option("ARCHIVE", parsed.diff.archive, "The TQ file, - for standard input")->required();
  diff->add_option("OTHER", parsed.diff.other, "A folder, or another TQ file")->required();
  diff->footer("Exit status: 0 when all is the same, 1 when something differs, 2 for trouble.");
}

constexpr const char* kAbout =
    "tq: list, check, extract, compare, create, change, convert and mount TQ files of either layout";

struct Command {
  const char* name;
  const char* summary;
  void (*describe)(CLI::App* command, Parsed& parsed);
};

constexpr Command kCommands[] = {
    {"list", "List the members of a TQ file, one name a line", describeList},
    {"check", "Read a TQ file whole and say whether it is sound", describeCheck},
    {"extract", "Unpack the members of a TQ file, or the ones named", describeExtract},
    {"diff", "Compare a TQ file with a folder or with another TQ file", describeDiff},
    {"create", "Pack files and folders into a new TQ file", describeCreate},
    {"add", "Add files to a TQ file, replacing the members of their names", describeAdd},
    {"delete", "Delete members from a TQ file", describeDelete},
    {"rename", "Rename a member, or a folder of members, of a TQ file", describeRename},
    {"convert", "Convert between TQ and tar, zip, 7z or cpio, chosen by the target's extension", describeConvert},
    {"mount", "Show a TQ file as a read-only folder until unmounted", describeMount},
    {"unmount", "Unmount a folder that tq mount made", describeUnmount},
};

bool isCommandName(const std::string& word) {
  return std::any_of(std::begin(kCommands), std::end(kCommands),
                     [&](const Command& command) { return word == command.name; });
}

// Whether the command line is the usual one: a command first, and no other
// word that names one. CLI11 then looks at no other command, so that one
// alone need be described.
bool namesOneCommandFirst(const std::vector<std::string>& arguments) {
  return !arguments.empty() && isCommandName(arguments.front()) &&
         std::none_of(std::next(arguments.begin()), arguments.end(), isCommandName);
}

// The commands, with the options of the first the command line names (the
// one CLI11 enters, whatever comes before it) and no other's, or, alone,
// that one only: describing them all took a fair part of every run's start.
void describeCommands(CLI::App& app, Parsed& parsed, const std::vector<std::string>& arguments, bool alone) {
  const auto named = std::find_if(arguments.begin(), arguments.end(), isCommandName);
  app.set_version_flag("--version", "tq " + std::string(kVersion));
  app.require_subcommand(1);
  for (const Command& command : kCommands) {
    const bool entered = named != arguments.end() && *named == command.name;
    if (alone && !entered) {
      continue;
    }
    CLI::App* described = app.add_subcommand(command.name, command.summary);
    if (entered) {
      command.describe(described, parsed);
    }
  }
}

// The command a parse entered: CLI11 enters exactly one.
std::string enteredCommand(const CLI::App& app) {
  const std::vector<CLI::App*> entered = app.get_subcommands();
  return entered.empty() ? std::string() : entered.front()->get_name();
}

// Whether standard output carries an archive or a member's bytes.
bool outputCarriesData(const std::string& command, const Parsed& parsed) {
  return (command == "extract" && parsed.extract.toStandardOutput) ||
         (command == "create" && isStandardStream(parsed.create.archive)) ||
         (command == "convert" && isStandardStream(parsed.convert.target));
}

// Whether the command's output is its result, which a closed standard
// output would lose.
bool outputIsResult(const std::string& command, const Parsed& parsed) {
  return command == "list" || command == "check" || command == "diff" || outputCarriesData(command, parsed) ||
         (command == "extract" && parsed.extract.verbose) || (command == "create" && parsed.create.verbose) ||
         (command == "convert" && parsed.convert.verbose);
}

int dispatch(Context& context, const std::string& command, Parsed& parsed) {
  context.outputCarriesData = outputCarriesData(command, parsed);
  if (refuseClosedOutput(context, outputIsResult(command, parsed)) != kSucceeded) {
    return kFailed;
  }
  // (The option's check took only the numbers of code pages and auto; a
  // guess reads the names as 437 first.)
  const format::CodePage page = format::codePageNumbered(parsed.codePage).value_or(format::CodePage::cp437);
  const PageChoice choice = parsed.codePage.empty()     ? PageChoice::defaulted
                            : parsed.codePage == "auto" ? PageChoice::guessed
                                                        : PageChoice::given;
  parsed.list.codePage = parsed.check.codePage = parsed.extract.codePage = page;
  parsed.create.codePage = parsed.convert.codePage = parsed.mount.codePage = page;
  parsed.list.pageChoice = parsed.check.pageChoice = parsed.extract.pageChoice = choice;
  parsed.create.pageChoice = parsed.convert.pageChoice = parsed.mount.pageChoice = choice;
  if (command == "list") {
    parsed.list.form = parsed.listJson ? ListForm::json : parsed.listLong ? ListForm::long_ : ListForm::names;
    parsed.list.layout = askedLayout(parsed.listLayout);
    return runList(context, parsed.list);
  }
  if (command == "check") {
    parsed.check.layout = askedLayout(parsed.checkLayout);
    return runCheck(context, parsed.check);
  }
  if (command == "extract") {
    parsed.extract.layout = askedLayout(parsed.extractLayout);
    return runExtract(context, parsed.extract);
  }
  if (command == "create") {
    return runCreate(context, parsed.create);
  }
  if (command == "mount") {
    parsed.mount.layout = askedLayout(parsed.mountLayout);
    return runMount(context, parsed.mount);
  }
  if (command == "unmount") {
    return runUnmount(context, parsed.unmount);
  }
  if (command == "diff") {
    parsed.diff.layout = askedLayout(parsed.diffLayout);
    parsed.diff.codePage = page;
    parsed.diff.pageChoice = choice;
    return runDiff(context, parsed.diff);
  }
  if (command == "add" || command == "delete" || command == "rename") {
    for (EditOptions* edit : {&parsed.add.edit, &parsed.del.edit, &parsed.rename.edit}) {
      edit->layout = askedLayout(parsed.editLayout);
      edit->codePage = page;
      edit->pageChoice = choice;
    }
    return command == "add"      ? runAdd(context, parsed.add)
           : command == "delete" ? runDelete(context, parsed.del)
                                 : runRename(context, parsed.rename);
  }
  return runConvert(context, parsed.convert);
}

int runCommand(Context& context, const CLI::App& app, Parsed& parsed) {
  try {
    return dispatch(context, enteredCommand(app), parsed);
  } catch (const std::exception& error) {
    return complain(context, "unexpected failure: " + shownPath(error.what()));
  }
}

}  // namespace

namespace {

// The command line, parsed and run.
int runLine(Context& context, const std::vector<std::string>& arguments) {
  if (const std::string habit = tarHabit(arguments); !habit.empty()) {
    complain(context, habit);
    return kUsage;
  }
  // The usual line parses with its command alone. Any other, and any that
  // parse refuses or answers with help or the version, is parsed again with
  // every command, whose help and messages name them all.
  if (namesOneCommandFirst(arguments)) {
    Parsed parsed;
    CLI::App app(kAbout, "tq");
    describeCommands(app, parsed, arguments, true);
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    bool taken = false;
    try {
      app.parse(reversed);
      taken = true;
    } catch (const CLI::Error&) {
    }
    if (taken) {
      return runCommand(context, app, parsed);
    }
  }
  Parsed parsed;
  CLI::App app(kAbout, "tq");
  describeCommands(app, parsed, arguments, false);
  if (!arguments.empty() && !arguments.front().starts_with("-") && !namesCommand(app, arguments.front())) {
    complain(context, "unknown command " + shownPath(arguments.front()) + ": " + commandList(app));
    return kUsage;
  }
  try {
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return refuseClosedOutput(context, true) == kSucceeded && say(context, app.help()) ? kSucceeded : kFailed;
  } catch (const CLI::CallForAllHelp&) {
    return refuseClosedOutput(context, true) == kSucceeded && say(context, app.help("", CLI::AppFormatMode::All))
               ? kSucceeded
               : kFailed;
  } catch (const CLI::CallForVersion&) {
    return refuseClosedOutput(context, true) == kSucceeded && say(context, app.version() + "\n") ? kSucceeded : kFailed;
  } catch (const CLI::ParseError& error) {
    complain(context, usageSentence(app, error, arguments));
    return kUsage;
  }
  return runCommand(context, app, parsed);
}

}  // namespace

int runTq(host::Console& console, const std::vector<std::string>& arguments, const Start& start) {
  Context context{console, start.errorIsTerminal, start.outputClosed};
  context.inputIsTerminal = start.inputIsTerminal;
  context.inputClosed = start.inputClosed;
  context.outputIsTerminal = start.outputIsTerminal;
  context.clock = start.clock;
  context.pipeSignalIgnored = start.pipeSignalIgnored;
  const int status = runLine(context, arguments);
  return context.readerGone ? kReaderGone : status;
}

}  // namespace tq::cli
