// Runs a built program as a child process, in the current folder, with the
// given standard input, and captures what it prints.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tq::test {

struct ProcessResult {
  int status = -1;  // the exit status; -1 if the program did not exit normally
  std::string out;
  std::string err;
};

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         std::string_view input);

// The same in another folder, which is the program's current folder for the
// run; the test's own stays as it was.
ProcessResult runProgramIn(const std::filesystem::path& folder, const std::string& program,
                           const std::vector<std::string>& arguments, std::string_view input);

}  // namespace tq::test
