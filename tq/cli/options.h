// The options several commands share, described on a command's CLI11 app
// and parsed straight into the values the command takes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "format/code_page.h"
#include "tq/lib/archive.h"

#include <CLI/CLI.hpp>

namespace tq::cli {

// The help of the MEMBER arguments.
inline constexpr const char* kMemberHelp =
    "Members to pick: a name, a folder, or a pattern of *, ? and [...] (ASCII case and kind of slash ignored)";

// A validator whose refusal reads "OPTION takes WHAT, not VALUE".
CLI::Validator takes(const std::string& what, std::function<bool(const std::string&)> accepts);

// --layout plain|framed.
void addLayoutOption(CLI::App& command, AskedLayout& layout);
// --exclude PATTERN, as often as given; matched names the things it leaves out.
void addExcludeOption(CLI::App& command, std::vector<std::string>& excluded, const std::string& matched);
// --strip-components N.
void addStripOption(CLI::App& command, unsigned& parts);
// -s, --flatten and --short-names, the names create and convert store.
void addRenamingOptions(CLI::App& command, std::vector<std::string>& substitutions, bool& flatten, bool& shortNames);
// --hash md5|sha1|sha256: each member's checksum.
CLI::Option* addHashOption(CLI::App& command, std::string& hash, const std::string& help);
// -e/--code-page CP (and auto where the command guesses).
void addCodePageOption(CLI::App& command, format::CodePage& page, PageChoice& choice, bool guesses);

}  // namespace tq::cli
