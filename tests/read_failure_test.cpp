// A source that fails to read, through the built programs: every tool ends
// by itself with its own "cannot read" wording and its failure status, on
// each route of the copy (the mapped windows of a large member, the buffer
// of a small one), leaving no file it would not have left for any other
// failed read. The source is a file of a small FUSE file system whose reads
// past an offset answer EIO (tests/support/failing_fs.c), as a failing disk
// or a network file system answers. Skipped where libfuse3 or /dev/fuse is
// missing, as on the cross hosts.
#include <gtest/gtest.h>

#ifdef TQ_FAILING_FS
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/calls.h"
#include "tests/support/framed.h"
#include "tests/support/process.h"
#include "support/scratch.h"

namespace tq::test {
namespace {

// Far beyond what any of these runs takes on a loaded machine: a run that
// reaches it has hung, and fails the case whatever it printed.
constexpr unsigned kLimitSeconds = 60;

// One file served by the failing file system at folder/name, until the
// object goes: the bytes of `backing`, and EIO for every read that reaches
// failAt.
class FailingMount {
 public:
  FailingMount(const std::filesystem::path& folder, const std::string& name, const std::filesystem::path& backing,
               std::uint64_t failAt)
      : folder_(folder) {
    std::filesystem::create_directories(folder);
    int ends[2];
    if (::pipe(ends) != 0) {
      return;
    }
    server_ = ::fork();
    if (server_ == 0) {
      ::close(ends[0]);
      if (::dup2(ends[1], 1) < 0) {
        ::_exit(127);
      }
      const std::string at = std::to_string(failAt);
      ::execl(TQ_FAILING_FS, TQ_FAILING_FS, folder.c_str(), name.c_str(), backing.c_str(), at.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(ends[1]);
    // The server says "mounted" once the mount is there, or ends.
    std::string said;
    pollfd ready{ends[0], POLLIN, 0};
    while (server_ > 0 && said.find('\n') == std::string::npos &&
           ::poll(&ready, 1, static_cast<int>(kLimitSeconds * 1000)) > 0) {
      char bytes[64];
      const ssize_t got = ::read(ends[0], bytes, sizeof bytes);
      if (got <= 0) {
        break;
      }
      said.append(bytes, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    mounted_ = said == "mounted\n";
  }
  ~FailingMount() {
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      int status = 0;
      (void)::waitpid(server_, &status, 0);
    }
    // A server that could not unmount leaves no mount behind the test.
    (void)::umount2(folder_.c_str(), MNT_DETACH);
  }
  FailingMount(const FailingMount&) = delete;
  FailingMount& operator=(const FailingMount&) = delete;

  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path folder_;
  pid_t server_ = -1;
  bool mounted_ = false;
};

std::set<std::string> namesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

const std::string kSmall = patternBytes(40000, 7);  // the buffer's route: at most 64 KiB
const std::string kBig = patternBytes(6000000, 9);  // the mapped windows' route
constexpr std::uint64_t kBigFailsAt = 3000000;      // in its second window
constexpr std::uint64_t kSmallFailsAt = 20000;
const std::string kEIO = "Input/output error";

class ReadFailure : public ScratchTest {
 protected:
  void SetUp() override {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      GTEST_SKIP() << "/dev/fuse is missing or cannot be opened: no file system that fails to read";
    }
    // The small member first, so that each archive's check and first
    // member are read whole before the big one's data fails.
    const std::string plain = plainArchive({{"SMALL.BIN", kSmall}, {"BIG.BIN", kBig}});
    const std::string framed = framedArchive({{"SMALL.BIN", kSmall}, {"BIG.BIN", kBig}});
    writeFile("P.TQ", plain);
    writeFile("F.TQ", framed);
    writeFile("BIG.SRC", kBig);
    writeFile("SMALL.SRC", kSmall);
    const std::uint64_t plainBig = plain.size() - kBig.size(), framedBig = framed.size() - kBig.size();
    mounts_.emplace_back(
        std::make_unique<FailingMount>(scratch / "plain", "A.TQ", scratch / "P.TQ", plainBig + kBigFailsAt));
    mounts_.emplace_back(
        std::make_unique<FailingMount>(scratch / "framed", "A.TQ", scratch / "F.TQ", framedBig + kBigFailsAt));
    mounts_.emplace_back(std::make_unique<FailingMount>(scratch / "big", "BIG.BIN", scratch / "BIG.SRC", kBigFailsAt));
    mounts_.emplace_back(
        std::make_unique<FailingMount>(scratch / "small", "SMALL.BIN", scratch / "SMALL.SRC", kSmallFailsAt));
    for (const auto& mount : mounts_) {
      if (!mount->mounted()) {
        GTEST_SKIP() << "the file system that fails to read could not be mounted here";
      }
    }
  }

  std::vector<std::unique_ptr<FailingMount>> mounts_;
};

TEST_F(ReadFailure, EveryToolEndsWithItsReadFailure) {
  struct Case {
    const char* label;
    const char* folder;  // where it runs, below the scratch folder
    Call call;
    int status;
    std::string out;  // what standard output holds, or its first bytes where `outPrefix`
    std::string err;
    std::set<std::string> left;  // the files in out/LABEL afterwards
    bool outPrefix = false;
  };
  const std::string tq = TQ_PATH;
  const std::string members = kSmall + kBig;
  const Case cases[] = {
      {"extract",
       "out/extract",
       {tq, {"extract", "../../plain/A.TQ"}, ""},
       1,
       "",
       "tq: cannot read member BIG.BIN from the archive: " + kEIO + "\n",
       {"SMALL.BIN"}},
      {"extract framed",
       "out/extract framed",
       {tq, {"extract", "../../framed/A.TQ"}, ""},
       1,
       "",
       "tq: cannot read member BIG.BIN from the archive: " + kEIO + "\n",
       {"SMALL.BIN"}},
      {"extract -O",
       "out/extract -O",
       {tq, {"extract", "-O", "../../plain/A.TQ"}, ""},
       1,
       members.substr(0, kSmall.size() + 4096),
       "tq: cannot read member BIG.BIN from the archive: " + kEIO + "\n",
       {},
       true},
      {"create",
       "big",
       {tq, {"create", "../out/create/X.TQ", "BIG.BIN"}, ""},
       1,
       "",
       "tq: cannot read BIG.BIN: " + kEIO + "\n",
       {}},
      {"create --framed",
       "big",
       {tq, {"create", "--framed", "../out/create --framed/X.TQ", "BIG.BIN"}, ""},
       1,
       "",
       "tq: cannot read BIG.BIN: " + kEIO + "\n",
       {}},
      {"create small",
       "small",
       {tq, {"create", "../out/create small/X.TQ", "SMALL.BIN"}, ""},
       1,
       "",
       "tq: cannot read SMALL.BIN: " + kEIO + "\n",
       {}},
      {"convert",
       "out/convert",
       {tq, {"convert", "../../plain/A.TQ", "X.TQ"}, ""},
       1,
       "",
       "tq: cannot read ../../plain/A.TQ: " + kEIO + "\n",
       {}},
      {"convert --framed",
       "out/convert --framed",
       {tq, {"convert", "--framed", "../../framed/A.TQ", "X.TQ"}, ""},
       1,
       "",
       "tq: cannot read ../../framed/A.TQ: " + kEIO + "\n",
       {}},
      {"tqsplit",
       "out/tqsplit",
       tqsplit("../../plain/A.TQ\nL\n"),
       255,
       kSplitPrompts + "couldn't read TQ file ../../plain/A.TQ\n",
       "",
       {"SMALL.BIN", "BIG.BIN", "L"}},
      {"tqpak extract",
       "out/tqpak extract",
       tqpak({"../../framed/A.TQ"}),
       3,
       "SMALL.BIN\nBIG.BIN\n",
       kGiveUp,
       {"SMALL.BIN", "BIG.BIN"}},
      {"tqpak build", "big", tqpak({"../out/tqpak build/X.TQ", "../L"}), 3, "Reading:\nBIG.BIN\n", kGiveUp, {"X.TQ"}},
      {"tqmake",
       "big",
       tqmake("../out/tqmake/X.TQ\n../L\n"),
       255,
       kMakePrompts + "Can't read file BIG.BIN : aborting \n",
       "",
       {"X.TQ"}},
      {"tqmake-small",
       "small",
       tqmake("../out/tqmake-small/X.TQ\n../L2\n"),
       255,
       kMakePrompts + "Can't read file SMALL.BIN : aborting \n",
       "",
       {"X.TQ"}},
  };
  writeFile("L", "BIG.BIN");
  writeFile("L2", "SMALL.BIN");
  Hostility bounded;
  bounded.limitSeconds = kLimitSeconds;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto out = scratch / "out" / c.label;
    std::filesystem::create_directories(out);
    std::filesystem::current_path(scratch / c.folder);
    const ProcessResult run = runProgramUnder(bounded, c.call.program, c.call.arguments, c.call.input);
    std::filesystem::current_path(scratch.path());
    ASSERT_FALSE(run.killed) << "still running after " << kLimitSeconds << " s";
    EXPECT_EQ(run.status, c.status);
    if (c.outPrefix) {
      EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
      EXPECT_LT(run.out.size(), members.size());
      EXPECT_EQ(run.out, members.substr(0, run.out.size()));
    } else {
      EXPECT_EQ(run.out, c.out);
    }
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(namesIn(out), c.left);
    if (c.left.count("SMALL.BIN") != 0) {
      EXPECT_EQ(readFile(out / "SMALL.BIN"), kSmall);
    }
  }
}

}  // namespace
}  // namespace tq::test

#else
TEST(ReadFailure, EveryToolEndsWithItsReadFailure) {
  GTEST_SKIP() << "built without libfuse3, or not on Linux: no file system that fails to read";
}
#endif
