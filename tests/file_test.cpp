// host/'s File: creating, opening, 64-bit positions, a full device and the
// file's identity; and the copy calls between two open files.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "host/copy.h"
#include "host/file.h"
#include "host/folder.h"
#include "host/held_files.h"
#include "support/host_rules.h"
#include "support/scratch.h"
#include "tests/support/one_off_copy.h"

namespace tq::host {
namespace {

using test::copyBytes;
using test::copyToEnd;
using test::readFile;
using test::writeFile;

// Drives File, HeldFiles, Folder and the copy calls against real files and compares the returned
// values, errno codes and bytes read back. A call returns a result with ok(), error and value, and
// the tests assert ok() where later steps depend on the value. The HeldFiles tests follow a member
// from open or keep to take or reopen, which fill in a SourceFacts. The copy tests mostly share a
// helper that makes the source, runs one call and reads the target back. Names are relative and
// the scratch test expects an empty folder at its end, so each test must start in an empty current
// folder.
class FileTest : public test::ScratchTest {};

TEST_F(FileTest, CreateTruncatesAndPositionsAreSixtyFourBit) {
  // The 28 old bytes outlast the ten written below, so without truncation the final read would
  // find old text at offsets 10 to 15 instead of zeros.
  writeFile("f", "old contents that are longer");
  auto file = File::create("f");
  ASSERT_TRUE(file.ok());
  const std::string data = "0123456789";
  ASSERT_TRUE(file.value.writeAll({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}).ok());
  // Past 4 GiB: the position and the size need 64 bits.
  const std::int64_t far = (std::int64_t{1} << 32) + 5;
  // Seeking beyond the end is allowed and leaves a gap. far is 4294967301; cut to 32 bits it would
  // be 5, and the X would land on the digit 5, which the read at the end would also show.
  ASSERT_EQ(file.value.seek(far, Whence::start).value, static_cast<std::uint64_t>(far));
  const std::uint8_t one = 'X';
  ASSERT_TRUE(file.value.writeAll({&one, 1}).ok());
  EXPECT_EQ(file.value.size().value, static_cast<std::uint64_t>(far) + 1);
  EXPECT_EQ(file.value.tell().value, static_cast<std::uint64_t>(far) + 1);
  // The end is at far + 1, so three back is far - 2, and one forward from there is far - 1.
  EXPECT_EQ(file.value.seek(-3, Whence::end).value, static_cast<std::uint64_t>(far) - 2);
  EXPECT_EQ(file.value.seek(1, Whence::current).value, static_cast<std::uint64_t>(far) - 1);
  ASSERT_TRUE(file.value.close().ok());
  EXPECT_FALSE(file.value.isOpen());

  auto back = File::openForReading("f");
  ASSERT_TRUE(back.ok());
  std::uint8_t buffer[16];
  // The file is far longer than the buffer, so all 16 bytes are filled: the ten digits, then six
  // zeros from the gap.
  const auto got = back.value.readFull(buffer);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got.value), data + std::string(6, '\0'));
}

// A packer copies the file its check opened: one put in its place meanwhile
// is not read, and a member not held is opened at its turn.
TEST_F(FileTest, HeldFilesAreTheFilesTheCheckOpened) {
  writeFile("a", "checked");
  writeFile("b", "unheld");
  // Room for one held file: member 0 is held, while member 1 has nothing open until take.
  HeldFiles members(1);
  ASSERT_TRUE(members.open(0, "a").ok());
  // A failed open for a place already held must leave the held file alone, since the take below
  // still expects it.
  EXPECT_EQ(members.open(0, "missing").error, ENOENT);
#ifndef _WIN32  // where a file held open cannot be replaced
  writeFile("new", "replaced");
  // The rename gives the name a to another file, while the handle held since the check still
  // refers to the old one. The sizes tell them apart: "checked" has 7 bytes, "replaced" has 8.
  std::filesystem::rename("new", "a");
#endif
  Copier copier;
  SourceFacts facts;
  auto held = members.take(0, "a", copier, facts);
  ASSERT_TRUE(held.ok());
  EXPECT_EQ(facts.size, 7u);
  EXPECT_EQ(members.held(0), nullptr);  // taken
  auto unheld = members.take(1, "b", copier, facts);
  ASSERT_TRUE(unheld.ok());
  EXPECT_EQ(facts.size, 6u);
  EXPECT_GE(openFileLimit(), 64u);
}

// A packer that opens its members itself (through folder handles) hands
// each to the keeper: those past the room are closed, and opened again at
// their turn by its opener, asked for the member's own place.
TEST_F(FileTest, HeldFilesOpenAMemberPastTheRoomByTheOpener) {
  writeFile("a", "held");
  writeFile("b", "opened again");
  std::vector<std::size_t> asked;
  // The opener notes each place it is asked for, so the test sees how often it ran and for which
  // member.
  HeldFiles members(1, 0, [&](std::size_t k) {
    asked.push_back(k);
    return File::openRegular(k == 0 ? "a" : "b");
  });
  auto a = File::openRegular("a");
  auto b = File::openRegular("b");
  ASSERT_TRUE(a.ok() && b.ok());
  // keep is given each file by move, so a and b are not to be used after these two calls.
  members.keep(0, std::move(a.value));
  members.keep(1, std::move(b.value));
  ASSERT_NE(members.held(0), nullptr);
  EXPECT_EQ(members.held(1), nullptr);  // past the room: closed
  Copier copier;
  SourceFacts facts;
  auto again = members.reopen(1, copier, facts);
  ASSERT_TRUE(again.ok());
  // "opened again" has 12 bytes and "held" has 4, so the size shows which file came back.
  EXPECT_EQ(facts.size, 12u);
  EXPECT_TRUE(facts.regular);
  // Exactly one call, for place 1: neither keep nor the held member 0 went through the opener.
  EXPECT_EQ(asked, std::vector<std::size_t>{1});
}

#ifndef _WIN32
// tqpak stores regular files alone: a pipe in a member's place is refused
// without waiting for a writer, whether held, past the room or taken anew.
TEST_F(FileTest, HeldRegularFilesRefuseAPipeWithoutWaiting) {
  writeFile("a", "regular");
  // Nothing ever opens this pipe for writing, so an open that waits would hang the test rather
  // than fail it.
  ASSERT_EQ(::mkfifo("p", 0644), 0);
  HeldFiles members(2, HeldKinds::regularOnly);
  EXPECT_TRUE(members.open(0, "a").ok());
  EXPECT_EQ(members.open(1, "p").error, EINVAL);
  EXPECT_EQ(members.open(5, "p").error, EINVAL);  // past the room
  EXPECT_EQ(File::openRegular("p").error, EINVAL);
  Copier copier;
  SourceFacts facts;
  // The refused open left nothing held in place 1, so take has to apply the same rule itself.
  // Member 0 must still come out intact afterwards.
  EXPECT_FALSE(members.take(1, "p", copier, facts).ok());
  auto held = members.take(0, "a", copier, facts);
  ASSERT_TRUE(held.ok());
  EXPECT_TRUE(facts.regular);
}
#endif

TEST_F(FileTest, OpenFailuresAreReturned) {
  std::filesystem::create_directory("dir");
  EXPECT_EQ(File::openForReading("missing").error, ENOENT);
  // On POSIX systems a directory can be opened for reading, so EISDIR takes a check beyond the
  // plain open.
  EXPECT_EQ(File::openForReading("dir").error, EISDIR);
  EXPECT_NE(File::create("dir").error, 0);
  EXPECT_NE(File::create("missing/x").error, 0);
  EXPECT_NE(File::openForReading("").error, 0);
}

TEST_F(FileTest, WriteToFullDeviceFails) {
  const auto device = test::fullDevice();
  if (!device) {
    GTEST_SKIP() << "this host has no device that is always full";
  }
  auto full = File::create(*device);
  ASSERT_TRUE(full.ok());
  const std::uint8_t bytes[3] = {1, 2, 3};
  // Opening the device succeeds and only the write fails. Three bytes are enough, so writeAll must
  // report the error itself and not leave it to a later close.
  EXPECT_EQ(full.value.writeAll(bytes).error, ENOSPC);
}

// What create reads below -C's folder: paths reached from the folder's
// handle, an absolute one as it stands.
TEST_F(FileTest, AFolderReachesThePathsBelowIt) {
  test::makeFiles({{"D/", ""}, {"D/A", "a"}, {"D/S/", ""}, {"D/S/B", "b"}, {"R", "r"}});
#ifndef _WIN32
  // A link's target is resolved from the folder the link is in, so D/L leads to D/A.
  std::filesystem::create_symlink("A", "D/L");
#endif
  auto folder = Folder::open("D");
  ASSERT_TRUE(folder.ok());
  const Folder& d = folder.value;
  EXPECT_EQ(d.lookAt("S/B", Follow::notLinks).value.kind, PathKind::regular);
  EXPECT_EQ(d.lookAt("S", Follow::links).value.kind, PathKind::folder);
  // For lookAt a missing name is an answer, not a failure: ok() holds and the kind says missing.
  // openAt below returns ENOENT for the same name.
  const auto none = d.lookAt("NONE", Follow::links);
  EXPECT_TRUE(none.ok());
  EXPECT_EQ(none.value.kind, PathKind::missing);
  // R lies beside D, not in it, so only its absolute path can reach it from this handle.
  EXPECT_EQ(d.lookAt(std::filesystem::absolute("R").string(), Follow::links).value.kind, PathKind::regular);

  // The empty path stands for the folder itself.
  auto entries = d.listAt("");
  ASSERT_TRUE(entries.ok());
  // A folder is listed in no promised order, so the entries are sorted by name before they are
  // compared.
  std::sort(entries.value.begin(), entries.value.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  std::vector<std::pair<std::string, PathKind>> listed;
  for (const FolderEntry& entry : entries.value) {
    listed.emplace_back(entry.name, entry.kind);
  }
  std::vector<std::pair<std::string, PathKind>> expected = {{"A", PathKind::regular}, {"S", PathKind::folder}};
#ifndef _WIN32
  // L goes between A and S to match the sorted list. The pipe P is made only after the listing was
  // taken, so it is not expected here.
  expected.insert(expected.begin() + 1, {"L", PathKind::symbolicLink});
  EXPECT_EQ(d.lookAt("L", Follow::notLinks).value.kind, PathKind::symbolicLink);
  EXPECT_EQ(d.lookAt("L", Follow::links).value.kind, PathKind::regular);
  auto linked = d.openAt("L", Follow::links);
  ASSERT_TRUE(linked.ok());
  std::uint8_t byte = 0;
  EXPECT_EQ(linked.value.readFull({&byte, 1}).value, 1u);
  EXPECT_EQ(byte, 'a');
  EXPECT_EQ(d.openAt("L", Follow::notLinks).error, ELOOP);
  // A pipe opens without waiting for a writer, for the caller to refuse.
  ASSERT_EQ(::mkfifo("D/P", 0644), 0);
  auto pipe = d.openAt("P", Follow::notLinks);
  ASSERT_TRUE(pipe.ok());
  EXPECT_FALSE(pipe.value.isRegular());
#endif
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(d.listAt("S").value.size(), 1u);
  EXPECT_NE(d.listAt("A").error, 0);
  EXPECT_EQ(d.openAt("NONE", Follow::links).error, ENOENT);
  auto below = d.folderAt("S");
  ASSERT_TRUE(below.ok());
  EXPECT_EQ(below.value.listAt("").value.size(), 1u);
  // Paths given to this handle start at S, so B alone finds D/S/B.
  EXPECT_EQ(below.value.openAt("B", Follow::notLinks).value.size().value, 1u);
  EXPECT_NE(d.folderAt("A").error, 0);
}

// Scratch files hold their bytes while open and leave no name once closed,
// on every host, two at a time included.
TEST_F(FileTest, ScratchFilesLeaveNoName) {
  auto folder = Folder::open(".");
  ASSERT_TRUE(folder.ok());
  {
    auto first = folder.value.createScratch();
    // The second is made while the first is still open, so the two must not clash over a name.
    auto second = folder.value.createScratch();
    ASSERT_TRUE(first.ok() && second.ok()) << first.error << " " << second.error;
    const std::string data = "scratch";
    ASSERT_TRUE(first.value.writeAll({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}).ok());
    std::string back(data.size(), '\0');
    // The write left the position at 7, the end of the data; readAt is given offset 0 and so finds
    // the bytes without a seek.
    const auto got = first.value.readAt(0, {reinterpret_cast<std::uint8_t*>(back.data()), back.size()});
    EXPECT_EQ(got.value, data.size());
    EXPECT_EQ(back, data);
  }
  // Both files went out of scope with the block above and are closed by now; checked inside it, a
  // name still present would prove nothing.
  EXPECT_TRUE(test::folderContents(".").empty());
}

TEST_F(FileTest, IdentityFollowsTheFileNotTheName) {
  writeFile("a", "x");
  std::filesystem::create_hard_link("a", "b");
  writeFile("c", "x");
  auto a = File::openForReading("a");
  const auto id = a.value.identity();
  ASSERT_TRUE(id.ok());
  EXPECT_TRUE(namesFile("b", id.value));
  EXPECT_TRUE(namesFile("./a", id.value));
  // c holds the same byte as a, so equal contents must not count as the same file.
  EXPECT_FALSE(namesFile("c", id.value));
  EXPECT_FALSE(namesFile("missing", id.value));
}

// Gives the copy tests copyWith, which returns the target's bytes and passes the call's own result
// out through its last parameter, so both can be checked.
class CopyTest : public test::ScratchTest {
 protected:
  // Copies from a file holding `source` and returns what the target got.
  std::string copyWith(const std::string& source, const std::function<CopyResult(File&, File&)>& copy,
                       CopyResult& result) {
    writeFile("src", source);
    auto from = File::openForReading("src");
    auto to = File::create("dst");
    result = copy(from.value, to.value);
    // The target is closed before it is read back by name, so the bytes compared are those of a
    // finished file.
    EXPECT_TRUE(to.value.close().ok());
    return readFile("dst");
  }
};

TEST_F(CopyTest, CopyBytesMovesExactlyTheCountFromTheCurrentPositions) {
  const std::string source = test::patternBytes(200000);
  // The counts cover nothing at all, both sides of 65536, and one byte less than the source, so in
  // every case the count and not the source's end must stop the copy.
  for (std::uint64_t count : {0ull, 1ull, 8000ull, 65536ull, 65537ull, 199999ull}) {
    CopyResult result;
    const std::string got = copyWith(
        source, [&](File& from, File& to) { return copyBytes(from, to, count); }, result);
    EXPECT_TRUE(result.ok()) << count;
    EXPECT_EQ(result.copied, count);
    EXPECT_EQ(got, source.substr(0, count)) << count;
  }
}

TEST_F(CopyTest, CopyBytesReportsASourceThatEndsEarly) {
  CopyResult result;
  const std::string got = copyWith(
      "abc", [](File& from, File& to) { return copyBytes(from, to, 5); }, result);
  // Five bytes are asked of a source of three: the copy fails, yet the three that arrived are
  // counted and stay in the target.
  EXPECT_EQ(result.failure, CopyFailure::sourceEnded);
  EXPECT_EQ(result.copied, 3u);
  EXPECT_EQ(got, "abc");
}

TEST_F(CopyTest, CopyToEndStopsAtTheLimit) {
  const std::string source = test::patternBytes(70000);
  struct Case {
    std::uint64_t limit;
    CopyFailure failure;
    std::uint64_t copied;
  };
  // A limit equal to the source's 70000 bytes is no failure, so reaching the limit is not enough:
  // there must be more to read. With 69999 one byte is left over, giving tooLong after 69999 bytes
  // are written; with 0 nothing is written.
  const Case cases[] = {{70000, CopyFailure::none, 70000},
                        {1u << 20, CopyFailure::none, 70000},
                        {69999, CopyFailure::tooLong, 69999},
                        {0, CopyFailure::tooLong, 0}};
  for (const auto& c : cases) {
    CopyResult result;
    const std::string got = copyWith(
        source, [&](File& from, File& to) { return copyToEnd(from, to, c.limit); }, result);
    EXPECT_EQ(result.failure, c.failure) << c.limit;
    EXPECT_EQ(result.copied, c.copied) << c.limit;
    EXPECT_EQ(got, source.substr(0, c.copied)) << c.limit;
  }
}

TEST_F(CopyTest, WriteFailureIsReported) {
  writeFile("src", "abc");
  auto from = File::openForReading("src");
  const auto device = test::fullDevice();
  if (!device) {
    GTEST_SKIP() << "this host has no device that is always full";
  }
  auto to = File::create(*device);
  // The limit of 100 is well above the three source bytes, so tooLong cannot hide the write
  // failure.
  const CopyResult result = copyToEnd(from.value, to.value, 100);
  EXPECT_EQ(result.failure, CopyFailure::write);
  EXPECT_EQ(result.error, ENOSPC);
}

}  // namespace
}  // namespace tq::host
