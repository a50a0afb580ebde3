// A run of each built tool. Only for tq_tests, which knows where the
// programs are.
#pragma once

#include <string>
#include <vector>

#include "support/host_rules.h"
#include "tests/support/run_case.h"

namespace tq::test {

// What tqmake and tqsplit ask before they read the answers.
inline const std::string kMakePrompts = "TQ file to create? list file? ";
inline const std::string kSplitPrompts = "TQ file to open? list file? ";
// tqpak giving up; "Panic." goes out as its 8 bytes on every host, never
// through the line end.
inline const std::string kGiveUp = hostText("Choking...  Need space...\n") + "Panic.\r\n";

inline Call tqmake(const std::string& answers) { return {TQMAKE_PATH, {}, answers}; }
inline Call tqsplit(const std::string& answers) { return {TQSPLIT_PATH, {}, answers}; }
inline Call tqpak(const std::vector<std::string>& arguments) { return {TQPAK_PATH, arguments, ""}; }

}  // namespace tq::test
