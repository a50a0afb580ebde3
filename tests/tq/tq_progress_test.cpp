// tq on a terminal: its progress line, shown once the work has run past a
// second, erased at the end, never with -q nor when standard error is not a
// terminal; and an interrupt in the middle of a member. The terminal is a pseudo-terminal that Python's pty module
// drives; its output is held with XOFF for longer than a second, so the
// work outlasts the second however fast the machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/scratch.h"

namespace tq::test {
namespace {

#if defined(TQ_PYTHON) && !defined(_WIN32)

// Runs the program on a new pseudo-terminal (standard input, output and
// error), sends XOFF at once and XON after 1.5 s, and prints all it wrote.
constexpr const char* kOnTerminal = R"(
import os, pty, sys, time
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
os.write(fd, b'\x13')
time.sleep(1.5)
os.write(fd, b'\x11')
out = b''
while True:
    try:
        got = os.read(fd, 65536)
    except OSError:
        break
    if not got:
        break
    out += got
_, status = os.waitpid(pid, 0)
sys.stdout.buffer.write(out)
sys.exit(os.waitstatus_to_exitcode(status))
)";

ProcessResult onTerminal(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {"-c", kOnTerminal, program};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return runProgram(TQ_PYTHON, all, "");
}

class TqProgress : public ScratchTest {
 protected:
  // Two members: -v writes the first one's name, which XOFF holds back, so
  // the second is copied after more than a second.
  void SetUp() override {
    writeFile("T.TQ", plainArchive({{"ONE.BIN", patternBytes(4 << 20, 1)}, {"TWO.BIN", patternBytes(4 << 20, 2)}}));
  }
};

// One drawn line, "\r" and bytes done of the total, percent and rate, and
// the blanks and "\r" that erase it; the terminal ends lines with CR LF.
const std::string kLine = "\r[0-9.]+ (B|KiB|MiB) of 8\\.0 MiB, [0-9]+%, [0-9.]+ (B|KiB|MiB|GiB)/s *\r +\r";

TEST_F(TqProgress, ALineOnATerminalErasedBeforeEachNameAndAtTheEnd) {
  const ProcessResult run = onTerminal(TQ_PATH, {"extract", "-v", "-C", "OUT", "T.TQ"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::regex_match(run.out, std::regex("(" + kLine + ")?ONE\\.BIN\r\n" + kLine + "TWO\\.BIN\r\n")))
      << testing::PrintToString(run.out);
  EXPECT_EQ(readFile("OUT/TWO.BIN"), patternBytes(4 << 20, 2));
}

TEST_F(TqProgress, NoneWithQuietNorWhenStandardErrorIsNoTerminal) {
  ProcessResult run = onTerminal(TQ_PATH, {"extract", "-v", "-q", "-C", "OUT", "T.TQ"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "ONE.BIN\r\nTWO.BIN\r\n");
  // Standard error a file, the terminal for the rest.
  run = onTerminal("/bin/sh", {"-c", "exec \"$0\" extract -v -C OUT T.TQ 2>ERR", TQ_PATH});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "ONE.BIN\r\nTWO.BIN\r\n");
  EXPECT_EQ(readFile("ERR"), "");
}

// Runs `tq extract -v T.TQ` with standard output and error on two
// pseudo-terminals, both held with XOFF. The first member's name holds tq
// for 1.5 s once that member is whole; then output goes on, and the second member's first progress line
// holds it again, with the member half written: in an unnamed file, or with
// a library given to preload that refuses those, under a temporary name.
// The signal sent then, and XON on standard error, must end tq by the signal
// with the half member and its temporary file gone; a signal tq was started
// ignoring (argument "ignored") changes nothing. No core file is written for the signals whose
// default writes one.
constexpr const char* kInterrupted = R"(
import glob, os, resource, select, signal, subprocess, sys, time
sent = getattr(signal, sys.argv[2]) if not sys.argv[2].startswith('SIGRT') else eval('signal.' + sys.argv[2])
def start():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    if sys.argv[3] == 'ignored':
        signal.signal(sent, signal.SIG_IGN)
out_master, out_slave = os.openpty()
err_master, err_slave = os.openpty()
os.write(out_master, b'\x13')
os.write(err_master, b'\x13')
# A sanitized tq wants its runtime before the preloaded stand-in; it is told to accept it.
env = dict(os.environ, LD_PRELOAD=sys.argv[4],
           ASAN_OPTIONS=os.environ.get('ASAN_OPTIONS', '') + ':verify_asan_link_order=0') if sys.argv[4] else None
tq = subprocess.Popen([sys.argv[1], 'extract', '-v', 'T.TQ'], stdin=out_slave, stdout=out_slave, stderr=err_slave,
                      preexec_fn=start, env=env)
# Waits for what the run must have reached, not for a time: a loaded
# machine may take seconds over it.
def wait_for(reached):
    end = time.monotonic() + 60
    while not reached() and time.monotonic() < end:
        time.sleep(0.02)
# The hold must last over a second, or no progress line is due.
wait_for(lambda: os.path.exists('ONE.BIN') and os.path.getsize('ONE.BIN') == 4 << 20)
time.sleep(1.5)
os.write(out_master, b'\x11')
shown = b''
while b'ONE.BIN' not in shown and select.select([out_master], [], [], 60)[0]:
    shown += os.read(out_master, 4096)
if sys.argv[4]:
    wait_for(lambda: os.path.exists('TWO.BIN.tq0.tmp'))
time.sleep(1)
print('while held:', sorted(glob.glob('*')))
tq.send_signal(sent)
time.sleep(0.2)
os.write(err_master, b'\x11')
status = tq.wait()
print('status:', 'the signal' if status == -sent else status)
print('after:', sorted(glob.glob('*')))
)";

// The two routes of a new member, and what the folder holds while it is
// half written: nothing of it when it is unnamed.
struct Route {
  std::string label;
  std::string preload;
  std::string whileHeld;
  std::vector<std::string> signals;
};

std::vector<Route> routes() {
  std::vector<Route> all = {
      {"unnamed",
       "",
       "while held: ['ONE.BIN', 'T.TQ']\n",
       {"SIGHUP", "SIGINT", "SIGQUIT", "SIGTERM", "SIGUSR1", "SIGUSR2", "SIGALRM", "SIGVTALRM", "SIGPROF", "SIGXCPU",
        "SIGPOLL", "SIGPWR", "SIGSYS", "SIGRTMIN", "SIGRTMAX"}},
  };
#ifdef TQ_NO_UNNAMED_FILES
  // Every signal takes one handler whatever the route: two show the named one.
  all.push_back(
      {"named", TQ_NO_UNNAMED_FILES, "while held: ['ONE.BIN', 'T.TQ', 'TWO.BIN.tq0.tmp']\n", {"SIGINT", "SIGRTMAX"}});
#endif
  return all;
}

TEST_F(TqProgress, AnInterruptLeavesNoHalfMemberAndNoTemporaryFile) {
  for (const Route& route : routes()) {
    for (const std::string& signal : route.signals) {
      SCOPED_TRACE(route.label + " " + signal);
      std::filesystem::remove("ONE.BIN");
      const ProcessResult run =
          runProgram(TQ_PYTHON, {"-c", kInterrupted, TQ_PATH, signal, "default", route.preload}, "");
      EXPECT_EQ(run.out, route.whileHeld +
                             "status: the signal\n"
                             "after: ['ONE.BIN', 'T.TQ']\n")
          << run.err;
    }
  }
}

TEST_F(TqProgress, ASignalIgnoredAtTheStartStaysIgnored) {
  const ProcessResult run = runProgram(TQ_PYTHON, {"-c", kInterrupted, TQ_PATH, "SIGHUP", "ignored", ""}, "");
  EXPECT_EQ(run.out,
            "while held: ['ONE.BIN', 'T.TQ']\n"
            "status: 0\n"
            "after: ['ONE.BIN', 'T.TQ', 'TWO.BIN']\n")
      << run.err;
}

#endif

}  // namespace
}  // namespace tq::test
