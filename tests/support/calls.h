// One run of a built tool: the program, its arguments and its standard
// input. Only for tq_tests, which knows where the programs are.
#pragma once

#include <string>
#include <vector>

namespace tq::test {

struct Call {
  std::string program;
  std::vector<std::string> arguments;
  std::string input;
};

inline Call tqmake(const std::string& answers) { return {TQMAKE_PATH, {}, answers}; }
inline Call tqsplit(const std::string& answers) { return {TQSPLIT_PATH, {}, answers}; }
inline Call tqpak(const std::vector<std::string>& arguments) { return {TQPAK_PATH, arguments, ""}; }

}  // namespace tq::test
