// What the packers read while another local user swaps what they walk:
// tq create stores nothing from outside the folders it was named, never
// mixes two folders under one name and never waits on a pipe; tqpak never
// waits on a pipe put in a member's place. Each race runs its tool 20
// times, with a Swapper at work from before the tool starts until it has
// ended.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sys/stat.h>
#endif

#include "tests/support/process.h"
#include "support/scratch.h"
#include "tests/support/swapper.h"

namespace tq::test {
namespace {

#ifdef __linux__

namespace fs = std::filesystem;

constexpr int kTries = 20;

class SourceRace : public ScratchTest {};

std::string numbered(const char* prefix, int k) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%03d", prefix, k);
  return name;
}

// Every line tq may print when it meets a swap: a note that it skipped what
// it found, or the refusal of what took the place of what it saw.
bool isASwapMet(const std::string& err) {
  std::size_t start = 0;
  while (start < err.size()) {
    const std::size_t end = err.find('\n', start);
    const std::string line = err.substr(start, end - start);
    if (!line.starts_with("tq: note: skipping ") &&
        !line.ends_with(": another file took its place while tq looked at it")) {
      return false;
    }
    start = end == std::string::npos ? err.size() : end + 1;
  }
  return true;
}

struct CreateRace {
  std::string label;
  std::function<std::vector<Swapper::Pair>()> make;  // the tree below T and O, and the pairs to swap
  std::vector<fs::path> pipes;                       // released by the swapper after each round
  // Whether an archive holds what the user did not name (outside bytes, or
  // two folders under one name).
  std::function<bool(const std::string&)> wrong;
};

// Outside bytes are "OUTSIDE"; the files below T hold "inside".
bool holdsOutsideBytes(const std::string& archive) { return archive.find("OUTSIDE") != std::string::npos; }

TEST_F(SourceRace, CreateReadsOnlyWhatItWasNamedAndNeverWaitsOnAPipe) {
  const fs::path outside = scratch / "O";
  const std::vector<CreateRace> races = {
      {"a folder below the one named, swapped for a link to a folder outside",
       [&] {
         fs::create_directories("T/S/D");
         for (int k = 0; k < 300; ++k) {
           writeFile(fs::path("T/S/D") / numbered("F", k), "inside " + std::to_string(k));
           writeFile(outside / numbered("F", k), "OUTSIDE " + std::to_string(k));
         }
         fs::create_directory_symlink(outside, "T/S/L");
         return std::vector<Swapper::Pair>{{"T/S/D", "T/S/L"}};
       },
       {},
       holdsOutsideBytes},
      {"the folder named, swapped for another",
       [&] {
         fs::create_directories("T/R");
         for (int k = 0; k < 300; ++k) {
           writeFile(fs::path("T/S") / numbered("F", k), "inside S");
           writeFile(fs::path("T/R") / numbered("F", k), "inside R");
         }
         return std::vector<Swapper::Pair>{{"T/S", "T/R"}};
       },
       {},
       [](const std::string& archive) {
         return archive.find("inside S") != std::string::npos && archive.find("inside R") != std::string::npos;
       }},
      {"files swapped for links to a file outside",
       [&] {
         writeFile(outside / "SECRET", "OUTSIDE");
         std::vector<Swapper::Pair> pairs;
         for (int k = 0; k < 8; ++k) {
           writeFile(fs::path("T/S") / numbered("F", k), "inside");
           fs::create_symlink(outside / "SECRET", fs::path("T/S") / numbered("L", k));
           pairs.push_back({fs::path("T/S") / numbered("F", k), fs::path("T/S") / numbered("L", k)});
         }
         return pairs;
       },
       {},
       holdsOutsideBytes},
      // A pipe's other name outside T lets the swapper release a reader
      // blocked in opening it, so a tool that waits shows as a run that
      // read a pipe, instead of hanging.
      {"files swapped for pipes",
       [&] {
         std::vector<Swapper::Pair> pairs;
         for (int k = 0; k < 4; ++k) {
           writeFile(fs::path("T/S") / numbered("F", k), "inside");
           const fs::path pipe = fs::path("T/S") / numbered("P", k);
           EXPECT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
           fs::create_hard_link(pipe, outside / numbered("P", k));
           pairs.push_back({fs::path("T/S") / numbered("F", k), pipe});
         }
         return pairs;
       },
       {outside / "P000", outside / "P001", outside / "P002", outside / "P003"},
       holdsOutsideBytes},
  };
  for (const CreateRace& race : races) {
    SCOPED_TRACE(race.label);
    int wrongArchives = 0;  // archives holding what was not named
    int otherOutcomes = 0;  // any other status or message, or a failure that left an archive
    for (int attempt = 0; attempt < kTries; ++attempt) {
      fs::remove_all("T");
      fs::remove_all(outside);
      fs::remove("A.TQ");
      fs::create_directories("T/S");
      fs::create_directories(outside);
      const std::vector<Swapper::Pair> pairs = race.make();
      const std::vector<fs::path> pipes = race.pipes;
      Swapper swapper(pairs, [&pipes] {
        for (const fs::path& pipe : pipes) {
          releasePipe(pipe);
        }
      });
      const ProcessResult run = runProgram(TQ_PATH, {"create", "-C", "T", "A.TQ", "S"}, "");
      swapper.stop();
      if (run.status == 0 && isASwapMet(run.err)) {
        wrongArchives += race.wrong(readFile("A.TQ")) ? 1 : 0;
      } else if (run.status != 1 || !isASwapMet(run.err) || exists("A.TQ")) {
        ++otherOutcomes;
        ADD_FAILURE() << "status " << run.status << ": " << run.err;
      }
    }
    EXPECT_EQ(wrongArchives, 0);
    EXPECT_EQ(otherOutcomes, 0);
  }
}

// Runs the program while its pipe may be swapped in; should the program
// still be running after a generous limit, it is waiting on the pipe: the
// pipe is then opened for writing, again and again until the program ends,
// to let it go on, and the run says it waited.
struct WaitingRun {
  ProcessResult run;
  bool waited = false;
};

WaitingRun runReleasingPipe(const Hostility& hostility, const std::string& program,
                            const std::vector<std::string>& arguments, const fs::path& pipe) {
  WaitingRun result;
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (ended.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) {
      return;
    }
    result.waited = true;
    while (!done) {
      lock.unlock();
      releasePipe(pipe);
      std::this_thread::yield();
      lock.lock();
    }
  });
  result.run = runProgramUnder(hostility, program, arguments, "");
  {
    const std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  ended.notify_one();
  watchdog.join();
  return result;
}

// tqpak stores regular files alone, and a pipe put in a member's place is
// refused without waiting for a writer. With `ulimit -n 12` no member is
// held from the check, so each is opened again at its turn, and a pipe
// swapped in then is refused as the check refuses one.
TEST_F(SourceRace, TqpakNeverWaitsOnAPipeSwappedInForAMember) {
  const Hostility fewFiles{.outputReaderGone = false, .fileSizeLimit = std::nullopt, .openFileLimit = 12};
  int waited = 0;
  int wrongArchives = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    fs::remove_all("W");
    fs::create_directory("W");
    writeFile("W/M", "member");
    writeFile("W/LIST", "W/M\n");
    ASSERT_EQ(::mkfifo("W/P", 0644), 0);
    fs::create_hard_link("W/P", "W/KEEP");
    Swapper swapper(std::vector<Swapper::Pair>{{"W/M", "W/P"}});
    const WaitingRun pak = runReleasingPipe(fewFiles, TQPAK_PATH, {"W/A.TQ", "W/LIST"}, "W/KEEP");
    swapper.stop();
    if (pak.waited) {
      ++waited;
      ADD_FAILURE() << "status " << pak.run.status << ": " << pak.run.out;
      break;  // each wait costs the whole limit
    }
    if (pak.run.status == 0 && readFile("W/A.TQ").find("member") == std::string::npos) {
      ++wrongArchives;
    }
  }
  EXPECT_EQ(waited, 0);
  EXPECT_EQ(wrongArchives, 0);
}

#else

TEST(SourceRace, NeedsLinux) { GTEST_SKIP() << "renameat2 and named pipes are Linux's"; }

#endif

}  // namespace
}  // namespace tq::test
