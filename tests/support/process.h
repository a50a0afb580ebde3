// Runs a built program as a child process, in the current folder, with the
// given standard input, and captures what it prints.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tq::test {

struct ProcessResult {
  int status = -1;      // the exit status; -1 if the program did not exit normally
  int signal = 0;       // the signal that ended it, where one did (POSIX)
  bool killed = false;  // still running at the limit it was given, and killed
  std::string out;
  std::string err;
  // The child's peak resident set in KiB; 0 where the host does not say.
  // As wait4 reports it, the kernel counts the forked test process too;
  // Hostility::peakOfItsOwn asks for the program's alone.
  std::uint64_t peakResidentKiB = 0;
};

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments, std::string_view input);

// A hostile setting for the child, on POSIX hosts: standard output a pipe
// whose reader has gone, a file-size limit, a lower priority. The child starts with SIGPIPE
// and SIGXFSZ at their defaults whatever the tests ignore, so only the
// program itself can keep them from ending it.
struct Hostility {
  bool outputReaderGone = false;
  // Started with SIGPIPE ignored, as by `trap '' PIPE` in a shell.
  bool pipeSignalIgnored = false;
  std::optional<std::uint64_t> fileSizeLimit = std::nullopt;  // in bytes
  // How many files the child may hold open (`ulimit -n`), soft and hard;
  // the child then starts with its standard streams alone open.
  std::optional<std::uint64_t> openFileLimit = std::nullopt;
  // Added to the child's nice value, so that a test's own thread that acts
  // during the run gets the processor first on a busy machine.
  int lowerPriority = 0;
  // Started with standard output closed (`>&-`), so the first file the
  // program opens would take its number.
  bool outputClosed = false;
  // Started with standard input closed (`<&-`).
  bool inputClosed = false;
  // Started with standard error closed.
  bool errorClosed = false;
  // The file mode creation mask the child starts with.
  std::optional<unsigned> umask = std::nullopt;
  // The user and group the child runs as (the test runs as root).
  std::optional<unsigned> user = std::nullopt;
  std::optional<unsigned> group = std::nullopt;
  // A library the child loads before its own (LD_PRELOAD), to stand in for
  // a host that lacks a call.
  std::optional<std::string> preload = std::nullopt;
  // On Linux, the child is stopped at its exit (ptrace) to read its own
  // peak resident set (VmHWM), the forked test process's left out; where
  // the host refuses, wait4's figure stands.
  bool peakOfItsOwn = false;
  // The child's TMPDIR.
  std::optional<std::string> temporaryFolder = std::nullopt;
  // A program of the machine that runs the tests (sh, bash, script):
  // started as it is, never through a cross build's emulator.
  bool onHost = false;
  // A generous bound for a program that might never end: one still running
  // this many seconds after its start is killed (where the host can wait
  // with a limit; elsewhere the run is waited for as it is).
  std::optional<unsigned> limitSeconds = std::nullopt;
};
ProcessResult runProgramUnder(const Hostility& hostility, const std::string& program,
                              const std::vector<std::string>& arguments, std::string_view input);

// A program of the machine that runs the tests, such as a shell.
ProcessResult runHostProgram(const std::string& program, const std::vector<std::string>& arguments,
                             std::string_view input);

// Whether the built programs start through a cross build's emulator, whose
// own files count against the child's limits.
bool programsRunUnderEmulator();

// How a shell script that the host's shell runs starts one of the built
// programs: its path quoted, behind a cross build's emulator.
std::string shellWordsFor(const std::string& program);

// The same in another folder, which is the program's current folder for the
// run; the test's own stays as it was.
ProcessResult runProgramIn(const std::filesystem::path& folder, const std::string& program,
                           const std::vector<std::string>& arguments, std::string_view input);

}  // namespace tq::test
