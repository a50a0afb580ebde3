// tq's command line: the subcommands, their options and their help, parsed
// by CLI11; its errors become tq's sentences (cli_messages.h) and status 2.
#include "tq/cli/tq.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iterator>
#include <memory>
#include <span>

#include "tq/cli/cli_messages.h"
#include "tq/cli/commands.h"
#include "tq_version.h"

namespace tq::cli {
namespace {

constexpr const char* kAbout =
    "tq: list, check, extract, compare, create, change, convert, mount and identify TQ files of either layout";

bool isCommandName(const std::string& word) {
  const std::span<const Command> all = commands();
  return std::any_of(all.begin(), all.end(), [&](const Command& command) { return word == command.name; });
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
std::unique_ptr<Invocation> describeCommands(CLI::App& app, const std::vector<std::string>& arguments, bool alone) {
  const auto named = std::find_if(arguments.begin(), arguments.end(), isCommandName);
  app.set_version_flag("--version", "tq " + std::string(kVersion));
  app.require_subcommand(1);
  std::unique_ptr<Invocation> invocation;
  for (const Command& command : commands()) {
    const bool entered = named != arguments.end() && *named == command.name;
    if (alone && !entered) {
      continue;
    }
    CLI::App* described = app.add_subcommand(command.name, command.summary);
    if (entered) {
      invocation = command.describe(*described);
    }
  }
  return invocation;
}

int runCommand(Context& context, const Invocation* invocation) {
  if (invocation == nullptr) {
    return complain(context, "unexpected failure: no command was parsed");
  }
  const Output output = invocation->output();
  context.outputCarriesData = output.carriesData;
  if (refuseClosedOutput(context, output.isResult) != kSucceeded) {
    return output.refused;
  }
  try {
    return invocation->run(context);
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
    CLI::App app(kAbout, "tq");
    const std::unique_ptr<Invocation> invocation = describeCommands(app, arguments, true);
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    bool taken = false;
    try {
      app.parse(reversed);
      taken = true;
    } catch (const CLI::Error&) {
    }
    if (taken) {
      return runCommand(context, invocation.get());
    }
  }
  CLI::App app(kAbout, "tq");
  const std::unique_ptr<Invocation> invocation = describeCommands(app, arguments, false);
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
  // CLI11 enters exactly one command, the one described.
  return runCommand(context, invocation.get());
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
