// tq mount and tq unmount through the built program, with real mounts: what
// the folder shows beside the archive and beside what tq extract writes,
// what it refuses, a damaged archive, an archive changed under the mount,
// the signals that stop a foreground mount, and unmounting. Where tq is
// built without mount, its one answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/framed.h"
#include "support/host_rules.h"
#include "tests/support/process.h"
#include "support/scratch.h"
#ifdef TQ_MOUNT
#include "tests/support/swapper.h"
#include "tq/bridges/fuse/mount_session.h"
#endif

#ifdef TQ_MOUNT
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <fstream>

// Runs the built tq as a separate process in a scratch folder, then judges it by exit status and
// messages, by the kernel's mount table, and by ordinary file calls made through the mount. Most
// mounts go through mount(), which returns when the command does and leaves a background process
// serving. mountInForeground() instead keeps the process id, so a test can signal the process,
// wait for it or look into it under /proc. Both note the folder before tq runs, and a test that
// starts tq another way has to call willMount() itself, because TearDown clears only what was
// noted.
extern char** environ;
#endif

namespace tq::test {
namespace {

ProcessResult tq(const std::vector<std::string>& arguments) { return runProgram(TQ_PATH, arguments, ""); }

#ifndef TQ_MOUNT
TEST(TqMountMissing, MountAndUnmountSayTqWasBuiltWithout) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"mount", "T.TQ", "M"}, std::vector<std::string>{"unmount", "M"}}) {
    const ProcessResult run = tq(arguments);
    // Status 2 sets this answer apart from the 1 of a failed mount or unmount. Neither T.TQ nor M
    // exists here, so the answer has to come before tq looks at its arguments' files.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, hostText("tq: this tq was built without mount\n"));
  }
}
#else

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  // getenv gives null when PATH is unset, and building a string from null is undefined, so an
  // empty string stands in.
  std::string folders = path != nullptr ? path : "";
  for (std::size_t start = 0; start <= folders.size();) {
    // The last folder has no colon after it: find then gives npos, which min turns into the end of
    // the string. For "a:b" the parts are 0 to 1 and 2 to 3, and start then becomes 4, past the
    // size of 3, which ends the loop.
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    if (::access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// Whether a tq mount is on the folder, as the mount table has it.
bool mounted(const std::filesystem::path& folder) {
  // The spaces on both sides make the whole field match, so a mount on M2 is not taken for one on
  // M. The path is worked out as text without touching the folder, so this also works for a folder
  // that is missing or whose mount process has died. A trailing slash would stay in the path and
  // match nothing: pass M, not M/.
  const std::string point = " " + std::filesystem::absolute(folder).lexically_normal().string() + " ";
  std::ifstream table("/proc/self/mountinfo");
  for (std::string line; std::getline(table, line);) {
    // In mountinfo a lone hyphen comes before the file system type, so a mount of another type on
    // the same folder does not count.
    if (line.find(point) != std::string::npos && line.find(" - fuse.tq ") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Waits until the mount table has a tq mount on the folder, or none: woken
// by each change of the table, a minute at most. Whether it came to that.
bool becomesMounted(const std::filesystem::path& folder, bool wanted) {
  // Opened before the first look: a change after it wakes the poll below.
  const int table = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  bool now = mounted(folder);
  while (now != wanted && table >= 0) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      break;
    }
    struct pollfd change {
      table, POLLPRI, 0
    };
    (void)::poll(&change, 1, static_cast<int>(left));
    now = mounted(folder);
  }
  if (table >= 0) {
    ::close(table);
  }
  return now == wanted;
}

// The archive's members as the mount should show them, errors read.
struct Shown {
  Files files;
  // The errno of the open or read that failed, 0 if the file was read to its end. After a failed
  // open, files is empty and files.at() throws; after a failed read it keeps the bytes that came
  // before the error.
  int error = 0;
};

class TqMount : public ScratchTest {
 protected:
  void SetUp() override {
    // A FUSE process both reads requests from the device and writes answers to it, so both rights
    // are needed.
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      GTEST_SKIP() << "no /dev/fuse to open here: tq mount is not tried";
    }
    // fusermount3 is the helper through which libfuse3 mounts for a user who is not root.
    if (!onPath("fusermount3")) {
      GTEST_SKIP() << "no fusermount3 on PATH (Debian: fuse3): tq mount is not tried";
    }
  }

  // Whatever a failed test left mounted goes, so the scratch folder can.
  void TearDown() override {
    for (const std::string& folder : folders_) {
      while (mounted(folder)) {
        ::umount2(std::filesystem::absolute(folder).c_str(), MNT_DETACH);
      }
    }
    for (const pid_t child : children_) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
  }

  // A folder that TearDown unmounts if the test leaves it mounted.
  void willMount(const std::string& folder) { folders_.push_back(folder); }

  ProcessResult mount(const std::vector<std::string>& arguments) {
    // The folder has to be the last argument, and the list must not be empty. It is noted before
    // tq runs, so a mount that comes up although the test expected a refusal is cleared as well.
    willMount(arguments.back());
    std::vector<std::string> all{"mount"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return tq(all);
  }

  // tq mount -f in a process of its own, its standard error in ERR; returns
  // once the folder shows the mount.
  pid_t mountInForeground(const std::string& archive, const std::string& folder) {
    folders_.push_back(folder);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "ERR", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> words{TQ_PATH, "mount", "-f", archive, folder};
    std::vector<char*> argv;
    for (std::string& word : words) {
      argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    EXPECT_EQ(::posix_spawn(&child, TQ_PATH, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    children_.push_back(child);
    EXPECT_TRUE(becomesMounted(folder, true));
    return child;
  }

  // Waits for the child; its exit status, or -1 when a signal ended it.
  int waitFor(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    // Once waited for, the process id may be given to an unrelated process, so it is dropped here
    // and TearDown cannot kill that one.
    std::erase(children_, child);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::vector<std::string> folders_;
  // Foreground mounts not yet waited for; waitFor takes each out again.
  std::vector<pid_t> children_;
};

// A file of the folder as read through the mount, or the error a read met.
Shown readThrough(const std::filesystem::path& path) {
  const int handle = ::open(path.c_str(), O_RDONLY);
  if (handle < 0) {
    return {{}, errno};
  }
  Shown shown;
  std::string bytes;
  char buffer[4096];
  // A read of 0 bytes is the end of the file. A member larger than the buffer takes several reads,
  // so an error can also come after some bytes have arrived.
  for (ssize_t got; (got = ::read(handle, buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      // Saved before close, which may set errno itself.
      shown.error = errno;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(handle);
  // The key is the path as the caller gave it, such as M/A, whereas folderContents("M") names the
  // same file A.
  shown.files[path.string()] = bytes;
  return shown;
}

// Both kinds of slash, two folders that differ only in case, a folder DEEP known only from a
// member's name, an empty member, and one of 70000 bytes, which takes readThrough's 4096-byte
// buffer 18 reads.
const Members kTree = {{"README.TXT", "read me"},
                       {"SUB\\A.DAT", "in sub"},
                       {"sub/b.dat", "also in sub"},
                       {"SUB\\DEEP\\C", patternBytes(70000)},
                       {"\x80.TXT", "c"},  // 0x80 decodes to U+00C7, C with cedilla
                       {"EMPTY.DAT", ""}};
// A folder is an entry whose name ends in a slash and whose value is empty.
const Files kTreeShown = {{"README.TXT", "read me"},
                          {"SUB/", ""},
                          {"SUB/A.DAT", "in sub"},
                          {"SUB/DEEP/", ""},
                          {"SUB/DEEP/C", patternBytes(70000)},
                          {"sub/", ""},
                          {"sub/b.dat", "also in sub"},
                          {"\xc3\x87.TXT", "c"},
                          {"EMPTY.DAT", ""}};

TEST_F(TqMount, ShowsEveryMemberAsExtractWouldWriteIt) {
  struct Case {
    std::string label;
    std::string archive;
    Files shown;
    std::string err;
    bool extractTakes;                 // the tree is also what tq extract writes
    std::vector<std::string> options;  // of mount and extract both
  };
  const std::vector<Case> cases = {
      {"plain, with folders and a code page 437 name", plainArchive(kTree), kTreeShown, "", true, {}},
      {"framed", framedArchive(kTree), kTreeShown, "", true, {}},
      {"empty", plainArchive({}), {}, "", true, {}},
      // Cyrillic, and Japanese whose letters end in 0x5C: folders found on
      // the names decoded.
      {"code page 866",
       plainArchive({{"\x9f/\x8e\x92\x97\x85\x92.TXT", "report"}}),
       {{"Я/", ""}, {"Я/ОТЧЕТ.TXT", "report"}},
       "",
       true,
       {"-e", "866"}},
      {"code page 932",
       plainArchive({{"\x83\x5c\\\x95\x5c\x8e\xa6.TXT", "shown"}, {"\x83\x5c\x83\x74\x83\x67.TXT", "soft"}}),
       {{"ソ/", ""}, {"ソ/表示.TXT", "shown"}, {"ソフト.TXT", "soft"}},
       "",
       true,
       {"--code-page", "932"}},
      {"a name the code page cannot read, left out",
       plainArchive({{"\xdb.TXT", "x"}, {"OK", "ok"}}),
       {{"OK", "ok"}},
       "tq: note: leaving out member \\xdb.TXT: it holds bytes that are no character of code page 874\n",
       false,
       {"-e", "874"}},
      {"a leading dot part dropped",
       plainArchive({{".\\X.TXT", "x"}, {"./Y", "y"}}),
       {{"X.TXT", "x"}, {"Y", "y"}},
       "tq: note: removing the leading .\\ or ./ from 2 member names\n",
       true,
       {}},
      {"the last of a name wins; case makes two names",
       plainArchive({{"A.TXT", "first"}, {"a.txt", "lower"}, {"A.TXT", "second"}, {"D/X", "x"}, {"D\\X", "y"}}),
       {{"A.TXT", "second"}, {"a.txt", "lower"}, {"D/", ""}, {"D/X", "y"}},
       "tq: note: leaving out member A.TXT (member 1): member 3 has the same name and replaces it\n"
       "tq: note: leaving out member D/X (member 4): member 5 has the same name and replaces it\n",
       true,
       {}},
      {"refused names and a file where a folder is needed, each left out",
       plainArchive({{"..\\EVIL", "x"},
                     {"/ABS", "y"},
                     {"SUB", "a file"},
                     {"SUB\\IN.TXT", "in"},
                     {"C:X", "z"},
                     {"BEL\x07", "b"},
                     {"A\\.\\B", "d"},
                     {"OK.TXT", "ok"}}),
       {{"SUB/", ""}, {"SUB/IN.TXT", "in"}, {"OK.TXT", "ok"}},
       "tq: note: leaving out member ..\\EVIL: it leads out of the folder\n"
       "tq: note: leaving out member /ABS: it is an absolute path\n"
       "tq: note: leaving out member SUB: member SUB\\IN.TXT needs it as a folder\n"
       "tq: note: leaving out member C:X: it names a drive\n"
       "tq: note: leaving out member BEL\\x07: it holds a control character\n"
       "tq: note: leaving out member A\\.\\B: it has an empty or . part (a rule of tq's that tqsplit and tqpak do "
       "not apply)\n",
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all("X");
    std::filesystem::create_directory("M");
    writeFile("T.TQ", c.archive);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"T.TQ", "M"});
    const ProcessResult run = mount(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(folderContents("M"), c.shown);
    if (c.extractTakes) {
      std::vector<std::string> extract = {"extract", "-q", "-C", "X", "T.TQ"};
      extract.insert(extract.end(), c.options.begin(), c.options.end());
      EXPECT_EQ(tq(extract).status, 0);
      EXPECT_EQ(folderContents("X"), folderContents("M"));
    }
    EXPECT_EQ(tq({"unmount", "M"}).status, 0);
    EXPECT_FALSE(mounted("M"));
  }
}

TEST_F(TqMount, FilesAndFoldersAreReadOnlyTheMountersWithTheArchivesTime) {
  writeFile("T.TQ", plainArchive(kTree));
  std::filesystem::create_directory("M");
  ASSERT_EQ(mount({"T.TQ", "M"}).status, 0);
  struct stat archive {};
  ASSERT_EQ(::stat("T.TQ", &archive), 0);
  struct Expected {
    std::string path;
    mode_t mode;
    off_t size;
  };
  for (const Expected& e :
       {Expected{"M", S_IFDIR | 0555, 0}, Expected{"M/SUB", S_IFDIR | 0555, 0},
        Expected{"M/SUB/DEEP/C", S_IFREG | 0444, 70000}, Expected{"M/EMPTY.DAT", S_IFREG | 0444, 0}}) {
    SCOPED_TRACE(e.path);
    struct stat shown {};
    ASSERT_EQ(::stat(e.path.c_str(), &shown), 0);
    // The whole mode is compared, so the file type is checked along with the permission bits.
    EXPECT_EQ(shown.st_mode, e.mode);
    EXPECT_EQ(shown.st_size, e.size);
    // st_blocks counts units of 512 bytes, rounded up: 70000 bytes give 70511 / 512 = 137, and an
    // empty file gives 0.
    EXPECT_EQ(shown.st_blocks, (e.size + 511) / 512);
    EXPECT_EQ(shown.st_uid, ::getuid());
    EXPECT_EQ(shown.st_gid, ::getgid());
    EXPECT_EQ(shown.st_mtim.tv_sec, archive.st_mtim.tv_sec);
    // Checked as well so that a time cut to whole seconds does not pass.
    EXPECT_EQ(shown.st_mtim.tv_nsec, archive.st_mtim.tv_nsec);
  }
  // Every change, whatever asks for it.
  const auto refused = [](int outcome) { return outcome < 0 && errno == EROFS; };
  // EROFS is asked for, not just some failure: the files have mode 0444, so EACCES would only mean
  // that the permission bits stopped this user.
  EXPECT_TRUE(refused(::open("M/README.TXT", O_WRONLY)));
  EXPECT_TRUE(refused(::open("M/README.TXT", O_RDONLY | O_TRUNC)));
  EXPECT_TRUE(refused(::open("M/NEW", O_WRONLY | O_CREAT, 0644)));
  EXPECT_TRUE(refused(::mkdir("M/NEW", 0755)));
  EXPECT_TRUE(refused(::rename("M/README.TXT", "M/OTHER")));
  EXPECT_TRUE(refused(::unlink("M/README.TXT")));
  // DEEP holds a member, yet the answer has to be EROFS and not ENOTEMPTY.
  EXPECT_TRUE(refused(::rmdir("M/SUB/DEEP")));
  EXPECT_TRUE(refused(::chmod("M/README.TXT", 0644)));
  EXPECT_TRUE(refused(::truncate("M/README.TXT", 0)));
  EXPECT_TRUE(refused(::symlink("README.TXT", "M/LINK")));
  // None of the refused calls, the two truncating ones included, may have touched the contents.
  EXPECT_EQ(readThrough("M/README.TXT").files.at("M/README.TXT"), "read me");
  EXPECT_EQ(tq({"unmount", "M"}).status, 0);
}

TEST_F(TqMount, RefusesWhatItCannotMountMountingNothing) {
  std::filesystem::create_directory("M");
  writeFile("FILE", "");
  struct Case {
    std::string archive;
    std::vector<std::string> arguments;
    std::string err;
  };
  // In the first case the frame at offset 53 is a length of 4 bytes and then the 4 bytes of A, so
  // it ends at 53 + 4 + 4 = 61, one byte past the 60 that were kept.
  const std::vector<Case> cases = {
      {framedArchive({{"A", "aaaa"}, {"B", "bbbb"}}).substr(0, 60),
       {"T.TQ", "M"},
       "tq: T.TQ is damaged: the framed archive is cut short: the file ends at byte 60, inside the frame of member A "
       "at offset 53, whose length, 4, runs it to byte 61\n"},
      {"not an archive", {"T.TQ", "M"}, "tq: T.TQ is not a TQ file nor an archive tq reads\n"},
      {plainArchive({{"A", "a"}, {"B", "b"}}),
       {"--layout", "framed", "T.TQ", "M"},
       "tq: T.TQ is damaged: the frame of member A runs past the end\n"},
      {plainArchive({{"A", "a"}}), {"T.TQ", "NOPE"}, "tq: cannot mount on NOPE: no such folder\n"},
      {plainArchive({{"A", "a"}}), {"T.TQ", "FILE"}, "tq: cannot mount on FILE: not a folder\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    writeFile("T.TQ", c.archive);
    const ProcessResult run = mount(c.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(mounted(c.arguments.back()));
  }
}

// A second mount on a tq mount, live or left by a dead process, would stack
// on it: refused, and one mount stays.
TEST_F(TqMount, RefusesAFolderWhereATqMountStands) {
  std::filesystem::create_directory("M");
  writeFile("T.TQ", plainArchive({{"A", "a"}}));
  const auto tqMountsAtM = [] {
    const std::string point = " " + std::filesystem::absolute("M").string() + " ";
    std::ifstream table("/proc/self/mountinfo");
    int count = 0;
    for (std::string line; std::getline(table, line);) {
      count += line.find(point) != std::string::npos && line.find(" - fuse.tq ") != std::string::npos ? 1 : 0;
    }
    return count;
  };
  ASSERT_EQ(mount({"T.TQ", "M"}).status, 0);
  for (const std::string folder : {"M", "M/", "./M"}) {
    const ProcessResult again = mount({"T.TQ", folder});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "tq: " + folder + " is already a tq mount\n");
    EXPECT_EQ(tqMountsAtM(), 1);
  }
  ASSERT_EQ(tq({"unmount", "M"}).status, 0);

  const pid_t child = mountInForeground("T.TQ", "M");
  ::kill(child, SIGKILL);
  EXPECT_EQ(waitFor(child), -1);
  const ProcessResult dead = mount({"T.TQ", "M"});
  EXPECT_EQ(dead.status, 1);
  EXPECT_EQ(dead.err, "tq: M is already a tq mount\n");
  EXPECT_EQ(tqMountsAtM(), 1);
}

// libfuse3 is loaded for mount alone, through the bridge beside the program
// or where the package installs it; without it nothing is mounted.
TEST_F(TqMount, FindsItsBridgeWhereTheBuildOrThePackagePutsItAndMountsNothingWithout) {
  writeFile("T.TQ", plainArchive({{"A", "a"}}));
  std::filesystem::create_directory("M");
  // This test starts copies of tq by runProgram, not by mount(), so the folder has to be noted by
  // hand.
  willMount("M");
  const std::filesystem::path installed = std::filesystem::path("usr/bin") / TQ_FUSE_BRIDGE_INSTALLED;
  using Perms = std::filesystem::perms;
  // Mode 0755. It is set outright on the bridge and its folder, so the outcome does not hang on
  // the umask or on the mode of the built bridge.
  const Perms usual =
      Perms::owner_all | Perms::group_read | Perms::group_exec | Perms::others_read | Perms::others_exec;
  struct Case {
    std::string label;
    std::filesystem::path program;
    std::filesystem::path bridge;  // none where empty
    Perms folder;                  // the bridge's folder's
    Perms file;                    // the bridge's
    std::string refusal;           // what the failure says, where the bridge is not loaded
  };
  // Each program has a folder tree of its own, so none can load a bridge that an earlier case put
  // down. The last two cases differ from the first only in who may write to the folder or to the
  // bridge itself.
  const std::vector<Case> cases = {
      {"beside the program", "built/tq", "built/tq-fuse.so", usual, usual, ""},
      {"where the package puts it", "usr/bin/tq", installed / "tq-fuse.so", usual, usual, ""},
      {"nowhere", "alone/bin/tq", "", usual, usual, "tq-fuse.so"},
      {"in a folder anyone may write", "open/tq", "open/tq-fuse.so", Perms::all, usual, "others can write to "},
      {"a bridge anyone may change", "loose/tq", "loose/tq-fuse.so", usual, Perms::all,
       "only root or this user can change"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::create_directories(c.program.parent_path());
    std::filesystem::copy_file(TQ_PATH, c.program);
    if (!c.bridge.empty()) {
      std::filesystem::create_directories(c.bridge.parent_path());
      std::filesystem::copy_file(TQ_FUSE_BRIDGE, c.bridge);
      std::filesystem::permissions(c.bridge, c.file);
      std::filesystem::permissions(c.bridge.parent_path(), c.folder);
    }
    const std::string program = std::filesystem::absolute(c.program).string();
    const ProcessResult run = runProgram(program, {"mount", "T.TQ", "M"}, "");
    if (!c.refusal.empty()) {
      EXPECT_EQ(run.status, 1);
      EXPECT_TRUE(run.err.starts_with("tq: cannot mount T.TQ on M: libfuse3 is not available (")) << run.err;
      EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
      EXPECT_FALSE(mounted("M"));
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readThrough("M/A").files, (Files{{"M/A", "a"}}));
    EXPECT_EQ(runProgram(program, {"unmount", "M"}, "").status, 0);
    EXPECT_FALSE(mounted("M"));
  }
}

TEST_F(TqMount, ReadsFailWithEIOOnceTheArchiveChangesAndTqSaysSoOnce) {
  writeFile("T.TQ", plainArchive({{"A", "first"}, {"B", "second"}}));
  std::filesystem::create_directory("M");
  // In the foreground, because the message about the change is read from ERR.
  const pid_t child = mountInForeground("T.TQ", "M");
  // Reads A before the archive grows, which lets the kernel keep its pages. B is left unread, so
  // that its first read has to reach tq after the change.
  EXPECT_EQ(readThrough("M/A").files.at("M/A"), "first");
  { std::ofstream(std::filesystem::path("T.TQ"), std::ios::app | std::ios::binary) << "grown"; }
  EXPECT_EQ(readThrough("M/B").error, EIO);
  // The second failure shows that the error lasts, and gives tq a second occasion for the message
  // that ERR must hold only once.
  EXPECT_EQ(readThrough("M/B").error, EIO);
  // The pages the kernel holds may still give the member's own bytes.
  EXPECT_EQ(readThrough("M/A").files.at("M/A"), "first");
  ::kill(child, SIGTERM);
  EXPECT_EQ(waitFor(child), 0);
  // Read after the process has ended, when nothing more can be added to ERR.
  EXPECT_EQ(readFile("ERR"), "tq: T.TQ changed while mounted: reads that reach tq fail\n");
  EXPECT_FALSE(mounted("M"));
}

// A member whose first 64 KiB were read before its archive changed, packed
// by tq create from the mount: the mount answers EIO at once for the rest,
// and tq create ends with it rather than retrying the page for ever.
TEST_F(TqMount, ACopyFromAMemberOfAChangedArchiveEndsWithEIO) {
  const std::string big = patternBytes(6 * 1024 * 1024, 5);
  writeFile("T.TQ", plainArchive({{"BIG", big}}));
  std::filesystem::create_directory("M");
  const pid_t child = mountInForeground("T.TQ", "M");
  const int member = ::open("M/BIG", O_RDONLY);
  ASSERT_GE(member, 0);
  std::string first(64 * 1024, '\0');
  EXPECT_EQ(::read(member, first.data(), first.size()), static_cast<ssize_t>(first.size()));
  ::close(member);
  EXPECT_EQ(first, big.substr(0, first.size()));
  { std::ofstream(std::filesystem::path("T.TQ"), std::ios::app | std::ios::binary) << "grown"; }
  Hostility bounded;
  bounded.limitSeconds = 60;  // far beyond the run: reaching it is the hang
  const ProcessResult run = runProgramUnder(bounded, TQ_PATH, {"create", "X.TQ", "-C", "M", "BIG"}, "");
  ASSERT_FALSE(run.killed) << "tq create was still running after 60 s";
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tq: cannot read BIG: Input/output error\n");
  EXPECT_FALSE(exists("X.TQ"));
  ::kill(child, SIGTERM);
  EXPECT_EQ(waitFor(child), 0);
  EXPECT_EQ(readFile("ERR"), "tq: T.TQ changed while mounted: reads that reach tq fail\n");
}

// A folder listed puts its small files in the kernel's cache: read after the
// archive changed, they give their bytes, while a file past the bound, and
// a small file of a folder first listed after the change, fail with EIO.
TEST_F(TqMount, AListedFoldersSmallFilesAreCachedBeforeTheyAreRead) {
  const std::string large = patternBytes(cli::kMountStoreLargest + 1, 3);
  const std::string small = patternBytes(20000, 4);
  writeFile("T.TQ", plainArchive({{"L\\SMALL", small}, {"L\\TINY", "t"}, {"L\\LARGE", large}, {"LATER\\S", "s"}}));
  std::filesystem::create_directory("M");
  const pid_t child = mountInForeground("T.TQ", "M");
  std::vector<std::string> listed;
  for (const auto& entry : std::filesystem::directory_iterator("M/L")) {
    listed.push_back(entry.path().filename().string());
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"LARGE", "SMALL", "TINY"}));
  { std::ofstream(std::filesystem::path("T.TQ"), std::ios::app | std::ios::binary) << "grown"; }
  EXPECT_EQ(readThrough("M/L/SMALL").files.at("M/L/SMALL"), small);
  EXPECT_EQ(readThrough("M/L/TINY").files.at("M/L/TINY"), "t");
  EXPECT_EQ(readThrough("M/L/LARGE").error, EIO);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("M/LATER"), std::filesystem::directory_iterator()), 1);
  EXPECT_EQ(readThrough("M/LATER/S").error, EIO);
  ::kill(child, SIGTERM);
  EXPECT_EQ(waitFor(child), 0);
  EXPECT_EQ(readFile("ERR"), "tq: T.TQ changed while mounted: reads that reach tq fail\n");
}

TEST_F(TqMount, AnArchiveReplacedByARenameStaysTheFileTheMountOpened) {
  writeFile("T.TQ", plainArchive({{"A", "first"}}));
  std::filesystem::create_directory("M");
  ASSERT_EQ(mount({"T.TQ", "M"}).status, 0);
  writeFile("NEW.TQ", plainArchive({{"A", "other"}}));
  // The rename gives the name T.TQ to another file and leaves the opened one as it was. Writing
  // into T.TQ itself would be a change of the archive, as in the test above.
  std::filesystem::rename("NEW.TQ", "T.TQ");
  // The first read of A, so its bytes cannot come from pages the kernel kept from before the
  // rename.
  EXPECT_EQ(readThrough("M/A").files.at("M/A"), "first");
  EXPECT_EQ(tq({"unmount", "M"}).status, 0);
}

TEST_F(TqMount, ASignalToAForegroundMountUnmountsIt) {
  writeFile("T.TQ", plainArchive({{"A", "a"}}));
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    std::filesystem::create_directory("M");
    const pid_t child = mountInForeground("T.TQ", "M");
    EXPECT_EQ(readThrough("M/A").files.at("M/A"), "a");
    // A file held open keeps the threads that serve waiting for requests:
    // the stop ends them all the same.
    const int held = ::open("M/A", O_RDONLY);
    EXPECT_GE(held, 0);
    ::kill(child, signal);
    EXPECT_EQ(waitFor(child), 0);
    EXPECT_FALSE(mounted("M"));
    EXPECT_EQ(readFile("ERR"), "");
    ::close(held);
  }
}

// The process serving a mount in the background, by its arguments.
std::optional<pid_t> servingProcess(const std::vector<std::string>& arguments) {
  // /proc/PID/cmdline holds the program and its arguments, each followed by a zero byte, so the
  // wanted text is built alike and compared whole. The arguments must be given exactly as they
  // were to mount().
  std::string wanted = std::string(TQ_PATH) + '\0';
  for (const std::string& argument : arguments) {
    wanted += argument + '\0';
  }
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only the entries of /proc named by digits alone are processes. The first match is returned,
    // so the arguments must be unique among running processes.
    if (name.find_first_not_of("0123456789") == std::string::npos && readFile(entry.path() / "cmdline") == wanted) {
      return static_cast<pid_t>(std::stol(name));
    }
  }
  return std::nullopt;
}

TEST_F(TqMount, ASignalToTheBackgroundProcessUnmountsIt) {
  // Names no other test mounts with, so the process is found by them.
  writeFile("SIGNAL.TQ", plainArchive({{"A", "a"}}));
  std::filesystem::create_directory("SIGNALLED");
  ASSERT_EQ(mount({"SIGNAL.TQ", "SIGNALLED"}).status, 0);
  const auto serving = servingProcess({"mount", "SIGNAL.TQ", "SIGNALLED"});
  ASSERT_TRUE(serving);
  EXPECT_EQ(readThrough("SIGNALLED/A").files.at("SIGNALLED/A"), "a");
  ::kill(*serving, SIGTERM);
  EXPECT_TRUE(becomesMounted("SIGNALLED", false));
}

TEST_F(TqMount, UnmountTakesOnlyATqMountAndOnlyOnceNothingInItIsOpen) {
  std::filesystem::create_directory("M");
  std::filesystem::create_directory("PLAIN");
  writeFile("T.TQ", plainArchive({{"A", "a"}}));
  ASSERT_EQ(mount({"T.TQ", "M"}).status, 0);
  const ProcessResult plain = tq({"unmount", "PLAIN"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.err, "tq: PLAIN is not a tq mount: nothing is mounted there\n");
  // /proc is a real mount of another type, so it is refused for its type and not, like PLAIN, for
  // having no mount.
  const ProcessResult proc = tq({"unmount", "/proc"});
  EXPECT_EQ(proc.status, 1);
  EXPECT_EQ(proc.err, "tq: /proc is not a tq mount: its type is proc\n");

  // An open file keeps the mount in use. Unmount must then report that and leave the mount up, not
  // detach it behind the reader's back.
  const int open = ::open("M/A", O_RDONLY);
  ASSERT_GE(open, 0);
  // The trailing slash must not hide the mount, and the message repeats the folder as it was
  // typed.
  const ProcessResult busy = tq({"unmount", "M/"});
  EXPECT_EQ(busy.status, 1);
  EXPECT_EQ(busy.err, "tq: M/ is busy\n");
  EXPECT_TRUE(mounted("M"));
  ::close(open);
  const ProcessResult done = tq({"unmount", "M/"});
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.err, "");
  EXPECT_FALSE(mounted("M"));
  // With the mount gone, the empty folder beneath it shows again.
  EXPECT_EQ(folderContents("M"), Files{});
}

TEST_F(TqMount, UnmountClearsAMountWhoseProcessDied) {
  std::filesystem::create_directory("M");
  writeFile("T.TQ", plainArchive({{"A", "a"}}));
  const pid_t child = mountInForeground("T.TQ", "M");
  ::kill(child, SIGKILL);
  // SIGKILL cannot be caught, so tq gets no chance to unmount and the mount stays in the table
  // with nobody serving it.
  EXPECT_EQ(waitFor(child), -1);
  ASSERT_TRUE(mounted("M"));
  // The kernel's answer for a FUSE mount whose process is gone.
  EXPECT_EQ(readThrough("M/A").error, ENOTCONN);
  const ProcessResult done = tq({"unmount", "M"});
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_FALSE(mounted("M"));
}

// The ID of the mount of that type at the folder, "" when there is none.
std::string mountIdAt(const std::filesystem::path& folder, const std::string& type) {
  const std::string point = " " + std::filesystem::absolute(folder).lexically_normal().string() + " ";
  std::ifstream table("/proc/self/mountinfo");
  for (std::string line; std::getline(table, line);) {
    if (line.find(point) != std::string::npos && line.find(" - " + type + " ") != std::string::npos) {
      return line.substr(0, line.find(' '));
    }
  }
  return {};
}

// Whether the mount of that ID is still at the folder with that type: a mount
// the kernel makes meanwhile, by another test, may take a freed ID.
bool listedWithId(const std::string& id, const std::filesystem::path& folder, const std::string& type) {
  return !id.empty() && mountIdAt(folder, type) == id;
}

// While root unmounts U/cg, a user who owns U's parent exchanges U with a
// link to V, where another file system is mounted at V/cg: that one is never
// unmounted, and a success means the tq mount is gone. Without the race the
// unmount succeeds.
TEST_F(TqMount, UnmountTakesTheMountItCheckedWhateverThePathBecomes) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "mounting the other file system needs root";
  }
  for (const char* folder : {"U", "U/cg", "V", "V/cg"}) {
    std::filesystem::create_directory(folder);
  }
  std::filesystem::create_directory_symlink("V", "L");
  if (::mount("tq-test", "V/cg", "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  struct Unmounted {
    ~Unmounted() { ::umount2("V/cg", MNT_DETACH); }
  } unmounted;
  const std::string other = mountIdAt("V/cg", "tmpfs");
  ASSERT_FALSE(other.empty());
  writeFile("T.TQ", plainArchive({{"A", "a"}}));
  for (int attempt = 0; attempt < 40 && listedWithId(other, "V/cg", "tmpfs"); ++attempt) {
    ASSERT_EQ(mount({"T.TQ", "U/cg"}).status, 0);
    const std::string ours = mountIdAt("U/cg", "fuse.tq");
    ASSERT_FALSE(ours.empty());
    ProcessResult run;
    {
      Swapper swapper("U", "L");
      run = tq({"unmount", "U/cg"});
    }
    if (run.status == 0) {
      EXPECT_FALSE(listedWithId(ours, "U/cg", "fuse.tq"))
          << "attempt " << attempt << ": status 0 and the tq mount stayed";
    } else {
      EXPECT_EQ(run.status, 1) << run.err;
    }
    if (listedWithId(ours, "U/cg", "fuse.tq")) {
      EXPECT_EQ(tq({"unmount", "U/cg"}).status, 0);
    }
  }
  EXPECT_TRUE(listedWithId(other, "V/cg", "tmpfs")) << "the tmpfs at V/cg was unmounted";
  // How many of the raced attempts win depends on the machine's speed; one
  // without the race always does.
  ASSERT_EQ(mount({"T.TQ", "U/cg"}).status, 0);
  const std::string ours = mountIdAt("U/cg", "fuse.tq");
  EXPECT_EQ(tq({"unmount", "U/cg"}).status, 0);
  EXPECT_FALSE(listedWithId(ours, "U/cg", "fuse.tq"));
}

// The mount process reads a member piece by piece, whatever its size, with
// its few threads.
TEST_F(TqMount, TheMountProcessStaysSmallWithItsFewThreads) {
  writeFile("T.TQ", plainArchive({{"BIG", patternBytes(std::size_t{48} << 20)}, {"SMALL", "s"}}));
  std::filesystem::create_directory("M");
  const pid_t child = mountInForeground("T.TQ", "M");
  const Shown big = readThrough("M/BIG");
  EXPECT_EQ(big.error, 0);
  EXPECT_EQ(big.files.at("M/BIG").size(), std::size_t{48} << 20);
  std::ifstream status("/proc/" + std::to_string(child) + "/status");
  std::string peak;
  std::string threads;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) {
      peak = line;
    } else if (line.starts_with("Threads:")) {
      threads = line;
    }
  }
  EXPECT_EQ(threads, "Threads:\t" + std::to_string(cli::kMountThreads + 1));
  // Neither the sanitizers' shadow memory nor a memory checker that runs tq
  // (tests/valgrind.sh) is any part of tq's.
#ifndef TQ_SANITIZED
  if (readFile("/proc/" + std::to_string(child) + "/comm") == "tq\n") {
    EXPECT_LE(std::stol(peak.substr(6)), 16 * 1024) << peak;
  }
#endif
  ::kill(child, SIGTERM);
  EXPECT_EQ(waitFor(child), 0);
}

#endif

}  // namespace
}  // namespace tq::test
