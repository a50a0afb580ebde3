// tqpak's extract mode, end to end through the built program: hand-built
// archives, refusals before any file is created, the give-up path, and the
// round trip with build mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/calls.h"
#include "tests/support/framed.h"
#include "support/host_rules.h"
#include "tests/support/process.h"
#include "tests/support/run_case.h"
#include "support/scratch.h"

namespace tq::test {
namespace {

// A row of the extract mode's tables: T.TQ as the one file of the folder
// first, and what the run makes beside it.
struct ExtractCase {
  std::string label;
  std::string archive;  // T.TQ
  // 0 when the whole archive was unpacked, 3 for an archive refused as unusable or for a failed
  // write, 4 for a member name that is refused or cannot be created.
  int status;
  // One line for each member in directory order, a name listed twice included. A refused archive
  // prints no names, since its checks come before the first member.
  std::string out;
  // Messages that end their line go through hostText; "Couldn't open " and its name have no line
  // end and stand bare.
  std::string err;
  Files files;  // everything in the folder afterwards besides T.TQ
};

class TqpakExtract : public ScratchTest {
 protected:
  // A single argument selects extracting; build mode takes a list file as its second argument.
  void check(const ExtractCase& c) {
    runCase({c.label, {{"T.TQ", c.archive}}, tqpak({"T.TQ"}), c.status, c.out, c.err, c.files});
  }
};

// Bytes in the directory, terminator included but not the word's own two: three entries of 17 give
// 51, so data can start at 53.
std::string sizeWord(std::uint16_t directoryBytes) { return u16le(directoryBytes); }
// The entry with an empty name ends the directory. It is 17 bytes like the others, a 4-byte offset
// and a 13-byte name field, and the size word counts it.
const std::string kTerminator = entry(0, "");

// In the first row the directory ends at 53, where B's length and five bytes run to 62, and eight
// junk bytes bring A's frame to 70. Only the offsets lead to A: a reader that walked from frame to
// frame would take the junk for a length.
TEST_F(TqpakExtract, ReadsEachMemberFromItsOwnOffset) {
  // The archive of A and B is 2 + 51 + 7 + 9 = 69 bytes, so 59 fill bytes reach 128 and 955 reach
  // 1024; the one with "abcdef" alone is 46, so 82 reach 128. A change to a member's size must
  // change these counts too.
  const ExtractCase cases[] = {
      {"members out of order, with a gap between the frames",
       sizeWord(51) + entry(70, "A") + entry(53, "B") + kTerminator + u32le(5) + "defgh" + "JUNKJUNK" + u32le(3) +
           "abc",
       0,
       "A\nB\n",
       "",
       {{"A", "abc"}, {"B", "defgh"}}},
      {"out of order, a length with its top bit set gives an empty file and the run goes on",
       sizeWord(68) + entry(78, "A") + entry(70, "B") + entry(74, "C") + kTerminator + u32le(0x80000000u) +
           u32le(0xFFFFFFFFu) + u32le(3) + "xyz",
       0,
       "A\nB\nC\n",
       "",
       {{"A", "xyz"}, {"B", ""}, {"C", ""}}},
      {"padded to 128 bytes with Ctrl-Z, as old transfers left it",
       framedArchive({{"A", "abc"}, {"B", "defgh"}}) + std::string(59, '\x1a'),
       0,
       "A\nB\n",
       "",
       {{"A", "abc"}, {"B", "defgh"}}},
      {"padded to 128 bytes with NUL",
       framedArchive({{"A", "abc"}, {"B", "defgh"}}) + std::string(59, '\0'),
       0,
       "A\nB\n",
       "",
       {{"A", "abc"}, {"B", "defgh"}}},
      {"padded to 1024 bytes with NUL, as 1 KiB blocks left it",
       framedArchive({{"A", "abc"}, {"B", "defgh"}}) + std::string(955, '\0'),
       0,
       "A\nB\n",
       "",
       {{"A", "abc"}, {"B", "defgh"}}},
      {"one Ctrl-Z behind, as DOS copy left it",
       framedArchive({{"A", "abc"}, {"B", "defgh"}}) + std::string(1, '\x1a'),
       0,
       "A\nB\n",
       "",
       {{"A", "abc"}, {"B", "defgh"}}},
      {"one member padded to 128 bytes with Ctrl-Z",
       framedArchive({{"A", "abcdef"}}) + std::string(82, '\x1a'),
       0,
       "A\n",
       "",
       {{"A", "abcdef"}}},
      {"a name listed twice: the later member wins",
       framedArchive({{"A", "first"}, {"A", "second"}}),
       0,
       "A\nA\n",
       "",
       {{"A", "second"}}},
      {"a size word of 1024 entries and 16 bytes passes: D / 17 is what is checked",
       sizeWord(1024 * 17 + 16) + framedArchive({{"A", "abc"}}).substr(2),
       0,
       "A\n",
       "",
       {{"A", "abc"}}},
      {"the size word disagrees with the terminator, which decides",
       sizeWord(17) + entry(36, "A") + kTerminator + u32le(3) + "abc",
       0,
       "A\n",
       "",
       {{"A", "abc"}}},
  };
  for (const auto& c : cases) {
    check(c);
  }
}

// An archive no tqpak build could have written is refused whole, before any
// file is created: the frames are checked against the archive first.
TEST_F(TqpakExtract, RefusesAnArchiveOfAnotherLayoutBeforeAnyFileIsCreated) {
  // A at 53 and B at 56 hold bare data. Read as a length, the bytes "abcd" would reach far past
  // the end of the file, while the offsets rise from the directory's end as the plain layout has
  // them.
  const std::string plain = sizeWord(51) + entry(53, "A") + entry(56, "B") + kTerminator + "abcdefgh";
  const std::string kPlain = hostText("Archive in the plain layout: unpack it with tqsplit\n");
  // 69 bytes, the base of the fill rows: 128 or 100 more end at 197 or 169, on no block boundary,
  // and 58 NULs with one Ctrl-Z do end at 128 but mix two values.
  const std::string twoFrames = framedArchive({{"A", "abc"}, {"B", "defgh"}});
  // The message depends on whether the frames link up. With B cut by a byte, A's frame still ends
  // at B's offset, 53 + 4 + 3 = 60, so B is reported as a damaged frame. A single cut member has
  // no such link, and its offset 36 is sound as plain.
  const ExtractCase cases[] = {
      {"a plain archive, as tqmake writes it", plain, 3, "", kPlain, {}},
      {"a plain archive whose member has a top bit in its fourth byte",
       sizeWord(34) + entry(36, "A") + kTerminator + "\x89PN\x87" + "GIF",
       3,
       "",
       kPlain,
       {}},
      {"frames in order with a top-bit length: sound as plain",
       sizeWord(68) + entry(70, "A") + entry(74, "B") + entry(78, "C") + kTerminator + u32le(0x80000000u) +
           u32le(0xFFFFFFFFu) + u32le(3) + "xyz",
       3,
       "",
       kPlain,
       {}},
      {"more than 127 bytes behind the last frame", twoFrames + std::string(128, '\x1a'), 3, "", kPlain, {}},
      {"Ctrl-Z behind the last frame that ends no block", twoFrames + std::string(100, '\x1a'), 3, "", kPlain, {}},
      {"a 128-byte block filled with two values", twoFrames + std::string(58, '\0') + "\x1a", 3, "", kPlain, {}},
      {"one framed member cut short looks plain",
       sizeWord(34) + entry(36, "A") + kTerminator + u32le(10) + "abcd",
       3,
       "",
       kPlain,
       {}},
      {"a failed build's placeholder: every offset 0",
       framedArchive({{"A", "abc"}, {"B", "defgh"}}, false),
       3,
       "",
       hostText("Damaged directory: A points inside it\n"),
       {}},
      {"the last frame cut", twoFrames.substr(0, twoFrames.size() - 1), 3, "", hostText("Damaged frame: B\n"), {}},
      {"the last length at the end: no length is made up",
       sizeWord(51) + entry(53, "B") + entry(61, "A") + kTerminator + u32le(4) + "bbbb",
       3,
       "",
       hostText("Damaged frame: A\n"),
       {}},
      {"the offset past the end",
       sizeWord(34) + entry(1000, "A") + kTerminator + u32le(1),
       3,
       "",
       hostText("Damaged frame: A\n"),
       {}},
      {"out of order, a frame past the end",
       sizeWord(51) + entry(60, "A") + entry(53, "B") + kTerminator + u32le(99) + "xyz" + u32le(3) + "abc",
       3,
       "",
       hostText("Damaged frame: B\n"),
       {}},
  };
  for (const auto& c : cases) {
    check(c);
  }
}

TEST_F(TqpakExtract, RefusesADirectoryItCannotUseBeforeAnyFileIsCreated) {
  const std::string one = framedArchive({{"A", "abc"}});
  std::string tooMany = one;
  // 17425 is the first size word with too many entries, 17425 / 17 = 1025; the 17424 in the table
  // of good archives still gives 1024.
  tooMany.replace(0, 2, sizeWord(1025 * 17));
  // The explicit length 2 keeps the NUL byte of the size word 17. In the cut rows, 12 bytes end
  // inside the first entry and 35 leave the terminator one byte short. The name without NUL fills
  // all 13 bytes of its field, so nothing ends it.
  const ExtractCase cases[] = {
      {"an archive without members: the empty name",
       std::string("\x11\x00", 2) + kTerminator,
       4,
       "",
       "Couldn't open ",
       {}},
      {"more than 1024 entries' worth", tooMany, 3, "", hostText("Too many files\n"), {}},
      {"an empty archive", "", 3, "", hostText("Couldn't read directory\n"), {}},
      {"the archive ends inside the size word", "\x22", 3, "", hostText("Couldn't read directory\n"), {}},
      {"the archive ends inside the first entry",
       one.substr(0, 2 + 10),
       3,
       "",
       hostText("Couldn't read directory\n"),
       {}},
      {"the archive ends inside the terminator",
       one.substr(0, 2 + 17 + 16),
       3,
       "",
       hostText("Couldn't read directory\n"),
       {}},
      {"a name without NUL",
       sizeWord(51) + entry(53, "A") + u32le(60) + "ABCDEFGHIJKLM" + kTerminator + u32le(0) + u32le(0),
       3,
       "",
       hostText("Name without end in directory\n"),
       {}},
  };
  for (const auto& c : cases) {
    check(c);
  }
}

TEST_F(TqpakExtract, RefusesUnsafeNamesBeforeAnyFileIsCreated) {
  std::vector<ExtractCase> cases;
  // The bad name comes second, after a sound A, so an empty result shows that all names are
  // checked before the first member is written. Backslashes and drive letters are refused on every
  // host. SUB/../../X goes down one folder and up two, which ends above the start.
  for (const std::string name : {"/tmp/TQX", "\\TQX", "C:TQX", "..", "../TQX", "SUB/../../X", "..\\TQX"}) {
    cases.push_back({"unsafe " + name,
                     framedArchive({{"A", "abc"}, {name, "evil"}}),
                     4,
                     "",
                     hostText("Unsafe name: " + name + "\n"),
                     {}});
  }
  // Creating T.TQ would empty the archive while it is being read. The ./ spelling in the next case
  // shows that comparing the names as text is not enough.
  cases.push_back({"the archive itself",
                   framedArchive({{"A", "abc"}, {"T.TQ", "evil"}}),
                   4,
                   "",
                   hostText("Would overwrite the archive: T.TQ\n"),
                   {}});
  cases.push_back({"the archive itself under another name",
                   framedArchive({{"A", "abc"}, {"./T.TQ", "evil"}}),
                   4,
                   "",
                   hostText("Would overwrite the archive: ./T.TQ\n"),
                   {}});
  for (const auto& c : cases) {
    check(c);
  }
  // Outside the scratch folder: removed, should a broken check have made it.
  EXPECT_FALSE(exists("/tmp/TQX"));
  std::filesystem::remove("/tmp/TQX");
}

TEST_F(TqpakExtract, AHardLinkToTheArchiveIsTheArchive) {
  // A hard link is the same file under an unrelated name, so no comparison of paths can find it,
  // only one of file identity. The archive must be written before the link can be made.
  writeFile("T.TQ", framedArchive({{"A", "abc"}, {"LINK", "evil"}}));
  std::filesystem::create_hard_link("T.TQ", "LINK");
  const ProcessResult run = runProgram(TQPAK_PATH, {"T.TQ"}, "");
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.err, hostText("Would overwrite the archive: LINK\n"));
  // Opening LINK for writing would have emptied the archive, so its whole content is compared.
  EXPECT_EQ(readFile("LINK"), framedArchive({{"A", "abc"}, {"LINK", "evil"}}));
  EXPECT_FALSE(exists("A"));
}

TEST_F(TqpakExtract, HoldsA1024EntryDirectoryAndNoMore) {
  Members members;
  std::string out;
  Files files;
  for (int i = 0; i < 1023; ++i) {
    const std::string name = "F" + std::to_string(i);
    members.emplace_back(name, std::to_string(i));
    out += name + "\n";
    files[name] = std::to_string(i);
  }
  const std::string full = framedArchive(members);
  // 1023 members and the terminator make 1024 entries, 17408 bytes. Without this check a change in
  // the helper could move the case off the limit unnoticed.
  ASSERT_EQ(full.substr(0, 2), sizeWord(1024 * 17));
  check({"1023 members and the terminator", full, 0, out, "", files});

  // 1024 named entries: the table holds no terminator.
  std::string noEnd = sizeWord(1024 * 17);
  for (int i = 0; i < 1024; ++i) {
    noEnd += entry(0, "F" + std::to_string(i));
  }
  // The terminator here is entry 1025 and does not count, though one behind the size word's end is
  // accepted within the first 1024. Every offset is 0 as well, yet the missing end is what gets
  // reported, so it is looked for before the offsets are judged.
  check({"no terminator among 1024 entries", noEnd + kTerminator, 3, "", hostText("Directory has no end\n"), {}});
}

// This failure comes after the checks, so A stays and B is never reached. DIR is not in the
// output: a name is printed once its file is open.
TEST_F(TqpakExtract, StopsAtAMemberThatCannotBeCreated) {
  runCase({"a folder where a member is named",
           {{"T.TQ", framedArchive({{"A", "abc"}, {"DIR", "xyz"}, {"B", "b"}})}, {"DIR/", ""}},
           tqpak({"T.TQ"}),
           4,
           "A\n",
           "Couldn't open DIR",
           {{"A", "abc"}}});
}

#ifndef _WIN32
// FULL opens through its link, so its name is printed before the failure shows. The status is 3,
// not the 4 of a member that cannot be created, and B is not made.
TEST_F(TqpakExtract, AFailedWriteTakesTheGiveUpPath) {
  runCase({"a member on a full device",
           {{"T.TQ", framedArchive({{"A", "abc"}, {"FULL", "xyz"}, {"B", "b"}})}, {"FULL", "-> /dev/full"}},
           tqpak({"T.TQ"}),
           3,
           "A\nFULL\n",
           kGiveUp,
           {{"A", "abc"}}});
}
#else
TEST_F(TqpakExtract, AFailedWriteTakesTheGiveUpPath) {
  // No symbolic link reaches the full device here: the run is made in its
  // folder, where the member's plain name is the device.
  const auto folder = fullDeviceFolder();
  if (!folder) {
    GTEST_SKIP() << "this host has no device that is always full";
  }
  writeFile("T.TQ", framedArchive({{"full", "xyz"}}));
  // The path is absolute because the run's working folder is the device's, not the one that holds
  // T.TQ.
  const std::string archive = (scratch / "T.TQ").string();
  const ProcessResult run = runProgramIn(*folder, TQPAK_PATH, {archive}, "");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, hostText("full\n"));
  EXPECT_EQ(run.err, kGiveUp);
}
#endif

TEST_F(TqpakExtract, AnArchiveThatCannotBeOpened) {
  std::filesystem::create_directory("DIR");
  // A missing file and a folder get the same answer, status 2 and a message without a line end.
  for (const std::string name : {"NOSUCH.TQ", "DIR"}) {
    const ProcessResult run = runProgram(TQPAK_PATH, {name}, "");
    EXPECT_EQ(run.status, 2) << name;
    EXPECT_EQ(run.out, "") << name;
    EXPECT_EQ(run.err, "Couldn't find " + name) << name;
  }
}

TEST_F(TqpakExtract, UnpacksWhatBuildModePackedByteForByte) {
  // Every byte value, sizes around the copy's 8000-byte chunk, list order
  // unlike name order.
  const Files originals = {{"ZERO", ""},
                           {"ONE", patternBytes(1, 11)},
                           {"ALL.256", patternBytes(256, 12)},
                           {"K8000", patternBytes(8000, 13)},
                           {"K8001", patternBytes(8001, 14)},
                           {"K16000", patternBytes(16000, 15)},
                           {"BIG.BIN", patternBytes(100000, 16)}};
  // 8000 and 16000 bytes are whole chunks, and 8001 leaves a single byte for a second one. The
  // archive keeps this order, so the expected output is built in the same loop as the list.
  const std::vector<std::string> order = {"K8001", "ZERO", "BIG.BIN", "ONE", "K16000", "ALL.256", "K8000"};
  std::string list, out;
  for (const auto& name : order) {
    writeFile(name, originals.at(name));
    // A CR kept as part of a name would show in the unpacked file names and in the output.
    list += name + "\r\n";
    out += name + "\n";
  }
  writeFile("LIST", list);
  ASSERT_EQ(runProgram(TQPAK_PATH, {"T.TQ", "LIST"}, "").status, 0);
  // The case gets only the archive, so the originals written above cannot pass for unpacked files.
  check({"unpacked in a folder of their own", readFile("T.TQ"), 0, out, "", originals});
}

}  // namespace
}  // namespace tq::test
