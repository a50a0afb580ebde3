// tq's progress line: shown once the work has run past a second, redrawn at
// most ten times a second, erased before each name and at the end, never
// with -q nor when standard error is not a terminal; and an interrupt in the
// middle of a member. The line takes its time from the clock tq is given:
// here one the test steps, so no test waits for time, however slow the
// machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "host/clock.h"
#include "support/host_rules.h"
#include "support/memory_console.h"
#include "tests/support/process.h"
#include "support/scratch.h"
#include "tq/place/progress.h"
#include "tq/cli/tq.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tq::test {
namespace {

using namespace std::chrono_literals;

// Stands still until the test steps it, or moves by `perLook` at each look.
class SteppedClock final : public host::Clock {
 public:
  explicit SteppedClock(std::chrono::milliseconds perLook = {}) : perLook_(perLook) {}
  Time now() override {
    const Time at = now_;
    now_ += perLook_;
    return at;
  }
  void step(std::chrono::milliseconds by) { now_ += by; }

 private:
  Time now_{};
  std::chrono::milliseconds perLook_;
};

// Standard output and error on one screen, in the order written, as a
// terminal shows them; `onWrite` sees each write to standard error.
class Screen {
 public:
  class Stream final : public host::ByteOutput {
   public:
    Stream(Screen& screen, bool error) : screen_(screen), error_(error) {}
    host::Status write(std::span<const std::uint8_t> bytes) override {
      const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      if (error_ && screen_.onWrite) {
        screen_.onWrite(text);
      }
      screen_.text += text;
      return {};
    }

   private:
    Screen& screen_;
    bool error_;
  };

  std::string text;
  std::function<void(const std::string&)> onWrite;
  MemoryInput in{""};
  Stream out{*this, false}, err{*this, true};
  host::Console console{in, out, err};
};

// ---- The line itself, driven by hand.

struct ProgressLine : public ::testing::Test {
  SteppedClock clock;
  MemoryInput in{""};
  MemoryOutput out, err;
  host::Console console{in, out, err};
  cli::Context context{console, true};
  ProgressLine() { context.clock = &clock; }
};

TEST_F(ProgressLine, QuietForASecondThenTenTimesASecondAtMostThenErased) {
  cli::Progress progress(context, true, 4 << 20);
  progress.advance(1 << 20);
  clock.step(999ms);
  progress.advance(0);
  EXPECT_EQ(err.text, "");
  clock.step(1ms);
  progress.advance(1 << 20);
  EXPECT_EQ(err.text, "\r2.0 MiB of 4.0 MiB, 50%, 2.0 MiB/s");
  clock.step(99ms);
  progress.advance(1 << 20);
  EXPECT_EQ(err.text, "\r2.0 MiB of 4.0 MiB, 50%, 2.0 MiB/s");
  clock.step(1ms);
  progress.advance(0);
  EXPECT_EQ(err.text, "\r2.0 MiB of 4.0 MiB, 50%, 2.0 MiB/s\r3.0 MiB of 4.0 MiB, 75%, 2.7 MiB/s");
  // A shorter line blanks what is left of the longer one.
  err.text.clear();
  clock.step(8192s - 1100ms);
  progress.advance(1 << 20);
  EXPECT_EQ(err.text, "\r4.0 MiB of 4.0 MiB, 100%, 512 B/s ");
  err.text.clear();
  progress.finish();
  EXPECT_EQ(err.text, "\r" + std::string(34, ' ') + "\r");
  progress.finish();
  clock.step(1s);
  progress.advance(0);
  EXPECT_EQ(err.text, "\r" + std::string(34, ' ') + "\r\r4.0 MiB of 4.0 MiB, 100%, 512 B/s");
}

// Work that moves no bytes after the last (a compressor's close) is said
// at once, where the line is shown by then, and erased with it.
TEST_F(ProgressLine, WorkAfterTheLastByteIsSaidOnTheLine) {
  cli::Progress early(context, true, 4 << 20);
  early.advance(4 << 20);
  early.finishing("compressing");
  EXPECT_EQ(err.text, "");
  clock.step(2s);
  early.finishing("compressing");
  EXPECT_EQ(err.text, "\r4.0 MiB of 4.0 MiB, 100%, compressing");
  err.text.clear();
  early.finish();
  EXPECT_EQ(err.text, "\r" + std::string(std::string("4.0 MiB of 4.0 MiB, 100%, compressing").size(), ' ') + "\r");
}

TEST_F(ProgressLine, NoneWithQuietNorOffATerminalNorWithoutAClock) {
  struct Case {
    const char* label;
    bool shown, terminal, clocked;
  };
  for (const Case& c :
       {Case{"-q", false, true, true}, Case{"no terminal", true, false, true}, Case{"no clock", true, true, false}}) {
    SCOPED_TRACE(c.label);
    context.errorIsTerminal = c.terminal;
    context.clock = c.clocked ? &clock : nullptr;
    {
      cli::Progress progress(context, c.shown, 100);
      clock.step(5s);
      progress.advance(50);
      clock.step(5s);
      progress.advance(50);
    }
    EXPECT_EQ(err.text, "");
  }
}

// ---- tq extract, in process, its clock moving a second at each look.

class TqProgress : public ScratchTest {
 protected:
  void SetUp() override {
    writeFile("T.TQ", plainArchive({{"ONE.BIN", patternBytes(4 << 20, 1)}, {"TWO.BIN", patternBytes(4 << 20, 2)}}));
  }
  int extract(Screen& screen, const std::vector<std::string>& arguments, bool errorIsTerminal = true) {
    cli::Start start;
    start.errorIsTerminal = errorIsTerminal;
    start.clock = &clock;
    return cli::runTq(screen.console, arguments, start);
  }
  SteppedClock clock{1s};
};

// Lines drawn, "\r" and bytes done of the total, percent and rate, and the
// blanks and "\r" that erase them.
const std::string kLines = "(\r[0-9.]+ (B|KiB|MiB) of 8\\.0 MiB, [0-9]+%, [0-9.]+ (B|KiB|MiB|GiB)/s *)+\r +\r";

TEST_F(TqProgress, ALineOnATerminalErasedBeforeEachNameAndAtTheEnd) {
  Screen screen;
  ASSERT_EQ(extract(screen, {"extract", "-v", "-C", "OUT", "T.TQ"}), 0) << screen.text;
  const std::string eol = hostText("\n");
  EXPECT_TRUE(std::regex_match(screen.text, std::regex(kLines + "ONE\\.BIN" + eol + kLines + "TWO\\.BIN" + eol)))
      << testing::PrintToString(screen.text);
  // The last line before a name shows the member whole.
  EXPECT_NE(screen.text.find("\r4.0 MiB of 8.0 MiB, 50%, "), std::string::npos);
  EXPECT_TRUE(readFile("OUT/TWO.BIN") == patternBytes(4 << 20, 2));
}

TEST_F(TqProgress, NoneWithQuietNorWhenStandardErrorIsNoTerminal) {
  const std::string names = hostText("ONE.BIN\nTWO.BIN\n");
  Screen quiet;
  EXPECT_EQ(extract(quiet, {"extract", "-v", "-q", "-C", "OUT", "T.TQ"}), 0);
  EXPECT_EQ(quiet.text, names);
  Screen elsewhere;
  EXPECT_EQ(extract(elsewhere, {"extract", "-v", "-C", "OUT", "T.TQ"}, false), 0);
  EXPECT_EQ(elsewhere.text, names);
}

#ifndef _WIN32

// What a run interrupted in the middle of TWO.BIN left.
struct Interrupted {
  bool held = false;                   // tq reached the middle of TWO.BIN
  std::vector<std::string> whileHeld;  // the folder's names then
  int signal = 0;                      // the signal that ended tq, or 0
  int status = -1;                     // its exit status otherwise
  std::string outputWhileHeld;         // what standard output's file held then
};

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `tq extract -v T.TQ` (or the arguments given) in process in a child
// of the test, its clock moving a second at each look, without core files.
// The first progress line drawn after ONE.BIN's name, with TWO.BIN half
// written, holds it: it tells the test so with a line on a pipe and waits
// for a byte on another. The test then lists the folder, sends the signal
// and lets tq go on. `ignored`: the child ignores the signal from its start.
// With an output file, standard output goes there.
Interrupted interruptMidMember(int signal, bool ignored,
                               const std::vector<std::string>& arguments = {"extract", "-v", "T.TQ"},
                               const std::string& outputFile = {}) {
  int told[2], resume[2];
  if (::pipe(told) != 0 || ::pipe(resume) != 0) {
    ADD_FAILURE() << "no pipe: " << std::strerror(errno);
    return {};
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(told[0]);
    ::close(resume[1]);
    const struct rlimit none { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &none);
    if (ignored) {
      ::signal(signal, SIG_IGN);
    }
    SteppedClock clock(1s);
    Screen screen;
    bool holding = true;
    screen.onWrite = [&](const std::string& text) {
      if (holding && text.find_first_not_of("\r ") != std::string::npos &&
          screen.text.find("ONE.BIN") != std::string::npos) {
        holding = false;
        char go = 0;
        if (::write(told[1], "held\n", 5) != 5 || ::read(resume[0], &go, 1) != 1) {
          ::_exit(90);
        }
      }
    };
    cli::Start start;
    start.errorIsTerminal = true;
    start.clock = &clock;
    if (outputFile.empty()) {
      ::_exit(cli::runTq(screen.console, arguments, start));
    }
    host::HandleOutput file(::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    host::Console console{screen.in, file, screen.err};
    ::_exit(cli::runTq(console, arguments, start));
  }
  ::close(told[1]);
  ::close(resume[0]);
  Interrupted result;
  if (child < 0) {
    ADD_FAILURE() << "no child: " << std::strerror(errno);
    ::close(told[0]);
    ::close(resume[1]);
    return result;
  }
  // The child's word, or the end of the pipe if it ends first; a generous
  // limit in case it hangs.
  struct pollfd ready {
    told[0], POLLIN, 0
  };
  char word[5] = {};
  result.held = ::poll(&ready, 1, 60'000) == 1 && ::read(told[0], word, sizeof word) == 5;
  if (result.held) {
    result.whileHeld = namesIn(".");
    result.outputWhileHeld = outputFile.empty() ? std::string() : readFile(outputFile);
    ::kill(child, signal);
  } else {
    ::kill(child, SIGKILL);
  }
  (void)!::write(resume[1], "g", 1);
  ::close(told[0]);
  ::close(resume[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

struct Signal {
  const char* name;
  int number;
};

std::vector<Signal> stopSignals() {
  std::vector<Signal> all = {{"SIGHUP", SIGHUP},   {"SIGINT", SIGINT},   {"SIGQUIT", SIGQUIT}, {"SIGTERM", SIGTERM},
                             {"SIGUSR1", SIGUSR1}, {"SIGUSR2", SIGUSR2}, {"SIGALRM", SIGALRM}, {"SIGVTALRM", SIGVTALRM},
                             {"SIGPROF", SIGPROF}, {"SIGXCPU", SIGXCPU}, {"SIGSYS", SIGSYS}};
#ifdef SIGPOLL
  all.push_back({"SIGPOLL", SIGPOLL});
#endif
#ifdef SIGPWR
  all.push_back({"SIGPWR", SIGPWR});
#endif
#ifdef SIGRTMIN
  all.push_back({"SIGRTMIN", SIGRTMIN});
  // An emulator in user mode (qemu) keeps the last real-time signals for
  // itself: its guest's never arrives.
  if (!programsRunUnderEmulator()) {
    all.push_back({"SIGRTMAX", SIGRTMAX});
  }
#endif
  return all;
}

// The two routes of a member: a new one goes through an unnamed file, which
// the folder never shows; one that replaces a file, through a temporary
// name (as a new one does where the file system has no unnamed files).
TEST_F(TqProgress, AnInterruptLeavesNoHalfMemberAndNoTemporaryFile) {
  struct Route {
    const char* label;
    bool replacing;
    std::vector<std::string> whileHeld, after;
    std::vector<Signal> signals;
  };
  const Route routes[] = {
      {"unnamed", false, {"ONE.BIN", "T.TQ"}, {"ONE.BIN", "T.TQ"}, stopSignals()},
      // Every signal takes one handler whatever the route: two show the named one.
      {"named",
       true,
       {"ONE.BIN", "T.TQ", "TWO.BIN", "TWO.BIN.tq0.tmp"},
       {"ONE.BIN", "T.TQ", "TWO.BIN"},
       {{"SIGINT", SIGINT}, programsRunUnderEmulator() ? Signal{"SIGRTMIN", SIGRTMIN} : Signal{"SIGRTMAX", SIGRTMAX}}},
  };
  for (const Route& route : routes) {
    for (const Signal& signal : route.signals) {
      SCOPED_TRACE(std::string(route.label) + " " + signal.name);
      std::filesystem::remove("ONE.BIN");
      if (route.replacing) {
        writeFile("TWO.BIN", "the file it replaces");
      }
      const Interrupted run = interruptMidMember(signal.number, false);
      ASSERT_TRUE(run.held) << "tq never reached the middle of TWO.BIN";
      EXPECT_EQ(run.whileHeld, route.whileHeld);
      EXPECT_EQ(run.signal, signal.number) << "status " << run.status;
      EXPECT_EQ(namesIn("."), route.after);
      EXPECT_TRUE(readFile("ONE.BIN") == patternBytes(4 << 20, 1));
      if (route.replacing) {
        EXPECT_EQ(readFile("TWO.BIN"), "the file it replaces");
      }
    }
  }
}

// A convert interrupted ends at once, whatever the target's filter: nothing
// more goes through the compressor, which at its close would take seconds.
TEST_F(TqProgress, AnInterruptedConvertFlushesNothingMore) {
#ifndef TQ_CONVERT
  GTEST_SKIP() << "tq is built without convert here";
#endif
  for (const std::string format : {"tar.xz", "tar.gz", "7z", "zip"}) {
    SCOPED_TRACE(format);
    const Interrupted run =
        interruptMidMember(SIGTERM, false, {"convert", "-v", "--format", format, "T.TQ", "-"}, "OUT");
    ASSERT_TRUE(run.held) << "tq never reached the middle of TWO.BIN";
    EXPECT_EQ(run.signal, SIGTERM) << "status " << run.status;
    EXPECT_EQ(readFile("OUT").size(), run.outputWhileHeld.size());
    EXPECT_EQ(namesIn("."), (std::vector<std::string>{"OUT", "T.TQ"}));
  }
}

TEST_F(TqProgress, ASignalIgnoredAtTheStartStaysIgnored) {
  const Interrupted run = interruptMidMember(SIGHUP, true);
  ASSERT_TRUE(run.held);
  EXPECT_EQ(run.whileHeld, (std::vector<std::string>{"ONE.BIN", "T.TQ"}));
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(namesIn("."), (std::vector<std::string>{"ONE.BIN", "T.TQ", "TWO.BIN"}));
  EXPECT_TRUE(readFile("TWO.BIN") == patternBytes(4 << 20, 2));
}

#endif

}  // namespace
}  // namespace tq::test
