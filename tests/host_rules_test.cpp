// The host's own rules, end to end through the built programs: positions past
// 2 GiB on every host; on Windows, text streams in CR LF, '\' as a separator,
// device names and read-only files.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "host/file.h"
#include "tests/support/calls.h"
#include "tests/support/framed.h"
#include "support/host_rules.h"
#include "tests/support/process.h"
#include "support/scratch.h"

namespace tq::test {
namespace {

// A file that starts with head and holds bytes at position at, zeros between,
// sparse where the file system allows, so gigabytes cost nothing.
void writeSparse(const std::string& name, std::string_view head, std::uint64_t at, std::string_view bytes) {
  {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
  }
  std::filesystem::resize_file(name, at);
  std::ofstream out(name, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(at));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << name;
}

class FarPositions : public ScratchTest {};

// The last member of the 32-bit range: its data starts past 2 GiB and past
// the largest signed 32-bit value, so a 32-bit position anywhere shows.
constexpr std::uint32_t kFar = 0xFFFFFFF0u;

TEST_F(FarPositions, TqsplitReadsAMemberPastTwoGiB) {
  // The data starts at the first member's offset: one seek there.
  writeSparse("T.TQ", u16le(34) + entry(kFar, "FAR") + entry(0, ""), kFar, "far");
  const ProcessResult run = runProgram(TQSPLIT_PATH, {}, "T.TQ LIST");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kSplitPrompts);
  EXPECT_EQ(readFile("FAR"), "far");
}

TEST_F(FarPositions, TqpakReadsAFramePastTwoGiB) {
  writeSparse("T.TQ", u16le(51) + entry(kFar - 20, "A") + entry(kFar, "B") + entry(0, ""), kFar - 20,
              u32le(16) + "abc" + std::string(13, 'x') + u32le(2) + "bb");
  const ProcessResult run = runProgram(TQPAK_PATH, {"T.TQ"}, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, hostText("A\nB\n"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readFile("A"), "abc" + std::string(13, 'x'));
  EXPECT_EQ(readFile("B"), "bb");
}

#ifdef _WIN32
class WindowsRules : public ScratchTest {};

std::set<std::string> folderNames() {
  std::set<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(".")) {
    names.insert(item.path().filename().string());
  }
  return names;
}

TEST_F(WindowsRules, TextStreamsEndLinesInCrLf) {
  writeFile("T.TQ", plainArchive({{"A", "a\nb"}, {"B", "\r\n"}}));
  ProcessResult run = runProgram(TQSPLIT_PATH, {}, "T.TQ LIST");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile("LIST"), "A\r\nB\r\n");
  // Members are binary: their line ends stay as they were.
  EXPECT_EQ(readFile("A"), "a\nb");
  EXPECT_EQ(readFile("B"), "\r\n");

  run = runProgram(TQSPLIT_PATH, {}, "NOSUCH LIST");
  EXPECT_EQ(run.out, kSplitPrompts + "couldn't open file NOSUCH\r\n");
  run = runProgram(TQMAKE_PATH, {}, "T.TQ NOLIST");
  EXPECT_EQ(run.out, kMakePrompts + "couldn't open list file NOLIST\r\n");

  // The list tqsplit wrote is a list for tqmake and for tqpak.
  run = runProgram(TQMAKE_PATH, {}, "AGAIN.TQ LIST");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile("AGAIN.TQ"), readFile("T.TQ"));
  run = runProgram(TQPAK_PATH, {"P.TQ", "LIST"}, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Reading:\r\nA\r\nB\r\n");
  EXPECT_EQ(readFile("P.TQ"), framedArchive({{"A", "a\nb"}, {"B", "\r\n"}}));
}

TEST_F(WindowsRules, PanicIsItsEightBytes) {
  // An archive that accepts no byte: the copy gives up.
  const auto full = fullDevice();
  if (!full) {
    GTEST_SKIP() << "this host has no device that is always full";
  }
  writeFile("A", "abc");
  writeFile("LIST", "A");
  const ProcessResult run = runProgram(TQPAK_PATH, {*full, "LIST"}, "");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "Choking...  Need space...\r\nPanic.\r\n");
  ASSERT_GE(run.err.size(), 8u);
  EXPECT_EQ(run.err.substr(run.err.size() - 8), "Panic.\r\n");
  EXPECT_EQ(run.err.find("\r\r"), std::string::npos);
}

TEST_F(WindowsRules, BothSlashesSeparateFolders) {
  std::filesystem::create_directory("SUB");
  writeFile("T.TQ", plainArchive({{"SUB\\A.DAT", "a"}, {"SUB/B.DAT", "b"}}));
  ProcessResult run = runProgram(TQSPLIT_PATH, {}, "T.TQ LIST");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile("SUB/A.DAT"), "a");
  EXPECT_EQ(readFile("SUB/B.DAT"), "b");

  std::filesystem::remove_all("SUB");
  std::filesystem::create_directory("SUB");
  writeFile("T.TQ", framedArchive({{"SUB\\C.DAT", "c"}, {"SUB/D.DAT", "d"}}));
  run = runProgram(TQPAK_PATH, {"T.TQ"}, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile("SUB/C.DAT"), "c");
  EXPECT_EQ(readFile("SUB/D.DAT"), "d");
}

// Names that reach outside the folder, a drive or a device here; each comes
// after a sound member, which must not be written either.
struct UnsafeName {
  std::string name;
  std::string splitReason;
};

const UnsafeName kUnsafeNames[] = {
    {"C:TQX", "it names a drive"},       {"c:\\TQX", "it names a drive"},
    {"Z:/tmp/TQX", "it names a drive"},  {"..\\TQX", "it leads out of the folder"},
    {"\\TQX", "it is an absolute path"}, {"CON", "it names a device"},
    {"prn", "it names a device"},        {"Aux.txt", "it names a device"},
    {"nul.tar.gz", "it names a device"}, {"COM1", "it names a device"},
    {"com9.log", "it names a device"},   {"LPT1", "it names a device"},
    {"lpt9.prn", "it names a device"},   {"NUL .TXT", "it names a device"},
    {"NUL:", "it names a device"},       {"Com1:", "it names a device"},
    {"SUB\\CON", "it names a device"},   {"SUB/aux", "it names a device"},
};

TEST_F(WindowsRules, TqsplitRefusesDrivesAndDevicesBeforeAnythingIsCreated) {
  std::filesystem::create_directory("SUB");
  for (const auto& c : kUnsafeNames) {
    SCOPED_TRACE(c.name);
    writeFile("T.TQ", plainArchive({{"A", "abc"}, {c.name, "to a device"}}));
    const ProcessResult run = runProgram(TQSPLIT_PATH, {}, "T.TQ LIST");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, kSplitPrompts + "couldn't create file " + c.name + " : " + c.splitReason + "\r\n");
    EXPECT_EQ(folderNames(), (std::set<std::string>{"SUB", "T.TQ"}));
  }
}

TEST_F(WindowsRules, TqpakRefusesDrivesAndDevicesBeforeAnythingIsCreated) {
  std::filesystem::create_directory("SUB");
  for (const auto& c : kUnsafeNames) {
    SCOPED_TRACE(c.name);
    writeFile("T.TQ", framedArchive({{"A", "abc"}, {c.name, "to a device"}}));
    const ProcessResult run = runProgram(TQPAK_PATH, {"T.TQ"}, "");
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Unsafe name: " + c.name + "\r\n");
    EXPECT_EQ(folderNames(), (std::set<std::string>{"SUB", "T.TQ"}));
  }
}

TEST_F(WindowsRules, NamesThatOnlyLookLikeDevicesAreFiles) {
  const Members members = {{"CONFIG.SYS", "c"}, {"COM0", "0"}, {"LPT10", "10"}, {"NULL", "n"}, {"AUXI.TXT", "x"}};
  writeFile("T.TQ", framedArchive(members));
  const ProcessResult run = runProgram(TQPAK_PATH, {"T.TQ"}, "");
  EXPECT_EQ(run.status, 0);
  for (const auto& [name, bytes] : members) {
    EXPECT_EQ(readFile(name), bytes) << name;
  }
}

// Makes the file read-only for the test's length; the folder is removed
// afterwards, which a read-only file would stop.
class ReadOnly {
  static constexpr auto kWriteBits =
      std::filesystem::perms::owner_write | std::filesystem::perms::group_write | std::filesystem::perms::others_write;

 public:
  explicit ReadOnly(std::string name, std::string_view bytes) : name_(std::move(name)) {
    writeFile(name_, bytes);
    std::filesystem::permissions(name_, kWriteBits, std::filesystem::perm_options::remove);
  }
  ~ReadOnly() {
    std::error_code ignored;
    std::filesystem::permissions(name_, std::filesystem::perms::owner_write, std::filesystem::perm_options::add,
                                 ignored);
  }
  ReadOnly(const ReadOnly&) = delete;
  ReadOnly& operator=(const ReadOnly&) = delete;

 private:
  std::string name_;
};

TEST_F(WindowsRules, AReadOnlyFileCannotBeCreated) {
  writeFile("A", "abc");
  writeFile("LIST", "A");
  {
    const ReadOnly archive("T.TQ", "keep me");
    EXPECT_EQ(host::File::create("T.TQ").error, EACCES);
    const ProcessResult make = runProgram(TQMAKE_PATH, {}, "T.TQ LIST");
    EXPECT_EQ(make.status, 255);
    EXPECT_EQ(make.out, kMakePrompts + "couldn't create TQ file T.TQ\r\n");
    const ProcessResult pak = runProgram(TQPAK_PATH, {"T.TQ", "LIST"}, "");
    EXPECT_EQ(pak.status, 4);
    EXPECT_EQ(pak.err, "Couldn't open T.TQ");
    EXPECT_EQ(readFile("T.TQ"), "keep me");
  }

  writeFile("P.TQ", plainArchive({{"B", "new"}}));
  writeFile("F.TQ", framedArchive({{"B", "new"}}));
  {
    const ReadOnly member("B", "old");
    ProcessResult run = runProgram(TQSPLIT_PATH, {}, "P.TQ LIST");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, kSplitPrompts + "couldn't create file B\r\n");
    run = runProgram(TQPAK_PATH, {"F.TQ"}, "");
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "Couldn't open B");
    EXPECT_EQ(readFile("B"), "old");
  }
  {
    const ReadOnly list("RO.LST", "old list");
    const ProcessResult run = runProgram(TQSPLIT_PATH, {}, "P.TQ RO.LST");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, kSplitPrompts + "couldn't open list file RO.LST\r\n");
    EXPECT_EQ(readFile("RO.LST"), "old list");
  }
}
#endif

}  // namespace
}  // namespace tq::test
