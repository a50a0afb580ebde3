// tq list and tq check, and tq's command line, through the built program:
// the layout rule on archives of every kind, names decoded from code page
// 437 and shown safely, and the statuses scripts rely on.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/framed.h"
#include "support/host_rules.h"
#include "tests/support/process.h"
#include "support/scratch.h"

namespace tq::test {
namespace {

// Each run gets an empty standard input, and the returned result carries the exit status, out and
// err that the tests compare.
ProcessResult tq(const std::vector<std::string>& arguments) { return runProgram(TQ_PATH, arguments, ""); }

// A short text, a member with more than one byte of length and an empty one. The sizes are worked
// into the expected numbers below: the directory takes 2 + 17 * 4 = 70 bytes, so the plain archive
// has 70 + 305 = 375 bytes, and the framed one 387, with four bytes of length before each member.
// Changing a member here means changing those literals.
const Members kThree = {{"A.TXT", "alpha"}, {"B.BIN", patternBytes(300, 3)}, {"E.DAT", ""}};

// One archive with what both commands must say about it; the same options go to tq check and to tq
// list -l.
struct LayoutCase {
  std::string label;
  std::string archive;
  std::vector<std::string> options;  // before the archive's name
  // Expected from check and from list alike, so an archive that check finds unsound must fail to
  // list too.
  int status;
  std::string checkOut;   // tq check's standard output
  std::string listFirst;  // tq list -l's first line, or "" when it fails
};

// Cuts the 387 bytes to 287. B's frame starts at 79 and needs 4 + 300 bytes, up to 383, so the cut
// falls inside its data, while the directory and A's frame stay whole.
std::string cutFramed() {
  const std::string whole = framedArchive(kThree);
  // B's frame runs past the end; E's offset is past it too.
  return whole.substr(0, whole.size() - 100);
}

// Builds the archives by hand or by cutting and patching sound ones, then pairs each with the
// exact text expected. The byte counts in those texts follow from the layout: a two-byte size
// word, 17 bytes for each entry and for the terminator, then the data.
std::vector<LayoutCase> layoutCases() {
  const std::string plain = plainArchive(kThree);
  const std::string framed = framedArchive(kThree);
  // One member of four zero bytes chains as a frame of length 0.
  const std::string lookAlike = plainArchive({{"Z", std::string(4, '\0')}});
  // The directory ends at 53 and Z's four zero bytes end at 57, which is E's offset, so they chain
  // as an empty frame. E would then need four bytes of length at 57, where the file ends: as
  // frames it is cut short, as plain data it is whole.
  const std::string chainsToCut = plainArchive({{"Z", std::string(4, '\0')}, {"E", ""}});
  const std::string oneFramed = framedArchive({{"A", "abcdef"}});
  // The whole archive has 36 + 4 + 6 = 46 bytes and this one 44, so the length 6 at offset 36
  // points two bytes past the end. With a single member there is no second offset to confirm the
  // chain, and the expected reading is plain with a note.
  const std::string oneCut = oneFramed.substr(0, oneFramed.size() - 2);
  std::string inside = plain;
  // 52 is 3 * 17 + 1, so one zero byte follows the terminator and the data starts at 2 + 52 = 54.
  // A takes 54 to 57 and B 57 to 62, the end of the file.
  const std::string sizeWord52 =
      u16le(52) + entry(54, "A") + entry(57, "B") + entry(0, "") + std::string(1, '\0') + "abc" + "defgh";
  // The size word covers three entries, 51 bytes, the last of them a terminator named X. The 17
  // zero bytes after it form an empty entry, so a reader that goes by the size word finds 2
  // members and one that stops at the first empty entry finds 3. Both offsets allow for the extra
  // entry: 2 + 51 + 17 = 70.
  const std::string namedTerminator =
      u16le(51) + entry(70, "A") + entry(73, "B") + entry(0, "X") + std::string(17, '\0') + "abc" + "defgh";
  // The size word covers a single entry, which must be the terminator, hence 0 members. Going on
  // to the first empty entry instead gives A at 2 + 34 = 36, where a frame of length 3 ends
  // exactly at byte 43, the end of the file.
  const std::string twoWays = u16le(17) + entry(36, "A") + entry(0, "") + u32le(3) + "abc";
  // Byte 2 is the low byte of the first entry's offset, right after the size word. The offset was
  // 70, which fits in that byte, so patching it alone gives 3.
  inside[2] = 3;  // A's offset 3, inside the directory
  std::string notTq = plain;
  // The low byte of the size word goes from 68 to 16, less than the 17 bytes of one entry, so
  // there is no room even for a terminator.
  notTq[0] = 16;
  // Archives reaching past the head tq reads at once: the frames of many
  // small members, which it reads ahead, whole and cut short, and a plain
  // directory longer than tqpak's table.
  Members small;
  // Each frame takes 704 bytes, so the file has 1039 + 60 * 704 = 43279.
  for (std::uint32_t k = 0; k < 60; ++k) {
    small.push_back({"M" + std::to_string(k), patternBytes(700, k)});
  }
  const std::string smallFramed = framedArchive(small);
  // The offset of M40's frame: 1039 bytes of directory for 60 members and a terminator, then the
  // 40 frames of M0 to M39, which makes 29199. The cut case below keeps 300 bytes more, so that
  // the file ends inside this frame and not on a boundary between two.
  const std::size_t frame40 = 2 + 17 * 61 + 40 * 704;
  Members tiny;
  // 1100 members pass the 1023 that the note names, while the size word, 17 * 1101 = 18717, still
  // fits in 16 bits. The archive is therefore sound for tq, and the note leaves the status at 0.
  for (int k = 0; k < 1100; ++k) {
    tiny.push_back({"T" + std::to_string(k), "x"});
  }
  std::vector<LayoutCase> past = {
      {"many small framed members",
       smallFramed,
       {},
       0,
       "T.TQ: sound, 60 members, framed\n",
       "framed, 60 members, 43279 bytes"},
      {"many small framed members, cut short",
       smallFramed.substr(0, frame40 + 300),
       {},
       1,
       "T.TQ: the framed archive is cut short: the file ends at byte " + std::to_string(frame40 + 300) +
           ", inside the frame of member M40 at offset " + std::to_string(frame40) +
           ", whose length, 700, runs it to byte " + std::to_string(frame40 + 704) + "\n",
       ""},
      {"a plain directory longer than tqpak's table",
       plainArchive(tiny),
       {},
       0,
       "T.TQ: note: tqpak cannot read the directory: its size word gives more than 1023 members\n"
       "T.TQ: sound, 1100 members, plain\n",
       "plain, 1100 members, 19819 bytes"},
  };
  // Some of the numbers traced: in the padded case the offsets 70, 79 and 383 and the file size
  // 512 give plain sizes of 9, 304 and 129, so the frames' length words and the padding count as
  // data there. Plain read as framed takes the letters "alph" of A.TXT as a length, far past the
  // end. A note alone keeps status 0; the cases with status 1 have an empty listFirst, since list
  // prints no listing for them.
  std::vector<LayoutCase> cases = {
      {"plain", plain, {}, 0, "T.TQ: sound, 3 members, plain\n", "plain, 3 members, 375 bytes"},
      {"framed", framed, {}, 0, "T.TQ: sound, 3 members, framed\n", "framed, 3 members, 387 bytes"},
      {"empty", plainArchive({}), {}, 0, "T.TQ: sound, 0 members, empty\n", "empty, 0 members, 19 bytes"},
      {"padded with Ctrl-Z",
       framed + std::string(125, '\x1a'),
       {},
       0,
       "T.TQ: note: also reads as plain: A.TXT 9 bytes, B.BIN 304 bytes, E.DAT 129 bytes (--layout plain reads it "
       "so)\nT.TQ: sound, 3 members, framed\n",
       "framed, 3 members, 512 bytes"},
      {"cut framed",
       cutFramed(),
       {},
       1,
       "T.TQ: the framed archive is cut short: the file ends at byte 287, inside the frame of member B.BIN at "
       "offset 79, whose length, 300, runs it to byte 383\n",
       ""},
      {"a plain look-alike reads as framed",
       lookAlike,
       {},
       0,
       "T.TQ: sound, 1 member, framed\n",
       "framed, 1 member, 40 bytes"},
      {"the look-alike read as plain",
       lookAlike,
       {"--layout", "plain"},
       0,
       "T.TQ: sound, 1 member, plain\n",
       "plain, 1 member, 40 bytes"},
      {"plain read as framed",
       plain,
       {"--layout", "framed"},
       1,
       "T.TQ: the frame of member A.TXT runs past the end\n",
       ""},
      {"four zero bytes then an empty member: cut frames",
       chainsToCut,
       {},
       1,
       "T.TQ: the framed archive is cut short: the file ends at byte 57, before the frame of member E at offset 57\n"
       "T.TQ: note: also reads as plain: Z 4 bytes, E 0 bytes (--layout plain reads it so)\n",
       ""},
      {"four zero bytes then an empty member, read as plain",
       chainsToCut,
       {"--layout", "plain"},
       0,
       "T.TQ: sound, 2 members, plain\n",
       "plain, 2 members, 57 bytes"},
      {"one framed member cut short reads as plain",
       oneCut,
       {},
       0,
       "T.TQ: note: may be a framed archive cut short: the first four bytes of A give a length past the end\n"
       "T.TQ: sound, 1 member, plain\n",
       "plain, 1 member, 44 bytes"},
      {"a size word of three entries and a byte",
       sizeWord52,
       {},
       0,
       "T.TQ: note: the size word, 52, is not a multiple of 17; tqsplit reads 2 members\n"
       "T.TQ: sound, 2 members, plain\n",
       "plain, 2 members, 62 bytes"},
      {"a terminator that holds a name",
       namedTerminator,
       {},
       0,
       "T.TQ: note: tqpak reads 3 members to the first empty entry, not 2, and refuses them\n"
       "T.TQ: sound, 2 members, plain\n",
       "plain, 2 members, 78 bytes"},
      {"two readings that two tools would unpack",
       twoWays,
       {},
       1,
       "T.TQ: reads two ways: the size word gives 0 members, which tqsplit unpacks as plain, and the first empty "
       "entry 1 member, which tqpak unpacks as framed (--layout plain or --layout framed says which to read)\n",
       ""},
      {"the two readings, framed asked for",
       twoWays,
       {"--layout", "framed"},
       0,
       "T.TQ: sound, 1 member, framed\n",
       "framed, 1 member, 43 bytes"},
      {"offset inside the directory", inside, {}, 1, "T.TQ: member A.TXT points inside the directory\n", ""},
      {"not a TQ file", notTq, {}, 1, "T.TQ: not a TQ file nor an archive tq reads\n", ""},
      {"shorter than its directory", plain.substr(0, 40), {}, 1, "T.TQ: not a TQ file nor an archive tq reads\n", ""},
  };
  cases.insert(cases.end(), past.begin(), past.end());
  return cases;
}

class TqRead : public ScratchTest {};

// What check prints, written as one text for the table: its notes
// ("T.TQ: note: ...") go to standard error as every tq note does ("tq: note:
// T.TQ: ..."), the rest to standard output.
struct CheckStreams {
  std::string out, err;
};
// Sorts the text line by line: "T.TQ: note: x" becomes "tq: note: T.TQ: x" in err, any other line
// goes to out unchanged. Order is kept within each stream, but the order between the two is lost.
// The text must end with a newline, since a last line without one would give npos as its end, and
// npos + 1 wraps to 0 and starts the loop again.
CheckStreams checkStreams(const std::string& text) {
  CheckStreams streams;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start + 1);
    const std::size_t note = line.find(": note: ");
    if (note == std::string::npos) {
      streams.out += line;
    } else {
      // The 8 skips ": note: " itself, leaving the message and its newline.
      streams.err += "tq: note: " + line.substr(0, note) + ": " + line.substr(note + 8);
    }
    start = end + 1;
  }
  // The host's rules are applied last, so the splitting above can rely on a plain newline.
  return {hostText(streams.out), hostText(streams.err)};
}

// Writes each archive and runs check, then list -l, with the same options. Check is compared whole
// on both streams. For list a success means the right first line and an empty standard error, so
// the notes that check gives must not show up there.
TEST_F(TqRead, TheLayoutRuleDecidesWhatCheckAndListSay) {
  for (const LayoutCase& c : layoutCases()) {
    SCOPED_TRACE(c.label);
    writeFile("T.TQ", c.archive);
    std::vector<std::string> arguments = {"check"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back("T.TQ");
    const ProcessResult check = tq(arguments);
    EXPECT_EQ(check.status, c.status);
    const CheckStreams expected = checkStreams(c.checkOut);
    EXPECT_EQ(check.out, expected.out);
    EXPECT_EQ(check.err, expected.err);

    // Turns the check command line into the list one in place: "list", "-l", the options, then the
    // archive's name.
    arguments[0] = "list";
    arguments.insert(arguments.begin() + 1, "-l");
    const ProcessResult list = tq(arguments);
    EXPECT_EQ(list.status, c.status);
    if (c.status == 0) {
      // Stops at CR or LF, so the expected line holds with either line ending.
      EXPECT_EQ(list.out.substr(0, list.out.find_first_of("\r\n")), c.listFirst);
      EXPECT_EQ(list.err, "");
    } else {
      EXPECT_EQ(list.out, "");
      // Here the name is followed by a blank, not by the colon of check's lines, because list puts
      // the fault into a "tq: " message.
      EXPECT_NE(list.err.find("tq: T.TQ "), std::string::npos) << list.err;
    }
  }
}

// Directories that the DOS tools read by different rules: tq extracts what
// the tool of the reading it takes unpacks, and refuses, with nothing
// created, an archive each tool would unpack its own way.
TEST_F(TqRead, ExtractsEachDirectoryAsTheDosToolOfItsReadingDoes) {
  struct Case {
    std::string label;
    std::string archive;
    std::vector<std::string> options;
    bool plain;  // tqsplit's reading, else tqpak's
  };
  const std::string twoWays = u16le(17) + entry(36, "A") + entry(0, "") + u32le(3) + "abc";
  const Case cases[] = {
      {"a size word of three entries and a byte",
       u16le(52) + entry(54, "A") + entry(57, "B") + entry(0, "") + std::string(1, '\0') + "abc" + "defgh",
       {},
       true},
      {"a terminator that holds a name",
       u16le(51) + entry(70, "A") + entry(73, "B") + entry(0, "X") + std::string(17, '\0') + "abc" + "defgh",
       {},
       true},
      {"two readings, plain asked for", twoWays, {"--layout", "plain"}, true},
      {"two readings, framed asked for", twoWays, {"--layout", "framed"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir folder;
    writeFile("T.TQ", c.archive);
    std::filesystem::create_directory("dos");
    // Both tools run inside dos, which is why the archive is at ../T.TQ. tqsplit takes its
    // arguments from standard input, tqpak from the command line.
    const ProcessResult dos = c.plain ? runProgramIn("dos", TQSPLIT_PATH, {}, "../T.TQ LIST")
                                      : runProgramIn("dos", TQPAK_PATH, {"../T.TQ"}, "");
    ASSERT_EQ(dos.status, 0) << dos.out << dos.err;
    Files unpacked = folderContents("dos");
    // LIST is the second name given to tqsplit, not a member. For tqpak, which is given no such
    // name, the erase changes nothing.
    unpacked.erase("LIST");
    std::vector<std::string> arguments = {"extract", "-q", "-C", "x"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back("T.TQ");
    const ProcessResult extracted = tq(arguments);
    EXPECT_EQ(extracted.status, 0) << extracted.err;
    // The plain reading of twoWays has 0 members, so tq may leave x uncreated; that counts as an
    // empty folder.
    EXPECT_EQ(exists("x") ? folderContents("x") : Files{}, unpacked);
  }
  // The same archive without --layout: neither reading may be chosen silently, and the refusal has
  // to come before the output folder is made.
  writeFile("T.TQ", twoWays);
  const ProcessResult refused = tq({"extract", "-C", "x", "T.TQ"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, hostText("tq: T.TQ reads two ways: the size word gives 0 members, which tqsplit unpacks as "
                                  "plain, and the first empty entry 1 member, which tqpak unpacks as framed "
                                  "(--layout plain or --layout framed says which to read)\n"));
  EXPECT_FALSE(exists("x"));
}

// A framed archive with bytes behind its last frame that no transfer padding
// explains reads plain by the layout rule, each member then starting with
// its frame's length. Through two members or more the chain is no accident:
// tq reads it two ways and refuses it until --layout says which (--salvage
// takes the chain's), and create refuses to write a plain archive so read.
// One member whose first bytes chain, and lengths that do not chain, stay
// plain.
TEST_F(TqRead, FramesThatChainUpToStrayBytesReadTwoWays) {
  struct Case {
    std::string label;
    std::string archive;
    int status;                          // check's, and every reading command's without --layout
    std::string checkOut;                // check's, notes written "T.TQ: note: ..."
    Files plainMembers;                  // extract --layout plain
    std::optional<Files> framedMembers;  // extract --layout framed; nullopt where it refuses
    std::string framedCheckOut;          // check --layout framed
    std::string createErr;  // create of the plain members: "" where it writes the archive again, byte for byte
  };
  const std::string framed = framedArchive(kThree);
  const Files three(kThree.begin(), kThree.end());
  const auto plainOf = [&](const std::string& tail) {
    return Files{
        {"A.TXT", u32le(5) + "alpha"}, {"B.BIN", u32le(300) + patternBytes(300, 3)}, {"E.DAT", u32le(0) + tail}};
  };
  const auto twoWays = [](const std::string& bytes) {
    return "T.TQ: reads two ways: as plain, which tqsplit unpacks, and as framed: its frames chain through all 3 "
           "members, and " +
           bytes + " not transfer padding follow" + (bytes == "1 byte that is" ? "s" : "") +
           " the last (--layout plain or --layout framed says which to read)\n";
  };
  const auto strayNote = [](const std::string& bytes) {
    return "T.TQ: note: " + bytes + " behind the last frame " + (bytes == "1 byte" ? "is" : "are") +
           " not transfer padding\nT.TQ: sound, 3 members, framed\n";
  };
  const auto refusedCreate = [](const std::string& bytes) {
    return "tq: cannot write a plain archive of these files: their bytes chain as frames through every member, with " +
           bytes + " behind the last, and tq would read it two ways (use --framed)\n";
  };
  const std::string oneFramed = framedArchive({{"A.TXT", "alpha"}}) + "\n";
  const Members unchained = {{"A.BIN", u32le(1) + "xyz"}, {"B.BIN", u32le(7) + "q"}};
  const Case cases[] = {
      {"framed, a newline behind", framed + "\n", 1, twoWays("1 byte that is"), plainOf("\n"), three,
       strayNote("1 byte"), refusedCreate("1 byte")},
      {"framed, two Ctrl-Z behind", framed + "\x1a\x1a", 1, twoWays("2 bytes that are"), plainOf("\x1a\x1a"), three,
       strayNote("2 bytes"), refusedCreate("2 bytes")},
      {"framed, JUNK behind", framed + "JUNK", 1, twoWays("4 bytes that are"), plainOf("JUNK"), three,
       strayNote("4 bytes"), refusedCreate("4 bytes")},
      {"framed, padded to a transfer block", framed + std::string(125, '\x1a'), 0,
       "T.TQ: note: also reads as plain: A.TXT 9 bytes, B.BIN 304 bytes, E.DAT 129 bytes (--layout plain reads it "
       "so)\nT.TQ: sound, 3 members, framed\n",
       plainOf(std::string(125, '\x1a')), three, "T.TQ: sound, 3 members, framed\n",
       "tq: cannot write a plain archive of these files: from member A.TXT on, their bytes chain as frames and it "
       "would read as framed (use --framed)\n"},
      {"one member whose first bytes chain, a newline behind",
       oneFramed,
       0,
       "T.TQ: sound, 1 member, plain\n",
       {{"A.TXT", u32le(5) + "alpha\n"}},
       Files{{"A.TXT", "alpha"}},
       "T.TQ: note: 1 byte behind the last frame is not transfer padding\nT.TQ: sound, 1 member, framed\n",
       ""},
      {"plain, members starting with lengths that do not chain", plainArchive(unchained), 0,
       "T.TQ: sound, 2 members, plain\n", Files(unchained.begin(), unchained.end()), std::nullopt,
       "T.TQ: the frame of member B.BIN runs past the end\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir folder;
    writeFile("T.TQ", c.archive);
    std::filesystem::create_directory("x");
    writeFile("x/KEPT", "kept");
    const Files before = folderContents(".");
    const auto expectCheck = [](const ProcessResult& run, int status, const std::string& text) {
      EXPECT_EQ(run.status, status);
      const CheckStreams expected = checkStreams(text);
      EXPECT_EQ(run.out, expected.out);
      EXPECT_EQ(run.err, expected.err);
    };
    expectCheck(tq({"check", "T.TQ"}), c.status, c.checkOut);
    expectCheck(tq({"check", "--layout", "framed", "T.TQ"}), c.framedMembers ? 0 : 1, c.framedCheckOut);
    if (c.status != 0) {
      const std::string refusal = hostText("tq: T.TQ " + c.checkOut.substr(std::string("T.TQ: ").size()));
      for (const std::vector<std::string>& command :
           {std::vector<std::string>{"extract", "-C", "x", "T.TQ"}, {"list", "T.TQ"}, {"convert", "T.TQ", "C.TQ"}}) {
#ifndef TQ_CONVERT
        if (command[0] == "convert") {
          continue;
        }
#endif
        const ProcessResult refused = tq(command);
        EXPECT_EQ(refused.status, 1) << command[0];
        EXPECT_EQ(refused.out, "") << command[0];
        EXPECT_EQ(refused.err, refusal) << command[0];
      }
      EXPECT_EQ(folderContents("."), before);
      const ProcessResult salvaged = tq({"extract", "-q", "--salvage", "-C", "s", "T.TQ"});
      EXPECT_EQ(salvaged.status, 0) << salvaged.err;
      EXPECT_EQ(folderContents("s"), *c.framedMembers);
    }
    const ProcessResult plain = tq({"extract", "-q", "--layout", "plain", "-C", "p", "T.TQ"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(folderContents("p"), c.plainMembers);
    const ProcessResult asFramed = tq({"extract", "-q", "--layout", "framed", "-C", "f", "T.TQ"});
    EXPECT_EQ(asFramed.status, c.framedMembers ? 0 : 1) << asFramed.err;
    EXPECT_EQ(exists("f") ? folderContents("f") : Files{}, c.framedMembers.value_or(Files{}));

    std::vector<std::string> create = {"create", "-q", "-C", "p", "C.TQ"};
    for (const auto& [name, bytes] : c.plainMembers) {
      create.push_back(name);
    }
    const ProcessResult created = tq(create);
    EXPECT_EQ(created.err, hostText(c.createErr));
    EXPECT_EQ(created.status, c.createErr.empty() ? 0 : 1);
    EXPECT_EQ(exists("C.TQ") ? readFile("C.TQ") : "", c.createErr.empty() ? c.archive : "");
  }
}

TEST_F(TqRead, ListingsDecodeCodePage437AndEscapeControlBytes) {
  // 0x80 is C with cedilla, 0xE1 sharp s; ESC would drive a terminal.
  writeFile("T.TQ", plainArchive({{"\x80.TXT", "12345"}, {"A\x1b]0", ""}, {"\xe1", std::string(1000, 'x')}}));
  ProcessResult run = tq({"list", "T.TQ"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, hostText("\xc3\x87.TXT\nA\\x1b]0\n\xc3\x9f\n"));

  run = tq({"list", "-l", "T.TQ"});
  EXPECT_EQ(run.out, hostText("plain, 3 members, 1075 bytes\n"
                              "70    5 \xc3\x87.TXT\n"
                              "75    0 A\\x1b]0\n"
                              "75 1000 \xc3\x9f\n"));

  // JSON writes every character past ASCII as \u, so no control reaches a
  // terminal either.
  run = tq({"list", "--json", "T.TQ"});
  EXPECT_EQ(run.out, hostText("{\"layout\":\"plain\",\"size\":1075,\"code_page\":437,\"members\":["
                              "{\"name\":\"\\u00c7.TXT\",\"stored\":\"802e545854\",\"offset\":70,\"size\":5},"
                              "{\"name\":\"A\\u001b]0\",\"stored\":\"411b5d30\",\"offset\":75,\"size\":0},"
                              "{\"name\":\"\\u00df\",\"stored\":\"e1\",\"offset\":75,\"size\":1000}]}\n"));
}

// C2 9B would be U+009B in UTF-8, but a stored name is code page 437, where
// it is two letters; DEL is a control in UTF-8. Names from the command line
// are UTF-8 already, and a C1 control in one is escaped.
TEST_F(TqRead, NoStoredNameNorArgumentReachesTheTerminalAsAControl) {
  // The literal is split because a hex escape takes every hex digit that follows: "\x9b2J" would
  // read the 2 as part of the escape.
  const std::string csi =
      "A\xc2\x9b"
      "2J";
  writeFile("T.TQ", plainArchive({{csi, "1"}, {"B\x7f", "2"}}));
  const std::string letters =
      "A\xe2\x94\xac\xc2\xa2"
      "2J";  // box drawing and cent
  ProcessResult run = tq({"list", "T.TQ"});
  EXPECT_EQ(run.out, hostText(letters + "\nB\\x7f\n"));
  run = tq({"list", "--json", "T.TQ"});
  EXPECT_NE(run.out.find("{\"name\":\"A\\u252c\\u00a22J\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("{\"name\":\"B\\u007f\""), std::string::npos) << run.out;

  // A name with DEL is still extracted; it is the printed name that is escaped. The BEL name below
  // is different: check refuses it as holding a control character.
  run = tq({"extract", "-v", "-C", "OUT", "T.TQ"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, hostText(letters + "\nB\\x7f\n"));

  // Without the added 0x07 the name would pass, as 0xC2 and 0x9B are letters in code page 437. The
  // message must both decode those two and escape the third.
  writeFile("T.TQ", plainArchive({{csi + "\x07", "1"}}));
  run = tq({"check", "T.TQ"});
  EXPECT_EQ(run.out, hostText("T.TQ: member " + letters + "\\x07 has an unsafe name: it holds a control character\n"));
#ifndef _WIN32
  // Arguments reach Windows programs as UTF-16, from the test's bytes through
  // the ANSI code page: only POSIX ones keep their bytes, and only they can
  // hold one that is not UTF-8.
  run = tq({"extract", "T.TQ", "X\xc2\x9b"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tq: T.TQ holds no member X\\xc2\\x9b\n");
  run = tq({"list", "T.TQ", "Y\xc2\x9b"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tq: T.TQ holds no member Y\\xc2\\x9b\n");
  // A lone 0x9B is no valid UTF-8, and it must come out escaped in the message about opening the
  // file as well.
  run = tq({"list", "N\x9b.TQ"});
  EXPECT_EQ(run.err, "tq: cannot open N\\x9b.TQ: No such file or directory\n");
#endif
}

TEST_F(TqRead, FramedListingsGiveTheFramesOffsetAndTheDataSize) {
  writeFile("T.TQ", framedArchive(kThree));
  const ProcessResult run = tq({"list", "--json", "T.TQ"});
  EXPECT_EQ(run.out, hostText("{\"layout\":\"framed\",\"size\":387,\"code_page\":437,\"members\":["
                              "{\"name\":\"A.TXT\",\"stored\":\"412e545854\",\"offset\":70,\"size\":5},"
                              "{\"name\":\"B.BIN\",\"stored\":\"422e42494e\",\"offset\":79,\"size\":300},"
                              "{\"name\":\"E.DAT\",\"stored\":\"452e444154\",\"offset\":383,\"size\":0}]}\n"));
}

// Separates names that make the archive unsound, status 1 with a line on standard output for each,
// from oddities that only earn a note, with status 0 and the closing "sound" line. In the folder
// clash the member that needs the folder comes first, so the conflict must be found when the plain
// file follows it. Names that differ just in case count as one, and the note numbers members from
// 1.
TEST_F(TqRead, CheckReportsUnsafeNamesAndNotesWhatOnlyOneDosToolTakes) {
  struct Case {
    std::string label;
    Members members;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {"a name leading out",
       {{"..\\X", "1"}, {"/ETC", "2"}},
       1,
       "T.TQ: member ..\\X has an unsafe name: it leads out of the folder\n"
       "T.TQ: member /ETC has an unsafe name: it is an absolute path\n"},
      {"a control byte", {{"A\x07", "1"}}, 1, "T.TQ: member A\\x07 has an unsafe name: it holds a control character\n"},
      // No tool can create a file of either name.
      {"a name that ends as a folder",
       {{"A", "1"}, {"B\\", "2"}},
       1,
       "T.TQ: member B\\ has an unsafe name: it names a folder, not a file\n"},
      {"a . part and an empty part, which the DOS tools do not refuse",
       {{"A\\.", "1"}, {"B\\\\C", "2"}},
       1,
       "T.TQ: member A\\. has an unsafe name: it has an empty or . part (a rule of tq's that tqsplit and tqpak do "
       "not apply)\n"
       "T.TQ: member B\\\\C has an unsafe name: it has an empty or . part (a rule of tq's that tqsplit and tqpak do "
       "not apply)\n"},
      {"a file where another member needs a folder",
       {{"SUB\\X", "1"}, {"SUB", "2"}},
       1,
       "T.TQ: member SUB is a file where member SUB\\X needs a folder\n"},
      {"one name twice, in two cases",
       {{"A.TXT", "1"}, {"a.txt", "2"}},
       0,
       "T.TQ: note: members 1 and 2 share the name a.txt\nT.TQ: sound, 2 members, plain\n"},
      {"a blank",
       {{"A B", "1"}},
       0,
       "T.TQ: note: member A B holds a blank: tqpak unpacks it, tqsplit refuses it\n"
       "T.TQ: sound, 1 member, plain\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writeFile("T.TQ", plainArchive(c.members));
    const ProcessResult run = tq({"check", "T.TQ"});
    EXPECT_EQ(run.status, c.status);
    const CheckStreams expected = checkStreams(c.out);
    EXPECT_EQ(run.out, expected.out);
    EXPECT_EQ(run.err, expected.err);
  }
}

// A directory may point members at one frame, or at frames inside another's
// data: check names those that share bytes and what they extract to, as a
// note that leaves the status as it is, and writes nothing.
TEST_F(TqRead, CheckNotesMembersThatShareBytes) {
  struct Case {
    std::string label;
    std::string archive;
    std::string checkOut;
  };
  // 1022 members on one frame of 1 MiB; A's frame, behind it, comes first in
  // the directory, so the offsets decrease and the archive reads framed.
  const std::uint32_t bigFrame = 2 + 17 * 1024;
  const std::uint32_t small = bigFrame + 4 + (1u << 20);
  std::string shared = u16le(17 * 1024) + entry(small, "A");
  for (int k = 1; k < 1023; ++k) {
    shared += entry(bigFrame, "M" + std::to_string(k));
  }
  shared += entry(0, "") + u32le(1u << 20) + patternBytes(1u << 20, 7) + u32le(1) + "!";
  // B's frame lies inside A's data, and comes first.
  const std::string inside =
      u16le(51) + entry(59, "B") + entry(53, "A") + entry(0, "") + u32le(10) + "ab" + u32le(2) + "cdef";
  const Case cases[] = {
      {"1022 members on one frame", shared,
       "T.TQ: note: members M1, M2, M3 and 1019 more share bytes: 1048576 bytes of the file extract as 1071644672\n"
       "T.TQ: sound, 1023 members, framed\n"},
      {"a frame inside another's data", inside,
       "T.TQ: note: members B and A share bytes: 10 bytes of the file extract as 12\n"
       "T.TQ: sound, 2 members, framed\n"},
      {"frames out of order, apart",
       u16le(51) + entry(60, "A") + entry(53, "B") + entry(0, "") + u32le(3) + "xyz" + u32le(2) + "ab",
       "T.TQ: sound, 2 members, framed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir folder;
    writeFile("T.TQ", c.archive);
    const ProcessResult run = tq({"check", "T.TQ"});
    EXPECT_EQ(run.status, 0);
    const CheckStreams expected = checkStreams(c.checkOut);
    EXPECT_EQ(run.out, expected.out);
    EXPECT_EQ(run.err, expected.err);
    EXPECT_EQ(folderContents("."), (Files{{"T.TQ", c.archive}}));
  }
}

TEST_F(TqRead, AMissingArchiveSaysWhy) {
  const ProcessResult run = tq({"list", "NONE.TQ"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, hostText("tq: cannot open NONE.TQ: No such file or directory\n"));
}

TEST_F(TqRead, UsageErrorsEndWithStatusTwo) {
  // The archive exists and is sound, so status 2 can come from the command line alone and not from
  // a file that fails to open, which gives 1.
  writeFile("T.TQ", plainArchive(kThree));
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate", "T.TQ"},
      {"list"},
      {"list", "--strip-components", "1", "T.TQ"},
      {"extract", "-k", "--skip-old-files", "T.TQ"},
      {"list", "-x", "T.TQ"},
      {"list", "-l", "--json", "T.TQ"},
      {"check", "--layout", "round", "T.TQ"},
      {"create", "X.TQ"},
      {"convert", "T.TQ"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const ProcessResult run = tq(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // rfind with position 0 tests the start of the text: it finds the prefix at 0 or not at all.
    EXPECT_EQ(run.err.rfind("tq: ", 0), 0u) << run.err;
  }
  // The create case names an archive but no files to put in it, and must fail before creating it.
  EXPECT_FALSE(exists("X.TQ"));
}

TEST_F(TqRead, HelpAndVersionGoToStandardOutput) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"}, {"list", "--help"}, {"extract", "--help"}}) {
    const ProcessResult run = tq(arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Usage: tq"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
  }
  EXPECT_NE(tq({"extract", "--help"}).out.find("-C"), std::string::npos);
  const ProcessResult version = tq({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, hostText("tq " TQ_PROJECT_VERSION "\n"));
}

#ifndef _WIN32
// A reader of standard output that has gone ends tq by SIGPIPE, quietly, as
// it ends cat and tar, whatever goes there: a listing, a member's bytes, an
// archive. Started with SIGPIPE ignored, tq says so and fails instead; a
// file written meanwhile is never left half or under a temporary name.
TEST_F(TqRead, AReaderOfStandardOutputGoneEndsTqByItsSignal) {
  writeFile("T.TQ", plainArchive({{"A", "a"}, {"BIG", patternBytes(1 << 20)}}));
  struct Case {
    std::vector<std::string> arguments;
    std::string ignoredErr;
  };
  const Case cases[] = {
      {{"list", "T.TQ"}, "tq: cannot write to standard output: Broken pipe\n"},
      {{"extract", "-O", "T.TQ"}, "tq: cannot write standard output: Broken pipe\n"},
      {{"create", "-", "T.TQ"},
       "tq: cannot write standard output: Broken pipe\n"
       "tq: note: what went to standard output is not a whole archive\n"},
      {{"extract", "-v", "-C", "OUT", "T.TQ"}, "tq: cannot write to standard output: Broken pipe\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    for (const bool ignored : {false, true}) {
      std::filesystem::remove_all("OUT");
      const ProcessResult run =
          runProgramUnder({.outputReaderGone = true, .pipeSignalIgnored = ignored}, TQ_PATH, c.arguments, "");
      if (ignored) {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.ignoredErr);
      } else {
        EXPECT_EQ(run.signal, SIGPIPE);
        EXPECT_EQ(run.err, "");
      }
      const Files left = folderContents(".");
      for (const auto& [name, bytes] : left) {
        EXPECT_TRUE(name == "T.TQ" || name == "OUT/" || name == "OUT/A") << name;
      }
    }
  }
}
#endif

}  // namespace
}  // namespace tq::test
