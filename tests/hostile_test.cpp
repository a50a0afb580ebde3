// Hostile names and a hostile setting, across the three tools through the
// built programs: names that would drive the terminal, DOS paths, a console
// whose reader has gone, a file-size limit, read-only files and arguments
// that look like options. Every file of a case's folder is checked after it.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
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

// The fixture adds nothing to ScratchTest. Each test below fills a table of RunCase and hands the
// entries to runCase one by one. An entry gives, in order, a label, the files put in place first,
// the call, the exit status, standard output, standard error and the files the run must add, so an
// empty last set means that nothing new may appear. Some entries end with the name of a file to
// make read-only. A name with a trailing slash, such as SUB/, is a folder.
class Hostile : public ScratchTest {};

// ESC "]0;X" BEL retitles a terminal's window.
const std::string kRetitle =
    "\x1b]0;X\x07"
    "A";
// The text expected on the console: a control byte becomes a backslash, an x and two lower-case
// hex digits, while printable bytes stay. The literal above is split before its A because a hex
// escape takes in every hex digit that follows, so \x07A in one piece would be the single byte 7A.
const std::string kRetitleShown = "\\x1b]0;X\\x07A";

// The tools differ in how they refuse: tqpak reports on standard error with status 4, tqsplit and
// tqmake on standard output with status 255.
TEST_F(Hostile, NamesHoldingControlCharactersAreRefusedBeforeAnythingIsCreated) {
  // The sound member stands first on purpose: a tool that checked each name only at its turn would
  // already have written SOUND when it met the bad one.
  const Members members{{"SOUND", "abc"}, {kRetitle, "x"}};
  // The last two entries fix the order of tqmake's checks. The word with \x01 in the middle is 23
  // bytes long, over the 12 a name may have, yet the control character is what gets reported. In
  // the final entry 1030 letters precede the \x01, so the message can show only the first 1023
  // letters and three dots, but the byte beyond them must still be noticed.
  const RunCase cases[] = {
      {"tqpak extract",
       {{"T.TQ", framedArchive(members)}},
       tqpak({"T.TQ"}),
       4,
       "",
       hostText("Unsafe name: " + kRetitleShown + "\n"),
       {}},
      {"tqpak extract: a tab",
       {{"T.TQ", framedArchive({{"SOUND", "abc"}, {"A\tB", "x"}})}},
       tqpak({"T.TQ"}),
       4,
       "",
       hostText("Unsafe name: A\\x09B\n"),
       {}},
      {"tqsplit",
       {{"T.TQ", plainArchive(members)}},
       tqsplit("T.TQ LIST"),
       255,
       kSplitPrompts + "couldn't create file " + kRetitleShown + " : it holds a control character\n",
       "",
       {}},
      // The control character is found first, before the word's length.
      {"tqmake",
       {{"SOUND", "abc"}, {kRetitle, "x"}, {"LIST", "SOUND\n" + kRetitle + "\n"}},
       tqmake("T.TQ LIST"),
       255,
       kMakePrompts + "name holds a control character: " + kRetitleShown + "\n",
       "",
       {}},
      {"tqmake: in a word too long",
       {{"LIST", "SOUND\nLONGER\x01THAN12CHARACTERS\n"}},
       tqmake("T.TQ LIST"),
       255,
       kMakePrompts + "name holds a control character: LONGER\\x01THAN12CHARACTERS\n",
       "",
       {}},
      // Past the part of a word that is kept, shown cut.
      {"tqmake: past the kept part",
       {{"LIST", std::string(1030, 'A') + "\x01"
                                          "B\n"}},
       tqmake("T.TQ LIST"),
       255,
       kMakePrompts + "name holds a control character: " + std::string(1023, 'A') + "...\n",
       "",
       {}},
  };
  for (const auto& c : cases) {
    runCase(c);
  }
}

TEST_F(Hostile, DelAndHighBytesAndTheTextOfAnEscapeStayNames) {
  // DEL and the bytes from 80 up do not count as control characters by themselves. 80 followed by
  // FF is also no UTF-8 form of a C1 control, so this name must pass through unescaped.
  const std::string letters = "A\x7F\x80\xFF";
  const Members members{{letters, "abc"}};
  // The tqmake list has no line end after its only word, so the end of the file must close a word
  // too. In the last entry the stored name is printed with its backslash, but the member lands in
  // folder A as x1b, which is why that folder has to exist beforehand.
  const RunCase cases[] = {
      {"tqpak extract", {{"T.TQ", framedArchive(members)}}, tqpak({"T.TQ"}), 0, letters + "\n", "", {{letters, "abc"}}},
      {"tqmake",
       {{letters, "abc"}, {"LIST", letters}},
       tqmake("T.TQ LIST"),
       0,
       kMakePrompts,
       "",
       {{"T.TQ", plainArchive(members)}}},
      // The four characters \x1b are shown as they stand; the backslash
      // separates folders on every host.
      {"tqpak extract: the text \\x1b",
       {{"T.TQ", framedArchive({{"A\\x1b", "abc"}})}, {"A/", ""}},
       tqpak({"T.TQ"}),
       0,
       "A\\x1b\n",
       "",
       {{"A/x1b", "abc"}}},
  };
  for (const auto& c : cases) {
    runCase(c);
  }
}

// C2 9B is U+009B in UTF-8, the C1 control a terminal that acts on them
// takes as the start of a command; the DOS tools show the pair escaped,
// though each byte alone is a code page 437 letter.
TEST_F(Hostile, TheUtf8FormOfAC1ControlIsShownEscaped) {
  // Split before the 2, which is a hex digit and would otherwise be drawn into the \x9b escape.
  const std::string csi =
      "A\xc2\x9b"
      "2J";
  const std::string shown = "A\\xc2\\x9b2J";
  // Such a name is accepted, not refused: the unpacked file and the list keep the raw bytes, and
  // only console text is escaped. To make tqsplit print the name, a folder of the same name blocks
  // the member. The list is complete by then, so it is expected although the run fails.
  const RunCase cases[] = {
      {"tqpak extract",
       {{"T.TQ", framedArchive({{csi, "abc"}})}},
       tqpak({"T.TQ"}),
       0,
       shown + "\n",
       "",
       {{csi, "abc"}}},
      {"tqpak: the argument", {}, tqpak({csi}), 2, "", "Couldn't find " + shown, {}},
      {"tqsplit",
       {{"T.TQ", plainArchive({{csi, "abc"}})}, {csi + "/", ""}},
       tqsplit("T.TQ LIST"),
       255,
       kSplitPrompts + "couldn't create file " + shown + "\n",
       "",
       {{"LIST", hostText(csi + "\n")}}},
      {"tqmake",
       {{"LIST", csi}},
       tqmake("T.TQ LIST"),
       255,
       kMakePrompts + "Can't read file " + shown + " : aborting \n",
       "",
       {}},
  };
  for (const auto& c : cases) {
    runCase(c);
  }
}

TEST_F(Hostile, MessagesShowControlBytesOfAnswersAndArgumentsEscaped) {
  // Answers and arguments are tried as given and fail in the ordinary way, so each entry sets up a
  // failure that quotes them: either the file does not exist, or a folder stands where the file
  // would be created. In the last entry 7F stays raw next to an escaped 01, the same line that is
  // drawn for stored names.
  const RunCase cases[] = {
      {"tqmake: the list answer",
       {},
       tqmake("T.TQ c\x03"
              "e\x03"),
       255,
       kMakePrompts + "couldn't open list file c\\x03e\\x03\n",
       "",
       {}},
      {"tqmake: the TQ file answer",
       {{"D\x02/", ""}, {"LIST", ""}},
       tqmake("D\x02 LIST"),
       255,
       kMakePrompts + "couldn't create TQ file D\\x02\n",
       "",
       {}},
      {"tqsplit: the TQ file answer",
       {},
       tqsplit("N\x05 LIST"),
       255,
       kSplitPrompts + "couldn't open file N\\x05\n",
       "",
       {}},
      {"tqpak: the argument", {}, tqpak({"N\x1b[2J"}), 2, "", "Couldn't find N\\x1b[2J", {}},
      {"tqpak build: the archive argument",
       {{"D\x7f\x01/", ""}, {"LIST", ""}},
       tqpak({"D\x7f\x01", "LIST"}),
       4,
       "",
       "Couldn't open D\x7f\\x01",
       {}},
  };
  for (const auto& c : cases) {
    runCase(c);
  }
}

// Names written on DOS: the backslash separates folders on every host, while
// the stored name and the list keep their bytes.
TEST_F(Hostile, DosBackslashesSeparateFolders) {
  // One backslash in the stored name, doubled only by the C++ literal. Paths with a forward slash
  // in the tables are where the file really lies on disk.
  const Members members{{"SUB\\A.DAT", "data"}};
  // Console text, list and archive carry the backslash, and only the path used to open a file is
  // converted. The two identity entries depend on this: SUB/T.TQ as the answer and SUB\T.TQ as the
  // member are one file, and comparing the raw texts would miss that and overwrite the archive
  // while it is being read.
  const RunCase cases[] = {
      {"tqsplit",
       {{"T.TQ", plainArchive(members)}, {"SUB/", ""}},
       tqsplit("T.TQ LIST"),
       0,
       kSplitPrompts,
       "",
       {{"LIST", hostText("SUB\\A.DAT\n")}, {"SUB/A.DAT", "data"}}},
      {"tqpak extract",
       {{"T.TQ", framedArchive(members)}, {"SUB/", ""}},
       tqpak({"T.TQ"}),
       0,
       "SUB\\A.DAT\n",
       "",
       {{"SUB/A.DAT", "data"}}},
      {"tqmake",
       {{"SUB/", ""}, {"SUB/A.DAT", "data"}, {"LIST", "SUB\\A.DAT"}},
       tqmake("T.TQ LIST"),
       0,
       kMakePrompts,
       "",
       {{"T.TQ", plainArchive(members)}}},
      {"tqpak build",
       {{"SUB/", ""}, {"SUB/A.DAT", "data"}, {"LIST", "SUB\\A.DAT"}},
       tqpak({"T.TQ", "LIST"}),
       0,
       "Reading:\nSUB\\A.DAT\n",
       "",
       {{"T.TQ", framedArchive(members)}}},
      {"tqsplit: a doubled backslash",
       {{"T.TQ", plainArchive({{"SUB\\\\A.DAT", "data"}})}, {"SUB/", ""}},
       tqsplit("T.TQ LIST"),
       0,
       kSplitPrompts,
       "",
       {{"LIST", hostText("SUB\\\\A.DAT\n")}, {"SUB/A.DAT", "data"}}},
      // Identity checks see the same path.
      {"tqsplit: the TQ file",
       {{"SUB/", ""}, {"SUB/T.TQ", plainArchive({{"SUB\\T.TQ", "x"}})}},
       tqsplit("SUB/T.TQ LIST"),
       255,
       kSplitPrompts + "couldn't create file SUB\\T.TQ : it is the TQ file\n",
       "",
       {}},
      {"tqpak extract: the archive",
       {{"SUB/", ""}, {"SUB/T.TQ", framedArchive({{"SUB\\T.TQ", "x"}})}},
       tqpak({"SUB/T.TQ"}),
       4,
       "",
       hostText("Would overwrite the archive: SUB\\T.TQ\n"),
       {}},
  };
  for (const auto& c : cases) {
    runCase(c);
  }
}

TEST_F(Hostile, HelpAndVersionAloneAreAnswered) {
  // Taken from the build's macro, so a new project version needs no change here.
  const std::string version = TQ_PROJECT_VERSION;
  const std::string tqpakUsage = "Usage: tqpak xxx.tq [listfile]\n";
  // The calls of tqmake and tqsplit are spelled out as program, arguments and input, because their
  // helpers take only the answers. With --help or --version alone the input is empty and no prompt
  // is expected, so the reply must come before the first question. With a second argument the
  // prompts return and the run goes on as usual, here with an archive of no members.
  const RunCase cases[] = {
      {"tqpak --help",
       {},
       tqpak({"--help"}),
       0,
       tqpakUsage + "Unpacks a TQ file in the framed layout, or builds one from the files a list file names.\n",
       "",
       {}},
      {"tqpak --version", {}, tqpak({"--version"}), 0, "tqpak " + version + "\n", "", {}},
      {"tqmake --help",
       {},
       {TQMAKE_PATH, {"--help"}, ""},
       0,
       "Usage: tqmake\nAsks for a TQ file to create and a list file, and packs the files the list names in the "
       "plain layout.\n",
       "",
       {}},
      {"tqmake --version", {}, {TQMAKE_PATH, {"--version"}, ""}, 0, "tqmake " + version + "\n", "", {}},
      {"tqsplit --help",
       {},
       {TQSPLIT_PATH, {"--help"}, ""},
       0,
       "Usage: tqsplit\nAsks for a TQ file in the plain layout and a list file, writes the names into the list "
       "and unpacks the members.\n",
       "",
       {}},
      {"tqsplit --version", {}, {TQSPLIT_PATH, {"--version"}, ""}, 0, "tqsplit " + version + "\n", "", {}},
      // Not alone, the interactive tools ignore them as every other argument.
      {"tqmake --help and more",
       {{"LIST", ""}},
       {TQMAKE_PATH, {"--help", "x"}, "T.TQ LIST"},
       0,
       kMakePrompts,
       "",
       {{"T.TQ", plainArchive({})}}},
      {"tqsplit -x",
       {{"T.TQ", plainArchive({})}},
       {TQSPLIT_PATH, {"-x"}, "T.TQ LIST"},
       0,
       kSplitPrompts,
       "",
       {{"LIST", ""}}},
  };
  for (const auto& c : cases) {
    runCase(c);
  }
}

TEST_F(Hostile, TqpakTakesOtherOptionsAsAUsageError) {
  // The same line that --help prints on standard output, expected here on standard error with
  // status 1.
  const std::string usage = hostText("Usage: tqpak xxx.tq [listfile]\n");
  // These files are valid, so an option that was skipped would show: -x SAMPLE.TQ would unpack the
  // archive and end with 0 instead of 1.
  const Files sample{{"SAMPLE.TQ", framedArchive({{"A", "abc"}})}, {"ONE.LST", "A"}, {"A", "abc"}};
  // A leading dash with more behind it is an option wherever it stands. A lone dash is a file
  // name, hence status 2 for a file not found, and ./-x starts with a dot, so a file called -x can
  // still be reached.
  const RunCase cases[] = {
      {"-x ARCHIVE", sample, tqpak({"-x", "SAMPLE.TQ"}), 1, "", usage, {}},
      {"--help LIST", sample, tqpak({"--help", "ONE.LST"}), 1, "", usage, {}},
      {"ARCHIVE --version", sample, tqpak({"SAMPLE.TQ", "--version"}), 1, "", usage, {}},
      {"--", sample, tqpak({"--"}), 1, "", usage, {}},
      {"- alone is a file", sample, tqpak({"-"}), 2, "", "Couldn't find -", {}},
      {"./-x names a file",
       sample,
       tqpak({"./-x", "ONE.LST"}),
       0,
       "Reading:\nA\n",
       "",
       {{"-x", framedArchive({{"A", "abc"}})}}},
  };
  for (const auto& c : cases) {
    runCase(c);
  }
}

// A file that was there before the run and has no write permission bit is
// never truncated, whoever runs the tool: at its turn, the tool's "cannot
// create" message and status.
TEST_F(Hostile, ReadOnlyFilesAreNeverRewritten) {
  // M comes second, so that the entries with a read-only M also show what is finished before the
  // failure.
  const Members members{{"A", "abc"}, {"M", "data"}};
  // The failure comes at the file's own turn and earlier work stays: tqsplit leaves the list and
  // A, tqpak leaves A. The progress line for M is missing because the file could not be opened.
  // Where the first file to be created is the read-only one, nothing is added at all.
  const RunCase cases[] = {
      {"tqmake: the TQ file",
       {{"A", "abc"}, {"LIST", "A"}, {"T.TQ", "mine"}},
       tqmake("T.TQ LIST"),
       255,
       kMakePrompts + "couldn't create TQ file T.TQ\n",
       "",
       {},
       "T.TQ"},
      {"tqsplit: the list",
       {{"T.TQ", plainArchive(members)}, {"LIST", "mine"}},
       tqsplit("T.TQ LIST"),
       255,
       kSplitPrompts + "couldn't open list file LIST\n",
       "",
       {},
       "LIST"},
      {"tqsplit: a member",
       {{"T.TQ", plainArchive(members)}, {"M", "mine"}},
       tqsplit("T.TQ LIST"),
       255,
       kSplitPrompts + "couldn't create file M\n",
       "",
       {{"LIST", hostText("A\nM\n")}, {"A", "abc"}},
       "M"},
      {"tqpak build: the archive",
       {{"A", "abc"}, {"LIST", "A"}, {"T.TQ", "mine"}},
       tqpak({"T.TQ", "LIST"}),
       4,
       "",
       "Couldn't open T.TQ",
       {},
       "T.TQ"},
      {"tqpak extract: a member",
       {{"T.TQ", framedArchive(members)}, {"M", "mine"}},
       tqpak({"T.TQ"}),
       4,
       "A\n",
       "Couldn't open M",
       {{"A", "abc"}},
       "M"},
  };
  for (const auto& c : cases) {
    runCase(c);
  }
}

#ifndef _WIN32
// A file the run created itself is rewritten even when the umask made it
// read-only: a name stored twice, the later member wins.
TEST_F(Hostile, FilesThisRunCreatedAreRewrittenUnderAReadOnlyUmask) {
  // Both names are listed and printed, but there is one file, which must end up with the bytes of
  // the later member.
  const Members twice{{"A", "first"}, {"A", "second"}};
  const RunCase cases[] = {
      {"tqsplit",
       {{"T.TQ", plainArchive(twice)}},
       tqsplit("T.TQ LIST"),
       0,
       kSplitPrompts,
       "",
       {{"LIST", "A\nA\n"}, {"A", "second"}}},
      {"tqpak extract", {{"T.TQ", framedArchive(twice)}}, tqpak({"T.TQ"}), 0, "A\nA\n", "", {{"A", "second"}}},
  };
  // With this mask a file asked for with mode 0666 gets 0400, readable by its owner and writable
  // by nobody. The second A then meets a file without a write bit, which the preceding test wants
  // refused, so the tools must tell their own files from older ones. The mask belongs to the whole
  // process and passes to the programs it starts, so it is put back after the loop.
  const mode_t saved = ::umask(0277);
  for (const auto& c : cases) {
    runCase(c);
  }
  ::umask(saved);
}

TEST_F(Hostile, ALostConsoleCostsOnlyTheConsoleOutput) {
  const Members members{{"A", "abc"}, {"B", patternBytes(20000)}};
  // Each Hostility here turns on one condition and names the rest as off, so a failure points to a
  // single cause.
  const Hostility readerGone{
      .outputReaderGone = true, .fileSizeLimit = std::nullopt, .lowerPriority = 0, .outputClosed = false};
  // Expected output is empty because nobody is there to receive it, while status and files are
  // those of a normal run. On POSIX a write to a pipe without a reader raises SIGPIPE, which by
  // default ends a program, so status 0 and a complete B show that the work outlives it. The list
  // A B also shows that a blank separates names as a line end does.
  const RunCase cases[] = {
      {"tqpak build",
       {{"A", "abc"}, {"B", patternBytes(20000)}, {"L", "A B"}},
       tqpak({"X.TQ", "L"}),
       0,
       "",
       "",
       {{"X.TQ", framedArchive(members)}}},
      {"tqpak extract",
       {{"X.TQ", framedArchive(members)}},
       tqpak({"X.TQ"}),
       0,
       "",
       "",
       {{"A", "abc"}, {"B", patternBytes(20000)}}},
      {"tqmake",
       {{"A", "abc"}, {"B", patternBytes(20000)}, {"L", "A B"}},
       tqmake("X.TQ L"),
       0,
       "",
       "",
       {{"X.TQ", plainArchive(members)}}},
      {"tqsplit",
       {{"X.TQ", plainArchive(members)}},
       tqsplit("X.TQ L"),
       0,
       "",
       "",
       {{"L", "A\nB\n"}, {"A", "abc"}, {"B", patternBytes(20000)}}},
  };
  for (const auto& c : cases) {
    runCase(c, readerGone);
  }
#ifndef _WIN32
  // Started without standard output at all: the list, a member or the
  // archive would take its number, and the prompts and progress lines
  // would land inside that file.
  const Hostility closed{
      .outputReaderGone = false, .fileSizeLimit = std::nullopt, .lowerPriority = 0, .outputClosed = true};
  // The same table serves again, since the expectations do not change: no console text, and files
  // without a stray prompt or progress line in them.
  for (const auto& c : cases) {
    runCase(c, closed);
  }
#endif
}

TEST_F(Hostile, AFileSizeLimitIsAFailedWrite) {
  // Larger than the 4096 bytes allowed below, while A has only 3, so the first member fits and the
  // failure falls within B.
  const std::string big = patternBytes(10000);
  // The limit holds for each file, not for the sum of a run. On POSIX, growing a file past it
  // raises SIGXFSZ, which ends a program that neither handles nor ignores it, so the statuses
  // expected below also show that the tools live on to report the failed write.
  const Hostility limited{.outputReaderGone = false, .fileSizeLimit = 4096, .lowerPriority = 0, .outputClosed = false};
  // The last line ends in CR LF on this host too, unlike the one before it, so the text is written
  // out byte for byte.
  const std::string giveUp = "Choking...  Need space...\nPanic.\r\n";
  const Members members{{"A", "abc"}, {"B", big}};
  const std::string framed = framedArchive(members), plain = plainArchive(members);
  // What the packers leave when they stop: tqpak's placeholder directory,
  // tqmake's room for it never written.
  const std::string framedPart = framedArchive(members, false).substr(0, 4096);
  // Three directory entries of 17 bytes, for A, B and the terminator, make 51. After the 2-byte
  // size and these 51 zeros come the 3 bytes of A, so 56 bytes precede B and 4040 of its bytes fit
  // below 4096. The zeros remain because the directory is filled in only after the data.
  const std::string plainPart = (u16le(51) + std::string(51, '\0') + "abc" + big).substr(0, 4096);
  // A failed write leaves the partial file in place, cut at exactly the limit, and earlier files
  // whole. tqpak names B before copying it, so B is in the output although its copy fails.
  const RunCase cases[] = {
      {"tqpak build",
       {{"A", "abc"}, {"B", big}, {"L", "A B"}},
       tqpak({"X.TQ", "L"}),
       3,
       "Reading:\nA\nB\n",
       giveUp,
       {{"X.TQ", framedPart}}},
      {"tqpak extract",
       {{"X.TQ", framed}},
       tqpak({"X.TQ"}),
       3,
       "A\nB\n",
       giveUp,
       {{"A", "abc"}, {"B", big.substr(0, 4096)}}},
      {"tqmake",
       {{"A", "abc"}, {"B", big}, {"L", "A B"}},
       tqmake("X.TQ L"),
       255,
       kMakePrompts + "couldn't write TQ file X.TQ\n",
       "",
       {{"X.TQ", plainPart}}},
      {"tqsplit",
       {{"X.TQ", plain}},
       tqsplit("X.TQ L"),
       255,
       kSplitPrompts + "couldn't write file B\n",
       "",
       {{"L", "A\nB\n"}, {"A", "abc"}, {"B", big.substr(0, 4096)}}},
  };
  for (const auto& c : cases) {
    runCase(c, limited);
  }
}
#endif

}  // namespace
}  // namespace tq::test
