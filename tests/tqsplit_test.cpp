// tqsplit, end to end through the built program: archives built by hand and
// by the built tqmake, and every file in the folder checked afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/calls.h"
#include "support/host_rules.h"
#include "tests/support/process.h"
#include "tests/support/run_case.h"
#include "support/scratch.h"

namespace tq::test {
namespace {

// A row of tqsplit's tables: the archive and files it starts with, the
// answers, and what it says after the prompts.
struct SplitCase {
  std::string label;
  Files before;  // made in the case's own folder first
  // What is typed on stdin, the archive's name and then the list's, parted by blanks or line ends.
  std::string input;
  // 0 on success and 255 for every failure; only the message tells the failures apart.
  int status;
  std::string out;  // after the prompts
  Files made;       // the files the run made or changed; every other file must stay as it was
};

class TqsplitRun : public ScratchTest {
 protected:
  // tqsplit reports on stdout behind its prompts, so stderr is expected to be empty. A run that
  // stops between the two questions cannot use this, since both prompts are expected.
  void check(const SplitCase& c) {
    runCase({c.label, c.before, tqsplit(c.input), c.status, kSplitPrompts + c.out, "", c.made});
  }
};

TEST_F(TqsplitRun, UnpacksPlainArchivesByteForByte) {
  // 0x33 is 51, three entries of 17, so data starts at 53. A member ends where the next begins and
  // the last at the end of the file: A is 56 - 53 = 3 bytes, B is 61 - 56 = 5. The explicit length
  // 2 keeps the NUL byte.
  const std::string worked = std::string("\x33\x00", 2) + entry(53, "A") + entry(56, "B") + entry(0, "") + "abcdefgh";
  // Members are written in directory order, so the second replaces the first, while the list still
  // names both.
  const std::string twoA = plainArchive({{"A", "first"}, {"A", "second"}});
  // A's first four bytes read as length 2, and 53 + 4 + 2 = 59 is B's offset, just as a frame
  // would have it. B's length 1 would end at 64, 299 bytes before the end of the file, so the
  // archive must still be taken as plain.
  const std::string chainsOnce = plainArchive({{"A", u32le(2) + "ab"}, {"B", u32le(1) + std::string(300, 'z')}});
  // 40 / 17 gives 2 entries, so the directory ends at 36 and the six junk bytes fill the space up
  // to A at 42.
  const std::string oddSizeWord = u16le(40) + entry(42, "A") + entry(0, "") + "JUNKJU" + "abc";
  // The directory ends at 36 and A starts at 40; the four bytes between belong to no member and
  // must not turn up in A.
  const std::string gapBeforeData = u16le(34) + entry(40, "A") + entry(0, "") + "GAP!" + "abc";
  // The file is 39 bytes long, so 9999 would be past its end if the terminator's offset were
  // checked or used as the end of A.
  const std::string storedTerminatorOffset = u16le(34) + entry(36, "A") + entry(9999, "") + "abc";
  const std::string withFolder = plainArchive({{"SUB/A.DAT", "abc"}});
  // E's offset is 56, the size of the file. An offset equal to the end is sound and gives an empty
  // member; only one beyond it is damage.
  const std::string lastEmpty = plainArchive({{"A", "abc"}, {"E", ""}});
  // The last row opens with an empty line, which is skipped and not taken as an empty answer, and
  // the bytes after Ctrl-Z are not read.
  const SplitCase cases[] = {
      {"worked example",
       {{"T.TQ", worked}},
       "T.TQ\nLIST\n",
       0,
       "",
       {{"A", "abc"}, {"B", "defgh"}, {"LIST", hostText("A\nB\n")}}},
      {"no members: an empty list", {{"T.TQ", plainArchive({})}}, "T.TQ LIST", 0, "", {{"LIST", ""}}},
      {"a last member of 0 bytes",
       {{"T.TQ", lastEmpty}},
       "T.TQ LIST",
       0,
       "",
       {{"A", "abc"}, {"E", ""}, {"LIST", hostText("A\nE\n")}}},
      {"two members of one name: the later wins",
       {{"T.TQ", twoA}},
       "T.TQ LIST",
       0,
       "",
       {{"A", "second"}, {"LIST", hostText("A\nA\n")}}},
      {"existing files are overwritten",
       {{"T.TQ", worked}, {"A", "an older and longer A"}, {"LIST", "old"}},
       "T.TQ LIST",
       0,
       "",
       {{"A", "abc"}, {"B", "defgh"}, {"LIST", hostText("A\nB\n")}}},
      {"the first member happens to chain, the second does not",
       {{"T.TQ", chainsOnce}},
       "T.TQ LIST",
       0,
       "",
       {{"A", u32le(2) + "ab"}, {"B", u32le(1) + std::string(300, 'z')}, {"LIST", hostText("A\nB\n")}}},
      {"a size word not a multiple of 17 counts whole entries",
       {{"T.TQ", oddSizeWord}},
       "T.TQ LIST",
       0,
       "",
       {{"A", "abc"}, {"LIST", hostText("A\n")}}},
      {"data starts at the first member's offset",
       {{"T.TQ", gapBeforeData}},
       "T.TQ LIST",
       0,
       "",
       {{"A", "abc"}, {"LIST", hostText("A\n")}}},
      {"the terminator's stored offset is not a position",
       {{"T.TQ", storedTerminatorOffset}},
       "T.TQ LIST",
       0,
       "",
       {{"A", "abc"}, {"LIST", hostText("A\n")}}},
      {"a relative folder part is honoured",
       {{"T.TQ", withFolder}, {"SUB/", ""}},
       "T.TQ LIST",
       0,
       "",
       {{"SUB/A.DAT", "abc"}, {"LIST", hostText("SUB/A.DAT\n")}}},
      {"answers on CRLF lines, the input ending at Ctrl-Z",
       {{"T.TQ", worked}},
       "\r\nT.TQ\r\nLIST\r\n\x1AJUNK",
       0,
       "",
       {{"A", "abc"}, {"B", "defgh"}, {"LIST", hostText("A\nB\n")}}},
  };
  for (const auto& c : cases) {
    check(c);
  }
}

TEST_F(TqsplitRun, ASizeWordUpTo65535IsRead) {
  // 65535 is 17 * 3855: 3854 members and the terminator.
  std::vector<std::pair<std::string, std::string>> members;
  Files made;
  std::string list;
  // The directory alone ends at 2 + 65535 = 65537, so each member's data lies beyond what a 16-bit
  // position can hold.
  for (int i = 0; i < 3854; ++i) {
    const std::string name = "F" + std::to_string(i);
    members.emplace_back(name, std::to_string(i % 10));
    made[name] = std::to_string(i % 10);
    list += name + "\n";
  }
  made["LIST"] = hostText(list);
  const std::string archive = plainArchive(members);
  // Confirms that the archive really carries the largest size word; otherwise the case would pass
  // without testing the limit.
  ASSERT_EQ(archive.substr(0, 2), "\xFF\xFF");
  check({"3854 members", {{"T.TQ", archive}}, "T.TQ LIST", 0, "", made});
}

TEST_F(TqsplitRun, ReportsFailuresAndCreatesNothing) {
  const std::string worked = plainArchive({{"A", "abc"}, {"B", "defgh"}});
  // One character over the limit of 99.
  const std::string answer100(100, 'N');
  // An answer cut off by the end of input counts as an empty name, hence the messages with nothing
  // after "file ". In the Ctrl-Z row the archive's name is complete and only the list's is
  // missing.
  const SplitCase cases[] = {
      {"missing archive", {}, "NOSUCH LIST", 255, "couldn't open file NOSUCH\n", {}},
      {"input ends before the answers", {}, "", 255, "couldn't open file \n", {}},
      {"archive is a folder", {{"DIR/", ""}}, "DIR LIST", 255, "couldn't open file DIR\n", {}},
      {"list answer longer than 99 characters",
       {{"T.TQ", worked}},
       "T.TQ " + answer100,
       255,
       "answer too long (99 characters at most)\n",
       {}},
      {"input ends at Ctrl-Z before the list answer",
       {{"T.TQ", worked}},
       "T.TQ\x1ALIST",
       255,
       "couldn't open list file \n",
       {}},
      {"list cannot be created",
       {{"T.TQ", worked}, {"LDIR/", ""}},
       "T.TQ LDIR",
       255,
       "couldn't open list file LDIR\n",
       {}},
      {"list answer names the archive",
       {{"T.TQ", worked}},
       "T.TQ ./T.TQ",
       255,
       "couldn't open list file ./T.TQ : it is the TQ file\n",
       {}},
      {"a member is the archive",
       {{"T.TQ", plainArchive({{"A", "abc"}, {"./T.TQ", "x"}})}},
       "T.TQ LIST",
       255,
       "couldn't create file ./T.TQ : it is the TQ file\n",
       {}},
  };
  for (const auto& c : cases) {
    check(c);
  }
}

TEST_F(TqsplitRun, ALongArchiveAnswerIsRefusedBeforeTheSecondQuestion) {
  // Run directly, because check would expect the second prompt as well. The answer is judged as
  // soon as it is read, so only the first question appears in the output.
  const ProcessResult run = runProgram(TQSPLIT_PATH, {}, std::string(100, 'N') + " LIST");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, "TQ file to open? " + hostText("answer too long (99 characters at most)\n"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(folderContents("."), Files{});
}

TEST_F(TqsplitRun, RefusesADamagedArchiveBeforeTheListIsCreated) {
  // The 12 characters and the X fill the 13-byte name field, leaving no room for the NUL that must
  // end a name.
  const std::string thirteen = u32le(36) + "THIRTEEN.CHR" + "X";
  // Each row breaks one rule. A size word of 16 holds no whole entry; 2 + 17 + 16 = 35 bytes are
  // one short of the directory's end at 36; 55 then 54 decreases; offset 40 is one past the end of
  // a 39-byte file. An empty name may stand only in the last entry the size word counts.
  const std::string cases[][2] = {
      {"empty file", ""},
      {"one byte", "\x11"},
      {"size word below 17", u16le(16) + u32le(18) + "NO.NUL.FIELD" + "abc"},
      {"shorter than its directory", u16le(34) + entry(36, "A") + std::string(16, '\0')},
      {"an empty name before the terminator", u16le(51) + entry(53, "A") + entry(53, "") + entry(0, "")},
      {"a name without NUL", u16le(34) + thirteen + entry(0, "") + "abc"},
      {"offsets that decrease", u16le(51) + entry(55, "A") + entry(54, "B") + entry(0, "") + "abc"},
      {"an offset past the end", u16le(34) + entry(40, "A") + entry(0, "") + "abc"},
  };
  for (const auto& [label, archive] : cases) {
    // With no files expected to change, the older LIST must survive, which shows that the archive
    // is checked before the list is opened for writing.
    check({label, {{"T.TQ", archive}, {"LIST", "an older list"}}, "T.TQ LIST", 255, "TQ file T.TQ is damaged\n", {}});
  }
}

// An archive that tqpak wrote would unpack with every member's length glued
// to its front; one that no packer wrote, by whatever its offsets say.
TEST_F(TqsplitRun, RefusesAnArchiveOfAnotherLayoutBeforeTheListIsCreated) {
  // The frames link up: 53 + 4 + 3 = 60 is B's offset, and 60 + 4 + 5 = 69 is the end of the file.
  const std::string framed =
      u16le(51) + entry(53, "A") + entry(60, "B") + entry(0, "") + u32le(3) + "abc" + u32le(5) + "defgh";
  // The same frames with every offset 0, which lies inside the directory, so the archive is sound
  // in neither layout.
  const std::string placeholder =
      u16le(51) + entry(0, "A") + entry(0, "B") + entry(0, "") + u32le(3) + "abc" + u32le(5) + "defgh";
  // B's frame runs from 53 to 61 and A's from 61 to 68. The offsets fall from 61 to 53, which the
  // plain layout does not allow.
  const std::string outOfOrder =
      u16le(51) + entry(61, "A") + entry(53, "B") + entry(0, "") + u32le(4) + "defg" + u32le(3) + "abc";
  const std::string kFramed = "TQ file T.TQ is in the framed layout: unpack it with tqpak\n";
  const std::string kDamaged = "TQ file T.TQ is damaged\n";
  // 69 + 59 = 128 keeps the padded archive recognisable as framed, and the cut one still has A's
  // frame ending at B's offset. Four zero bytes read as length 0, a frame that ends exactly at the
  // end of the file, so this plain archive is refused as framed.
  const std::string cases[][3] = {
      {"written by tqpak", framed, kFramed},
      {"written by tqpak, padded to 128 bytes with Ctrl-Z", framed + std::string(59, '\x1a'), kFramed},
      {"written by tqpak and cut short", framed.substr(0, framed.size() - 2), kFramed},
      {"one member of four zero bytes reads as an empty frame", plainArchive({{"A", std::string(4, '\0')}}), kFramed},
      {"a failed tqpak build's placeholder", placeholder, kDamaged},
      {"frames out of order, not sound as plain", outOfOrder, kDamaged},
  };
  for (const auto& [label, archive, message] : cases) {
    check({label, {{"T.TQ", archive}, {"LIST", "an older list"}}, "T.TQ LIST", 255, message, {}});
  }
}

TEST_F(TqsplitRun, RefusesNamesThatLeaveTheFolderBeforeAnythingIsCreated) {
  // Each unsafe name follows a sound member, which is not written either.
  std::filesystem::remove("/tmp/tqABS");
  // Drive letters and backslashes are refused on every host. SUB exists in each case, so the names
  // through it would lead to a real place above the folder if they were followed.
  const std::string cases[][2] = {
      {"/tmp/tqABS", "it is an absolute path"},
      {"\\ABS", "it is an absolute path"},
      {"C:X", "it names a drive"},
      {"..", "it leads out of the folder"},
      {"../UP", "it leads out of the folder"},
      {"SUB/../../UP", "it leads out of the folder"},
      {"SUB\\..\\..\\UP", "it leads out of the folder"},
  };
  for (const auto& [name, reason] : cases) {
    const std::string archive = plainArchive({{"A", "abc"}, {name, "escaped"}});
    check({name,
           {{"T.TQ", archive}, {"SUB/", ""}},
           "T.TQ LIST",
           255,
           "couldn't create file " + name + " : " + reason + "\n",
           {}});
  }
  EXPECT_FALSE(exists("/tmp/tqABS"));
  // Looks one level above the case's own folder, where ../UP would land and where the case's file
  // check does not reach.
  EXPECT_FALSE(test::exists(scratch.path() / "UP"));
}

TEST_F(TqsplitRun, RefusesNamesTheListCannotHoldOrThatHoldControlCharacters) {
  // Read back by tqmake, "A B" would name A and B, and "A\x1AB" only A; the
  // other control bytes would reach the terminal. Messages show each as \xNN.
  static constexpr char kHex[] = "0123456789abcdef";
  // Starts at 1 because a NUL would end the name in its field, and stops at the space, the last
  // byte to be refused.
  for (int byte = 0x01; byte <= 0x20; ++byte) {
    const char c = static_cast<char>(byte);
    const std::string name = std::string("A") + c + "B";
    // Byte 0x1a is shown as the four characters \x1a, its high digit from byte >> 4 and its low
    // one from byte & 15. A space is printed as it is.
    const std::string shown = byte == 0x20 ? name : std::string("A\\x") + kHex[byte >> 4] + kHex[byte & 15] + "B";
    // These seven bytes part or end names in a list. Tab, the line ends and Ctrl-Z are control
    // characters too, but the list is the reason given for them.
    const bool breaksTheList = std::string(" \t\n\v\f\r\x1A").find(c) != std::string::npos;
    const std::string archive = plainArchive({{"SOUND", "abc"}, {name, "data"}});
    // A name cut at the odd byte would be A, so a file of that name stands ready and must keep its
    // content. SOUND comes first in the archive and must not appear.
    check({"a name holding byte " + std::to_string(byte),
           {{"T.TQ", archive}, {"A", "mine"}},
           "T.TQ LIST",
           255,
           "couldn't create file " + shown + " : " +
               (breaksTheList ? "it would not read back from the list\n" : "it holds a control character\n"),
           {}});
  }
  // DEL is a letter of the DOS code page, and bytes from 0x80 up are letters too.
  const std::string letters = "A\x7F\x80\xFF";
  // The same bytes must come through in the file's name and in the list, with no escaping.
  check({"DEL and high bytes",
         {{"T.TQ", plainArchive({{letters, "data"}})}},
         "T.TQ LIST",
         0,
         "",
         {{"LIST", hostText(letters + "\n")}, {letters, "data"}}});
}

TEST_F(TqsplitRun, AMemberThatCannotBeCreatedStopsTheRunAndKeepsWhatCameBefore) {
  // The list is written in full before the first member, so it names MDIR and C although neither
  // is made. A was already unpacked and is kept.
  const std::string archive = plainArchive({{"A", "abc"}, {"MDIR", "xyz"}, {"C", "c"}});
  check({"member is a folder",
         {{"T.TQ", archive}, {"MDIR/", ""}},
         "T.TQ LIST",
         255,
         "couldn't create file MDIR\n",
         {{"A", "abc"}, {"LIST", hostText("A\nMDIR\nC\n")}}});
}

TEST_F(TqsplitRun, AMemberOfTheListsNameIsRefusedAndTheListKept) {
  // Unlike the failure at MDIR, A is not written here: the names are compared with the list file
  // after it is created but before any member is. The ./ spelling shows that the text of the name
  // does not decide.
  const std::string archive = plainArchive({{"A", "abc"}, {"./LIST", "not a list"}});
  check({"member is the list",
         {{"T.TQ", archive}},
         "T.TQ LIST",
         255,
         "couldn't create file ./LIST : it is the list file\n",
         {{"LIST", hostText("A\n./LIST\n")}}});
}

#ifndef _WIN32
TEST_F(TqsplitRun, AMemberWriteFailureStopsTheRun) {
  std::filesystem::create_symlink("/dev/full", "FULL");
  // FULL can be opened, so the failure comes from writing and has its own message. C after it
  // shows that the run stops there.
  writeFile("T.TQ", plainArchive({{"A", "abc"}, {"FULL", "data"}, {"C", "c"}}));
  const ProcessResult run = runProgram(TQSPLIT_PATH, {}, "T.TQ LIST");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, kSplitPrompts + hostText("couldn't write file FULL\n"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readFile("A"), "abc");
  EXPECT_EQ(readFile("LIST"), hostText("A\nFULL\nC\n"));
  EXPECT_FALSE(exists("C"));
}
#else
TEST_F(TqsplitRun, AMemberWriteFailureStopsTheRun) {
  // No symbolic link reaches the full device here: the run is made in its
  // folder, where the member's plain name is the device.
  const auto folder = fullDeviceFolder();
  if (!folder) {
    GTEST_SKIP() << "this host has no device that is always full";
  }
  writeFile("T.TQ", plainArchive({{"full", "data"}}));
  // Both paths are absolute because the run works in the device's folder. They are parted by a
  // space and held to 99 characters each, so the scratch folder's path must be short and hold no
  // blank.
  const std::string answers = (scratch / "T.TQ").string() + " " + (scratch / "LIST").string();
  const ProcessResult run = runProgramIn(*folder, TQSPLIT_PATH, {}, answers);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, kSplitPrompts + hostText("couldn't write file full\n"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readFile("LIST"), hostText("full\n"));
}
#endif

TEST_F(TqsplitRun, AListWriteFailureStopsTheRunBeforeAnyMember) {
  const auto full = fullDevice();
  if (!full) {
    GTEST_SKIP() << "this host has no device that is always full";
  }
  writeFile("T.TQ", plainArchive({{"A", "abc"}}));
  // The device is given as the list file, so the failure is in writing the list and not in
  // creating it.
  const ProcessResult run = runProgram(TQSPLIT_PATH, {}, "T.TQ " + *full);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, kSplitPrompts + hostText("couldn't write list file " + *full + "\n"));
  // The list must be written successfully before the first member is made.
  EXPECT_FALSE(exists("A"));
}

#ifdef __linux__
// The file opens without trouble, so the failure is told apart from "couldn't open file", and no
// list is left behind.
TEST_F(TqsplitRun, AReadErrorInTheArchiveIsAFailure) {
  // Reading a process's own memory at position 0 fails with EIO.
  check({"archive read fails", {}, "/proc/self/mem LIST", 255, "couldn't read TQ file /proc/self/mem\n", {}});
}
#endif

TEST_F(TqsplitRun, RoundTripsWithTqmake) {
  // An empty member, sizes at and just over 1024, twice that, and one of 70000 bytes that pushes
  // past 16 bits. Each has its own pattern number, so members swapped with each other would show.
  const Files members = {{"Z", ""},
                         {"K1024", patternBytes(1024, 1)},
                         {"K1025", patternBytes(1025, 2)},
                         {"K2048", patternBytes(2048, 3)},
                         {"SUB/X.DAT", patternBytes(70000, 4)}};
  std::filesystem::create_directories("SUB");
  makeFiles(members);
  // Names are parted by CRLF, a space, a tab and a bare line feed, and the last has no line end;
  // the list that comes back has one name a line.
  writeFile("LIST", "Z\r\nK1024 K1025\tK2048\nSUB/X.DAT");
  ProcessResult run = runProgram(TQMAKE_PATH, {}, "T.TQ LIST");
  ASSERT_EQ(run.status, 0);

  std::filesystem::create_directories("OUT/SUB");
  // Unpacking in another folder keeps the originals from standing in for the results. The archive
  // itself may be named through ..; only member names are held to the folder.
  std::filesystem::current_path("OUT");
  run = runProgram(TQSPLIT_PATH, {}, "../T.TQ NEW.LST");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kSplitPrompts);
  EXPECT_EQ(run.err, "");
  Files expected = members;
  // folderContents reports a folder as a name with a slash and no content, so SUB needs an entry
  // of its own.
  expected["SUB/"] = "";
  expected["NEW.LST"] = hostText("Z\nK1024\nK1025\nK2048\nSUB/X.DAT\n");
  EXPECT_EQ(folderContents("."), expected);

  // The list written is a list for tqmake, and gives the same archive.
  run = runProgram(TQMAKE_PATH, {}, "AGAIN.TQ NEW.LST");
  EXPECT_EQ(run.status, 0);
  // Equal archives show that names, order, offsets and data all survived the trip.
  EXPECT_EQ(readFile("AGAIN.TQ"), readFile("../T.TQ"));
}

}  // namespace
}  // namespace tq::test
