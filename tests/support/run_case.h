// One case of a table run through a built program: a folder and its files,
// the run, its status and output, and every file of the folder afterwards.
// Every end-to-end table of the DOS tools runs its rows through it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "support/scratch.h"

namespace tq::test {

// A run of a built program: the program, its arguments and its standard
// input (tests/support/calls.h makes one for each tool).
struct Call {
  std::string program;
  std::vector<std::string> arguments;
  std::string input;
};

struct RunCase {
  std::string label;
  Files before;  // made in the case's own folder first
  Call call;
  int status;
  std::string out;            // "\n" stands for the host's line end
  std::string err;            // as written, line ends included
  Files made = {};            // what the run made or changed; every other file stays as it was
  std::string readOnly = "";  // a file of before made read-only for the run
  // Hard links made after the files, each (new name, a file of before); the
  // folder afterwards holds each as a file of that file's bytes.
  std::vector<std::pair<std::string, std::string>> links = {};
};

// Runs the case in a new folder below the current one, the program's current
// folder for the run, and compares status, output and the whole folder. The
// standard output is not compared where the hostility takes it away. A case
// whose names this host cannot hold is skipped with a line saying so.
ProcessResult runCase(const RunCase& c, const Hostility& hostility = {});

// A packer's case: the files of the row with those every row of its table
// shares (the row's win), and T.TQ afterwards as archive, where nullopt
// means the run makes none.
RunCase packCase(std::string label, Files files, const Files& shared, Call call, int status, std::string out,
                 std::string err, const std::optional<std::string>& archive);

}  // namespace tq::test
