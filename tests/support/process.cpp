#include "tests/support/process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#ifdef __linux__
#include <sys/ptrace.h>
#endif
#include <sys/resource.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tq::test {
namespace {

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

unsigned long processId() {
#ifdef _WIN32
  return ::GetCurrentProcessId();
#else
  return static_cast<unsigned long>(::getpid());
#endif
}

#ifdef _WIN32
// One argument as the C runtime splits a command line: quoted when it holds
// blanks or quotes or is empty, backslashes doubled only before a quote.
std::string quoted(const std::string& argument) {
  // A backslash is special only in front of a quote, so a path without blanks passes unchanged.
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
    return argument;
  }
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Before a quote the run is doubled and one more escapes the quote: one backslash and a quote
    // become three backslashes and a quote. Before another character the run stays as it was.
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  // A trailing run meets the closing quote, so it is doubled to keep that quote unescaped.
  out.append(2 * backslashes, '\\');
  return out + "\"";
}

HANDLE inheritable(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  // TRUE makes the handle inheritable, without which the child could not use it as a standard
  // stream.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// One start of the program; -1 when it could not be started or its status
// not read, and `started` whether it ran at all.
int runOnce(const std::string& program, std::string commandLine, const std::filesystem::path& inPath,
            const std::filesystem::path& outPath, const std::filesystem::path& errPath, DWORD limit, bool& started,
            bool& killed) {
  started = false;
  const HANDLE in = inheritable(inPath, GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = inheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
  int status = -1;
  if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION child{};
    if (::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                         &child)) {
      started = true;
      DWORD code = 0;
      if (::WaitForSingleObject(child.hProcess, limit) == WAIT_TIMEOUT) {
        killed = ::TerminateProcess(child.hProcess, 1) != 0;
        (void)::WaitForSingleObject(child.hProcess, INFINITE);
      } else if (::GetExitCodeProcess(child.hProcess, &code)) {
        status = static_cast<int>(code);
      }
      ::CloseHandle(child.hThread);
      ::CloseHandle(child.hProcess);
    }
  }
  for (HANDLE handle : {in, out, err}) {
    if (handle != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle);
    }
  }
  return status;
}

int run(const std::string& program, const std::vector<std::string>& arguments, const std::filesystem::path& inPath,
        const std::filesystem::path& outPath, const std::filesystem::path& errPath, const Hostility& hostility,
        ProcessResult& result) {
  std::string commandLine = quoted(program);
  for (const auto& argument : arguments) {
    commandLine += " " + quoted(argument);
  }
  // Under wine on a loaded machine a start now and then fails outright; a
  // program that never ran is started again, one that ran never is.
  int status = -1;
  for (int attempt = 0; attempt < 5; ++attempt) {
    bool started = false;
    const DWORD limit = hostility.limitSeconds ? static_cast<DWORD>(*hostility.limitSeconds * 1000) : INFINITE;
    status = runOnce(program, commandLine, inPath, outPath, errPath, limit, started, result.killed);
    if (started) {
      break;
    }
    ::Sleep(100);
  }
  return status;
}
#else
#ifdef __linux__
// The peak resident set of a process, in KiB, from its status; 0 if unread.
std::uint64_t highWater(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) {
      return std::stoull(line.substr(6));
    }
  }
  return 0;
}
#endif

// Waits for the child to end, its status; a traced child is let go on at
// each stop, its own peak read at the stop before its exit.
int waitForChild(pid_t child, ProcessResult& result) {
  int wstatus = 0;
  rusage usage{};
  std::uint64_t own = 0;
  bool started = false;  // past the stop after exec
  for (;;) {
    if (::wait4(child, &wstatus, 0, &usage) != child) {
      return -1;
    }
    if (!WIFSTOPPED(wstatus)) {
      break;
    }
#ifdef __linux__
    int deliver = WSTOPSIG(wstatus);
    if (deliver == SIGTRAP && (wstatus >> 16) == PTRACE_EVENT_EXIT) {
      own = highWater(child);
      deliver = 0;
    } else if (deliver == SIGTRAP && !started) {
      (void)::ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
      started = true;
      deliver = 0;
    }
    (void)::ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
#endif
  }
  result.peakResidentKiB = own != 0 ? own : static_cast<std::uint64_t>(usage.ru_maxrss);  // KiB on Linux
  result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

// Makes the child's setting hostile as asked; false if it could not.
bool beHostile(const Hostility& hostility) {
  if (std::signal(SIGPIPE, hostility.pipeSignalIgnored ? SIG_IGN : SIG_DFL) == SIG_ERR ||
      std::signal(SIGXFSZ, SIG_DFL) == SIG_ERR) {
    return false;
  }
  if (hostility.outputReaderGone) {
    int ends[2];
    if (::pipe(ends) != 0 || ::close(ends[0]) != 0 || ::dup2(ends[1], 1) < 0) {
      return false;
    }
  }
  if (hostility.inputClosed && ::close(0) != 0) {
    return false;
  }
  if (hostility.outputClosed && ::close(1) != 0) {
    return false;
  }
  if (hostility.errorClosed && ::close(2) != 0) {
    return false;
  }
  if (hostility.umask) {
    ::umask(static_cast<mode_t>(*hostility.umask));
  }
  if (hostility.group && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(*hostility.group)) != 0)) {
    return false;
  }
  if (hostility.user && ::setuid(static_cast<uid_t>(*hostility.user)) != 0) {
    return false;
  }
  if (hostility.fileSizeLimit) {
    const rlimit limit{*hostility.fileSizeLimit, *hostility.fileSizeLimit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      return false;
    }
  }
  if (hostility.openFileLimit) {
    // What the test process holds open is none of the child's: it starts
    // with its standard streams alone, as from a shell.
#ifdef __linux__
    (void)::close_range(3, ~0U, 0);
#else
    for (long fd = 3, end = ::sysconf(_SC_OPEN_MAX); fd < end; ++fd) {
      (void)::close(static_cast<int>(fd));
    }
#endif
    const rlimit limit{*hostility.openFileLimit, *hostility.openFileLimit};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      return false;
    }
  }
  if (hostility.temporaryFolder && ::setenv("TMPDIR", hostility.temporaryFolder->c_str(), 1) != 0) {
    return false;
  }
  if (hostility.preload && ::setenv("LD_PRELOAD", hostility.preload->c_str(), 1) != 0) {
    return false;
  }
  // A sanitized child wants its runtime first; the preloaded stand-in comes
  // before it, which the runtime is told to accept.
  if (hostility.preload) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
    if (::setenv("ASAN_OPTIONS", options.c_str(), 1) != 0) {
      return false;
    }
  }
  errno = 0;
  if (hostility.lowerPriority != 0 && ::nice(hostility.lowerPriority) == -1 && errno != 0) {
    return false;
  }
  return true;
}

// Waits until the child ends or `seconds` have passed, whichever is first;
// false at the limit. Where the host has no process handle to wait on with
// a limit, it waits without one.
bool waitAtMost(pid_t child, unsigned seconds) {
#ifdef SYS_pidfd_open
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  if (handle >= 0) {
    pollfd ended{handle, POLLIN, 0};
    int ready = 0;
    do {
      ready = ::poll(&ended, 1, static_cast<int>(seconds * 1000));
    } while (ready < 0 && errno == EINTR);
    ::close(handle);
    return ready != 0;
  }
#else
  (void)child;
  (void)seconds;
#endif
  return true;
}

int run(const std::string& program, const std::vector<std::string>& arguments, const std::filesystem::path& inPath,
        const std::filesystem::path& outPath, const std::filesystem::path& errPath, const Hostility& hostility,
        ProcessResult& result) {
  // A cross build's programs start through the emulator that runs the tests.
  std::vector<std::string> command;
#ifdef TQ_PROGRAM_LAUNCHER
  std::istringstream launcher(TQ_PROGRAM_LAUNCHER);
  for (std::string word; !hostility.onHost && launcher >> word;) {
    command.push_back(word);
  }
#endif
  command.push_back(program);
  command.insert(command.end(), arguments.begin(), arguments.end());
  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open(inPath.c_str(), O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        !beHostile(hostility)) {
      ::_exit(127);
    }
    std::vector<char*> argv;
    for (auto& word : command) {
      argv.push_back(word.data());
    }
    argv.push_back(nullptr);
#ifdef __linux__
    if (hostility.peakOfItsOwn) {
      (void)::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    }
#endif
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  if (child > 0 && hostility.limitSeconds && !waitAtMost(child, *hostility.limitSeconds)) {
    result.killed = ::kill(child, SIGKILL) == 0;
  }
  return child > 0 ? waitForChild(child, result) : -1;
}
#endif

}  // namespace

// Standard streams go through files outside the working folder, so a test
// sees exactly the files the program made.
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         std::string_view input) {
  return runProgramUnder({}, program, arguments, input);
}

ProcessResult runHostProgram(const std::string& program, const std::vector<std::string>& arguments,
                             std::string_view input) {
  return runProgramUnder({.onHost = true}, program, arguments, input);
}

bool programsRunUnderEmulator() {
#ifdef TQ_PROGRAM_LAUNCHER
  return true;
#else
  return false;
#endif
}

std::string shellWordsFor(const std::string& program) {
#ifdef TQ_PROGRAM_LAUNCHER
  // The launcher stays unquoted so that the shell splits its words, while the quotes keep a path
  // with blanks whole.
  return TQ_PROGRAM_LAUNCHER " '" + program + "'";
#else
  return "'" + program + "'";
#endif
}

ProcessResult runProgramUnder(const Hostility& hostility, const std::string& program,
                              const std::vector<std::string>& arguments, std::string_view input) {
  static unsigned counter = 0;
  const auto base = std::filesystem::temp_directory_path() /
                    ("tq-run-" + std::to_string(processId()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(base);
  const auto inPath = base / "in", outPath = base / "out", errPath = base / "err";
  {
    std::ofstream in(inPath, std::ios::binary);
    in.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  ProcessResult result;
  result.status = run(program, arguments, inPath, outPath, errPath, hostility, result);
  result.out = slurp(outPath);
  result.err = slurp(errPath);
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
  return result;
}

ProcessResult runProgramIn(const std::filesystem::path& folder, const std::string& program,
                           const std::vector<std::string>& arguments, std::string_view input) {
  // The working folder belongs to the whole process and the child inherits it, so it is changed
  // only for the run; a relative program path is looked up from the new folder.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  ProcessResult result = runProgram(program, arguments, input);
  std::filesystem::current_path(previous);
  return result;
}

}  // namespace tq::test
