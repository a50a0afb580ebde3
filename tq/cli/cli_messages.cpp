#include "tq/cli/cli_messages.h"

#include <CLI/CLI.hpp>

#include <string_view>

#include "tq/lib/formats.h"
#include "tq/place/context.h"
#include "text/ascii.h"
#include "tq/words/formats.h"

namespace tq::cli {
namespace {

std::vector<const CLI::App*> commands(const CLI::App& app) {
  return app.get_subcommands([](const CLI::App*) { return true; });
}

const CLI::App* commandNamed(const CLI::App& app, const std::string& word) {
  for (const CLI::App* command : commands(app)) {
    if (command->check_name(word)) {
      return command;
    }
  }
  return nullptr;
}

// The command given, the first argument that names one; nullptr for none.
const CLI::App* commandGiven(const CLI::App& app, const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (const CLI::App* command = commandNamed(app, argument)) {
      return command;
    }
  }
  return nullptr;
}

std::string seeHelp(const CLI::App* command) {
  return " (see tq " + (command != nullptr ? command->get_name() + " " : std::string()) + "--help)";
}

// What the message says before its first ": ", the option or argument it
// is about; the whole message when there is none.
std::string subjectOf(std::string_view message) {
  const std::size_t colon = message.find(": ");
  return std::string(message.substr(0, colon));
}

// The words of CLI11's message that come after prefix and before suffix;
// "" when the message has another form.
std::string between(std::string_view message, std::string_view prefix, std::string_view suffix) {
  if (!message.starts_with(prefix)) {
    return {};
  }
  message.remove_prefix(prefix.size());
  const std::size_t end = suffix.empty() ? message.size() : message.find(suffix);
  return end == std::string_view::npos ? std::string() : std::string(message.substr(0, end));
}

std::string extra(const CLI::App& app, const CLI::App* command, std::string_view message,
                  const std::vector<std::string>& arguments);

std::string required(const CLI::App& app, const CLI::App* command, std::string_view message,
                     const std::vector<std::string>& arguments) {
  const std::string name = between(message, "", " is required");
  if (name == "A subcommand" || name.empty() || command == nullptr) {
    // CLI11 misses the command before it sees an option it does not know.
    const std::vector<std::string> left = app.remaining();
    if (!left.empty() && left.front().starts_with("-")) {
      return extra(app, command, "", arguments);
    }
    return "no command given: " + commandList(app);
  }
  if (name.starts_with("-")) {
    return shownPath(name) + " must be given" + seeHelp(command);
  }
  return "no " + text::asciiLowered(name) + " given" + seeHelp(command);
}

std::string extra(const CLI::App& app, const CLI::App* command, std::string_view message,
                  const std::vector<std::string>& arguments) {
  std::vector<std::string> left = app.remaining(true);
  std::string first = left.empty() ? between(message, "The following argument was not expected: ", "") : left.front();
  if (first.empty()) {
    first = between(message, "The following arguments were not expected: ", " ");
  }
  if (first.starts_with("-=")) {
    // What CLI11 leaves of a value given to a short flag, -v=2.
    for (const std::string& argument : arguments) {
      if (argument.size() > first.size() && argument.starts_with("-") && argument.ends_with(first.substr(1))) {
        return shownPath(argument.substr(0, argument.size() - first.size() + 1)) + " takes no value" + seeHelp(command);
      }
    }
  }
  if (first.size() > 1 && first.starts_with("-")) {
    const std::size_t equals = first.find('=');
    return "unknown option " + shownPath(first.substr(0, equals)) + seeHelp(command);
  }
  return "unexpected argument " + shownPath(first) + seeHelp(command);
}

// The option's name in CLI11's sentences about a value: "--layout: 1
// required TEXT missing", "Expected exactly 1 arguments to --layout, got 0",
// "The value x is not an allowed value for --n", "Could not convert: --n = x".
std::string valueSubject(std::string_view message) {
  if (const std::size_t at = message.find(" arguments to "); at != std::string_view::npos) {
    const std::string_view rest = message.substr(at + 14);
    return std::string(rest.substr(0, rest.find(',')));
  }
  if (const std::size_t at = message.find(" allowed value for "); at != std::string_view::npos) {
    return std::string(message.substr(at + 19));
  }
  if (message.starts_with("Could not convert: ")) {
    return between(message, "Could not convert: ", " = ");
  }
  return subjectOf(message);
}

std::string conversion(const CLI::App* command, std::string_view message) {
  const std::string name = valueSubject(message);
  const CLI::Option* option = command != nullptr ? command->get_option_no_throw(name) : nullptr;
  if (option == nullptr || option->get_items_expected_max() == 0) {
    return shownPath(name) + " takes no value" + seeHelp(command);
  }
  std::string value = between(message, "The value ", " is not");
  if (value.empty()) {
    const std::size_t equals = message.find(" = ");
    value = equals == std::string_view::npos ? std::string() : std::string(message.substr(equals + 3));
  }
  return shownPath(name) + " takes a number, not " + shownPath(value) + seeHelp(command);
}

}  // namespace

bool namesCommand(const CLI::App& app, const std::string& word) { return commandNamed(app, word) != nullptr; }

std::string commandList(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* command : commands(app)) {
    names.push_back(command->get_name());
  }
  return eitherOf(names);
}

std::string tarHabit(const std::vector<std::string>& arguments) {
  // tar's options in clusters, the first with its dash or in the old style
  // without, the others with theirs (-xzf, xvf, -x -f): one of c, t and x,
  // and f for the archive that follows.
  std::string letters;
  std::size_t operands = 0;
  for (; operands < arguments.size(); ++operands) {
    std::string_view cluster = arguments[operands];
    if (cluster.starts_with("-")) {
      cluster.remove_prefix(1);
    } else if (operands > 0) {
      break;
    }
    if (cluster.empty() || cluster.find_first_not_of("ctxvfzjJkpO") != std::string_view::npos) {
      if (operands == 0) {
        return {};
      }
      break;
    }
    letters += cluster;
  }
  const auto has = [&](char letter) { return letters.find(letter) != std::string::npos; };
  if (!has('f') || has('t') + has('x') + has('c') != 1) {
    return {};
  }
  std::string rest;
  for (std::size_t k = operands; k < arguments.size(); ++k) {
    rest += " " + shownPath(arguments[k]);
  }
  const std::string archive = operands < arguments.size() ? arguments[operands] : std::string();
  const std::optional<Format> format = formatByExtension(archive);
  // Only a TQ file is extracted or created by tq; another format's archive
  // is extracted by its own tool, or converted first.
  if (format && *format != Format::tq && !has('t')) {
    const std::string shown = shownPath(archive);
    const std::string tool = *format == Format::zip        ? "a zip tool"
                             : *format == Format::sevenZip ? "a 7z tool"
                             : *format == Format::cpio     ? "cpio"
                                                           : "tar";
    const std::string tq = shownPath(withoutExtension(archive) + ".TQ");
    if (has('x')) {
      return shown + " is " + anArchiveOf(*format) + ": use " + tool + ", or tq convert " + shown + " " + tq;
    }
    std::string members;
    for (std::size_t k = operands + 1; k < arguments.size(); ++k) {
      members += " " + shownPath(arguments[k]);
    }
    return "tq create writes TQ files only: use " + tool + ", or tq create " + tq + members + " and then tq convert " +
           tq + " " + shown;
  }
  const std::string command = has('t') ? "tq list" : has('x') ? "tq extract" : "tq create";
  return "tar's options are not tq's: try " + command + (rest.empty() ? " ARCHIVE" : rest);
}

std::string usageSentence(const CLI::App& app, const CLI::ParseError& error,
                          const std::vector<std::string>& arguments) {
  const CLI::App* command = commandGiven(app, arguments);
  const std::string_view message = error.what();
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    return required(app, command, message, arguments);
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    return extra(app, command, message, arguments);
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    const bool twice = message.find(": At Most ") != std::string_view::npos;
    return shownPath(valueSubject(message)) + (twice ? " may be given once" : " needs a value") + seeHelp(command);
  }
  if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
    return conversion(command, message);
  }
  if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) {
    // tq's validators word the rest: "--layout: takes plain or framed, not round".
    const std::size_t colon = message.find(": ");
    return shownPath(message.substr(0, colon)) + " " +
           shownPath(colon == std::string_view::npos ? "" : message.substr(colon + 2)) + seeHelp(command);
  }
  if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
    const std::string first = between(message, "", " excludes ");
    return shownPath(first) + " and " + shownPath(message.substr(first.size() + 10)) + " cannot be given together" +
           seeHelp(command);
  }
  if (dynamic_cast<const CLI::RequiresError*>(&error) != nullptr) {
    const std::string first = between(message, "", " requires ");
    return shownPath(first) + " needs " + shownPath(message.substr(first.size() + 10)) + seeHelp(command);
  }
  return "cannot read this command line" + seeHelp(command);
}

}  // namespace tq::cli
