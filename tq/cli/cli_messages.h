// tq's words for a command line it refuses: what CLI11 found wrong, said as
// every other message of tq is, and the habits of tar's users.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
class ParseError;
}  // namespace CLI

namespace tq::cli {

// Whether the word names one of the app's commands.
bool namesCommand(const CLI::App& app, const std::string& word);

// The commands for a message: "list, check, extract, create or convert".
std::string commandList(const CLI::App& app);

// The sentence for a command line that begins with tar's options (tq -tf
// X.TQ, tq xvf X.TQ), naming the tq command that does it; "" for any other.
std::string tarHabit(const std::vector<std::string>& arguments);

// The sentence for a command line CLI11 refused; app is the one that parsed
// it, arguments as given.
std::string usageSentence(const CLI::App& app, const CLI::ParseError& error, const std::vector<std::string>& arguments);

}  // namespace tq::cli
