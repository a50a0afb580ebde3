// tq and the standard streams, through the built program: - as the archive
// read from standard input or written to standard output, extract -O, where
// -v and notes go then, the refusals, and tq's words for every command line
// it refuses.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/framed.h"
#include "support/host_rules.h"
#include "tests/support/process.h"
#include "support/scratch.h"

namespace tq::test {
namespace {

// Both members are 5 bytes long, so offsets are easy to check by hand: the directory of a plain
// archive of two takes 53 bytes, A.TXT lies at 53, B.TXT at 58, and the end is at 63. Must stay
// above kArchive, which is built from it during static initialization.
const Members kTwo = {{"A.TXT", "alpha"}, {"B.TXT", "bravo"}};
const std::string kArchive = plainArchive(kTwo);
// Compared word for word, order and final "or" included, with two of tq's messages and with
// convert's help, so a format added to tq or taken from it has to be changed here too.
const std::string kExtensions = ".tq, .tar, .tar.gz, .tgz, .tar.bz2, .tar.xz, .txz, .tar.zst, .zip, .7z or .cpio";

// Gives a TQ file that is damaged but still recognized. The first entry's offset begins at byte 2,
// and 53 fits in that one byte, so writing 3 there moves A.TXT from 53 to 3, inside the 53 bytes
// of directory.
std::string pointingInside() {
  std::string archive = kArchive;
  archive[2] = 3;  // A.TXT's offset
  return archive;
}

// One run of tq: the folder it starts in, its command line and standard input, and all it may
// leave behind. A case that makes no file can leave the last field out.
struct StreamCase {
  std::string label;
  Files before;
  std::vector<std::string> arguments;
  std::string input;
  int status;
  std::string out;  // as written: bytes, or text through hostText
  std::string err;
  Files made = {};  // every other file stays as it was
};

class TqStreams : public ScratchTest {
 protected:
  // Each case in a folder of its own; the whole folder compared afterwards.
  void run(const StreamCase& c) {
    // Names the case in every failure below, since all cases share these few checks.
    SCOPED_TRACE(c.label);
    // The counter belongs to the fixture, which gtest builds anew for each test, so the folders
    // are case0, case1 and so on within one test.
    const std::filesystem::path folder = scratch / ("case" + std::to_string(cases_++));
    std::filesystem::create_directory(folder);
    // The cases use relative names such as T.TQ and OUT, so the working directory has to be the
    // case's own folder before the files are made and tq is started.
    std::filesystem::current_path(folder);
    makeFiles(c.before);
    const ProcessResult result = runProgram(TQ_PATH, c.arguments, c.input);
    EXPECT_EQ(result.status, c.status);
    // The output may be the bytes of an archive, so equality is tested first and only what tq
    // wrote is printed when it fails.
    EXPECT_TRUE(result.out == c.out) << result.out;
    EXPECT_EQ(result.err, c.err);
    Files expected = c.before;
    // insert keeps an entry that is already there: a name in both before and made is expected with
    // its old content. A case therefore can't describe a file that is replaced, only new files
    // beside untouched ones.
    expected.insert(c.made.begin(), c.made.end());
    EXPECT_EQ(folderContents(folder), expected);
    // Steps out of the case's folder again, so that nothing after this runs with it as working
    // directory.
    std::filesystem::current_path(scratch.path());
  }

 private:
  unsigned cases_ = 0;
};

TEST_F(TqStreams, ADashReadsTheArchiveFromStandardInput) {
  // check gives its verdict on standard output even when the status is 1, while list and extract
  // put theirs on standard error; the expected out and err differ for that reason. A member
  // argument matches whatever its case, and the file gets the archive's spelling: b.txt yields
  // B.TXT. The zip input is an end of central directory record alone, 4 bytes of signature and 18
  // zero bytes, which is a complete empty zip.
  const StreamCase cases[] = {
      {"list", {}, {"list", "-"}, kArchive, 0, hostText("A.TXT\nB.TXT\n"), ""},
      {"list -l",
       {},
       {"list", "-l", "-"},
       kArchive,
       0,
       hostText("plain, 2 members, 63 bytes\n53 5 A.TXT\n58 5 B.TXT\n"),
       ""},
      {"check", {}, {"check", "-"}, kArchive, 0, hostText("standard input: sound, 2 members, plain\n"), ""},
      {"extract",
       {},
       {"extract", "-C", "OUT", "-"},
       kArchive,
       0,
       "",
       "",
       {{"OUT/", ""}, {"OUT/A.TXT", "alpha"}, {"OUT/B.TXT", "bravo"}}},
      {"extract one member", {}, {"extract", "-", "b.txt"}, kArchive, 0, "", "", {{"B.TXT", "bravo"}}},
      {"a framed archive", {}, {"list", "-"}, framedArchive(kTwo), 0, hostText("A.TXT\nB.TXT\n"), ""},
      {"not a TQ file",
       {},
       {"list", "-"},
       "not an archive",
       1,
       "",
       hostText("tq: standard input is not a TQ file nor an archive tq reads\n")},
      {"nothing at all",
       {},
       {"check", "-"},
       "",
       1,
       hostText("standard input: not a TQ file nor an archive tq reads\n"),
       ""},
      {"a damaged one: nothing extracted",
       {},
       {"extract", "-"},
       pointingInside(),
       1,
       "",
       hostText("tq: standard input is damaged: member A.TXT points inside the directory\n")},
      {"a member it lacks",
       {},
       {"extract", "-", "Z.TXT"},
       kArchive,
       1,
       "",
       hostText("tq: standard input holds no member Z.TXT\n")},
      {"another format",
       {},
       {"extract", "-"},
       std::string("PK\x05\x06", 4) + std::string(18, '\0'),
       1,
       "",
       hostText("tq: standard input is a zip archive: convert it first (tq convert - X.TQ), or use a zip tool\n")},
      {"a file named - is ./-", {{"-", kArchive}}, {"list", "./-"}, "", 0, hostText("A.TXT\nB.TXT\n"), ""},
  };
  for (const StreamCase& c : cases) {
    run(c);
  }
}

TEST_F(TqStreams, ADashWritesTheArchiveToStandardOutput) {
  const Files files = {{"A.TXT", "alpha"}, {"B.TXT", "bravo"}};
  // A vector and not an array, because the convert cases are appended to it below. With the
  // archive on standard output, -v has to move its names to standard error, or they would end up
  // among the archive's bytes. The missing GONE comes after a good A.TXT, and still the expected
  // output is empty.
  std::vector<StreamCase> cases = {
      // Never again a file named -.
      {"create", files, {"create", "-", "A.TXT", "B.TXT"}, "", 0, kArchive, ""},
      {"create -v: the names on standard error",
       files,
       {"create", "-v", "-", "A.TXT", "B.TXT"},
       "",
       0,
       kArchive,
       hostText("A.TXT\nB.TXT\n")},
      {"create --framed", files, {"create", "--framed", "-", "A.TXT", "B.TXT"}, "", 0, framedArchive(kTwo), ""},
      {"a missing file: nothing goes out",
       files,
       {"create", "-", "A.TXT", "GONE"},
       "",
       1,
       "",
       hostText("tq: cannot find GONE: No such file or directory\n")},
  };
#ifdef TQ_CONVERT
  // Here -v writes to standard output, because the archive goes to a named file and the stream is
  // free. --format is accepted as tq and as .TQ, and it overrules the target's name: X.zip holds a
  // framed TQ file. Leaving it out with - as target is a command line error, status 2 and not 1.
  const std::vector<StreamCase> conversions = {
      {"convert TQ to TQ",
       {{"T.TQ", kArchive}},
       {"convert", "--framed", "T.TQ", "-", "--format", "tq"},
       "",
       0,
       framedArchive(kTwo),
       ""},
      {"convert from standard input to standard output",
       {},
       {"convert", "-", "-", "--format", ".TQ"},
       framedArchive(kTwo),
       0,
       kArchive,
       ""},
      {"convert from standard input to a file",
       {},
       {"convert", "-v", "-", "X.TQ"},
       kArchive,
       0,
       hostText("A.TXT\nB.TXT\n"),
       "",
       {{"X.TQ", kArchive}}},
      {"convert to - needs --format",
       {{"T.TQ", kArchive}},
       {"convert", "T.TQ", "-"},
       "",
       2,
       "",
       hostText("tq: convert to standard output needs --format (" + kExtensions + ")\n")},
      {"--format names the format whatever the target's name",
       {{"T.TQ", kArchive}},
       {"convert", "--framed", "T.TQ", "X.zip", "--format", "tq"},
       "",
       0,
       "",
       "",
       {{"X.zip", framedArchive(kTwo)}}},
  };
  cases.insert(cases.end(), conversions.begin(), conversions.end());
#endif
  for (const StreamCase& c : cases) {
    run(c);
  }
}

TEST_F(TqStreams, ExtractToStandardOutputWritesTheMembersInDirectoryOrder) {
  const Files archive = {{"T.TQ", kArchive}};
  // The contents follow each other with nothing between them, 5 and 5 bytes giving alphabravo, and
  // are compared as raw bytes without hostText. Asking for B.TXT before A.TXT changes nothing in
  // the order. With A.TXT present and Z missing the output is empty, so the names have to be
  // settled before the first byte is written.
  const StreamCase cases[] = {
      {"every member", archive, {"extract", "-O", "T.TQ"}, "", 0, "alphabravo", ""},
      {"those named, in the directory's order",
       archive,
       {"extract", "--to-stdout", "T.TQ", "B.TXT", "A.TXT"},
       "",
       0,
       "alphabravo",
       ""},
      {"-v on standard error", archive, {"extract", "-v", "-O", "T.TQ", "b.txt"}, "", 0, "bravo", hostText("B.TXT\n")},
      {"from standard input", {}, {"extract", "-O", "-", "A.TXT"}, kArchive, 0, "alpha", ""},
      {"a member it lacks: nothing goes out",
       archive,
       {"extract", "-O", "T.TQ", "A.TXT", "Z"},
       "",
       1,
       "",
       hostText("tq: T.TQ holds no member Z\n")},
      // Nothing reaches the disk, so a name extract would refuse is no matter.
      {"a name that leads out", {{"U.TQ", plainArchive({{"..\\X", "x"}})}}, {"extract", "-O", "U.TQ"}, "", 0, "x", ""},
  };
  for (const StreamCase& c : cases) {
    run(c);
  }
}

#ifndef _WIN32
// Through the shell: pipes both ways, and standard output that is a file.
ProcessResult shell(const std::string& script) {
  // Defines a shell function tq, so scripts can call the built program by its bare name; "$@"
  // hands the arguments on unsplit. The status returned is the script's last one, and for a
  // pipeline that is its last command's: a failure further up shows only in the output or on
  // standard error.
  return runHostProgram("sh", {"-c", "tq() { " + shellWordsFor(TQ_PATH) + " \"$@\"; }; " + script}, "");
}

TEST_F(TqStreams, PipesBothWays) {
  makeFiles({{"A.TXT", "alpha"}, {"D/", ""}, {"D/B.TXT", "bravo"}});
  ProcessResult run = shell("tq create - A.TXT D | tq extract -v -C OUT - && tq create - A.TXT | tq list -l -");
  EXPECT_EQ(run.status, 0) << run.err;
  // The first two lines are extract's -v. The rest is list -l of the second archive: with one
  // member the directory takes 36 bytes, so A.TXT lies at 36 and the end is at 36 + 5 = 41.
  EXPECT_EQ(run.out, "A.TXT\nD\\B.TXT\nplain, 1 member, 41 bytes\n36 5 A.TXT\n");
  EXPECT_EQ(folderContents("."), (Files{{"A.TXT", "alpha"},
                                        {"D/", ""},
                                        {"D/B.TXT", "bravo"},
                                        {"OUT/", ""},
                                        {"OUT/A.TXT", "alpha"},
                                        {"OUT/D/", ""},
                                        {"OUT/D/B.TXT", "bravo"}}));
  // Standard output that is a file below the folder packed: skipped as the
  // archive being written, as a named one is.
  run = shell("tq create - . > OUT.TQ");
  EXPECT_EQ(run.status, 0) << run.err;
  // The shell creates OUT.TQ before tq starts, so tq meets it while walking the folder.
  EXPECT_EQ(run.err, "tq: note: skipping ./OUT.TQ: it is the archive being written\n");
  EXPECT_EQ(run.out, "");
  // The members under OUT are the files extracted by the first script, so this list depends on
  // that step. Folders get no entry of their own.
  EXPECT_EQ(shell("tq list OUT.TQ").out, "A.TXT\nD\\B.TXT\nOUT\\A.TXT\nOUT\\D\\B.TXT\n");
#ifdef TQ_CONVERT
  const std::string packed = readFile("OUT.TQ");
  // Appending with >> matters: a single > would empty OUT.TQ before tq could look at it, and there
  // would be no source left to protect.
  run = shell("tq convert OUT.TQ - --format tq >> OUT.TQ");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tq: will not replace standard output: it is the source\n");
  EXPECT_EQ(readFile("OUT.TQ"), packed);
  // Another format through pipes both ways: held in TMPDIR, then spooled.
  run = shell("tq create - A.TXT D | tq convert - - --format tar | tq convert - BACK.TQ && tq list BACK.TQ");
  EXPECT_EQ(run.status, 0) << run.err;
  // The name went through tar and comes back with a forward slash, where the archive made straight
  // from the folder has D\B.TXT.
  EXPECT_EQ(run.out, "A.TXT\nD/B.TXT\n");
  EXPECT_EQ(run.err, "tq: note: not kept: modification times, modes\n");
  EXPECT_EQ(readFile("BACK.TQ"), plainArchive({{"A.TXT", "alpha"}, {"D/B.TXT", "bravo"}}));
#endif
}

// Standard input is held in TMPDIR, and a failure there names it; a regular
// file given as standard input is read where it lies, TMPDIR untouched.
TEST_F(TqStreams, StandardInputIsHeldInTmpdir) {
  // The member's 8192 bytes are chosen against the limit below: 4 blocks of 512 are 2048 bytes, so
  // the held copy can't fit.
  writeFile("T.TQ", plainArchive({{"BIG", patternBytes(8192, 7)}}));
  struct Case {
    std::string script;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {"cat T.TQ | TMPDIR=HELD tq list -", 0, "BIG\n", ""},
      {"cat T.TQ | TMPDIR=NOWHERE tq list -", 1, "",
       "tq: cannot hold standard input in NOWHERE: No such file or directory\n"},
      {"TMPDIR=NOWHERE tq list - < T.TQ", 0, "BIG\n", ""},
      // ulimit -f counts blocks of 512 bytes.
      {"cat T.TQ | (ulimit -f 4; TMPDIR=HELD tq list -)", 1, "",
       "tq: cannot hold standard input in HELD: File too large\n"},
  };
  makeFiles({{"HELD/", ""}});
  // Taken once HELD exists and compared after each case, so a held copy left behind in HELD fails
  // the test, after a failed run as well as a good one.
  const Files before = folderContents(".");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // The parentheses around ulimit keep the limit in a subshell. Status 1 with a message also
    // shows that tq outlived the limit: a process killed by SIGXFSZ would give a status above 128.
    const ProcessResult run = shell(c.script);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(folderContents(".") == before);
  }
}

// A member that grows after its size went out in the directory: the stream
// cannot be taken back, so the run fails and says so.
TEST_F(TqStreams, AFileThatChangesWhileTheArchiveGoesOutFailsTheRun) {
  // BIG comes first and, at 1048576 bytes, is far larger than a pipe usually buffers. tq therefore
  // blocks in the middle of it while nobody reads, and Z can be changed before tq gets there.
  makeFiles({{"BIG", patternBytes(1 << 20, 5)}, {"Z", "zulu"}});
  // Has to stop the test here, before the thread starts: returning with a thread not yet joined
  // would end the whole program.
  ASSERT_EQ(mkfifo("PIPE", 0644), 0);
  ProcessResult run;
  // Opening a FIFO for writing waits for a reader, so the run needs a thread of its own while this
  // one reads. run belongs to that thread until the join.
  std::thread writer([&] { run = shell("tq create - BIG Z > PIPE"); });
  {
    std::ifstream pipe("PIPE", std::ios::binary);
    char first = 0;
    pipe.get(first);  // the directory is out: every size was taken
    // The temporary stream is closed at the end of the statement, so Z has grown from 4 bytes to
    // 13 before the reading below lets tq go on.
    std::ofstream("Z", std::ios::app) << " and more";
    // Reads until the writing side closes; without this tq would stay blocked and the join would
    // never return.
    std::string rest((std::istreambuf_iterator<char>(pipe)), std::istreambuf_iterator<char>());
    EXPECT_GT(rest.size(), 1u << 20);
  }
  writer.join();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "tq: Z changed while the archive was written\n"
            "tq: note: what went to standard output is not a whole archive\n");
  EXPECT_EQ(readFile("Z"), "zulu and more");
}

// A target whose folder takes no new file: the message names the target
// asked for, never the temporary file tq would have written first.
TEST_F(TqStreams, AFailureNamesTheTargetNotATemporaryFile) {
  // Only root may switch to another user, and root itself isn't stopped by permission bits, so the
  // refusal can't be had without the switch.
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to run as another user";
  }
  // Everything but SHUT is opened to all, the folder and both sources, so the only thing the other
  // user can be denied is creating a file in SHUT.
  std::filesystem::permissions(scratch.path(), std::filesystem::perms::all);
  makeFiles({{"A.TXT", "alpha"}, {"T.TQ", kArchive}, {"SHUT/", ""}});
  std::filesystem::permissions("A.TXT", std::filesystem::perms::all);
  std::filesystem::permissions("T.TQ", std::filesystem::perms::all);
  const Files before = folderContents(".");
  const Hostility asUser{.user = 65534, .group = 65534};
  std::vector<std::vector<std::string>> runs = {{"create", "SHUT/X.TQ", "A.TXT"}};
#ifdef TQ_CONVERT
  runs.push_back({"convert", "T.TQ", "SHUT/X.TQ"});
#endif
  for (const std::vector<std::string>& arguments : runs) {
    const ProcessResult run = runProgramUnder(asUser, TQ_PATH, arguments, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tq: cannot create SHUT/X.TQ: Permission denied\n");
  }
  // Nothing may be left in either folder, a temporary file included.
  EXPECT_TRUE(folderContents(".") == before);
}

// A terminal takes no archive, either way: script(1) gives the run one.
TEST_F(TqStreams, ATerminalIsRefusedAsTheArchive) {
  if (runHostProgram("sh", {"-c", "command -v script"}, "").status != 0) {
    GTEST_SKIP() << "script is not installed";
  }
  makeFiles({{"A.TXT", "alpha"}, {"T.TQ", kArchive}});
  const Files before = folderContents(".");
  struct Case {
    std::string command;
    int status;
    std::string said;
  };
  std::vector<Case> cases = {
      {"create - A.TXT", 2, "tq: will not write an archive to a terminal (redirect standard output or name a file)"},
      {"list -", 2, "tq: will not read an archive from a terminal (standard input is one)"},
  };
#ifdef TQ_CONVERT
  cases.push_back({"convert T.TQ - --format tar", 2,
                   "tq: will not write an archive to a terminal (redirect standard output or name a file)"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // -c gives script the command to run on its terminal, -e passes on that command's status, -q
    // drops script's own messages, and /dev/null takes the transcript. Reading from /dev/tty makes
    // the terminal tq's standard input as well.
    const ProcessResult run =
        runHostProgram("script", {"-qec", shellWordsFor(TQ_PATH) + " " + c.command + " </dev/tty", "/dev/null"}, "");
    EXPECT_EQ(run.status, c.status);
    // The terminal merges tq's two streams into script's output and turns line ends into CR LF, so
    // the message is searched for, without its newline, instead of compared whole.
    EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
    EXPECT_TRUE(folderContents(".") == before);
  }
}
#endif

TEST_F(TqStreams, EveryRefusedCommandLineIsSaidInTqsWords) {
  writeFile("T.TQ", kArchive);
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  // The help a message points to is that of the command found, even when the bad option stands
  // before it. -x alone is an unknown option, but together with -f it is read as tar's. No
  // A.tar.gz or B.ZIP exists here, so the format is told from the name alone, and the suggested
  // target replaces the whole extension: A.tar.gz becomes A.TQ. The convert lines stand outside
  // TQ_CONVERT, so its command line is expected to be checked in every build.
  const Case cases[] = {
      {{},
       "tq: no command given: list, check, extract, diff, create, add, delete, rename, convert, mount, unmount or "
       "identify\n"},
      {{"-x"}, "tq: unknown option -x (see tq --help)\n"},
      {{"--frobnicate", "list", "T.TQ"}, "tq: unknown option --frobnicate (see tq list --help)\n"},
      {{"frobnicate", "T.TQ"},
       "tq: unknown command frobnicate: list, check, extract, diff, create, add, delete, rename, convert, mount, "
       "unmount or identify\n"},
      {{"list", "-x", "T.TQ"}, "tq: unknown option -x (see tq list --help)\n"},
      {{"extract", "T.TQ", "--strip=1"}, "tq: unknown option --strip (see tq extract --help)\n"},
      {{"list"}, "tq: no archive given (see tq list --help)\n"},
      {{"create"}, "tq: no archive given (see tq create --help)\n"},
      {{"convert", "T.TQ"}, "tq: no target given (see tq convert --help)\n"},
      {{"check", "T.TQ", "EXTRA"}, "tq: unexpected argument EXTRA (see tq check --help)\n"},
      // Another command's name after the command, and an option of tq's own.
      {{"check", "T.TQ", "list"}, "tq: unexpected argument list (see tq check --help)\n"},
      {{"check", "T.TQ", "--version"}, "tq: unknown option --version (see tq check --help)\n"},
      {{"extract", "--strip-components", "two", "T.TQ"},
       "tq: --strip-components takes a number, not two (see tq extract --help)\n"},
      {{"list", "T.TQ", "--exclude"}, "tq: --exclude needs a value (see tq list --help)\n"},
      {{"extract", "-k", "--skip-old-files", "T.TQ"},
       "tq: --keep-old-files and --skip-old-files cannot be given together (see tq extract --help)\n"},
      {{"list", "-l", "--json", "T.TQ"}, "tq: -l and --json cannot be given together (see tq list --help)\n"},
      {{"check", "--layout", "round", "T.TQ"}, "tq: --layout takes plain or framed, not round (see tq check --help)\n"},
      {{"check", "T.TQ", "--layout"}, "tq: --layout needs a value (see tq check --help)\n"},
      {{"check", "--layout=plain", "--layout=framed", "T.TQ"},
       "tq: --layout may be given once (see tq check --help)\n"},
      {{"list", "--json=maybe", "T.TQ"}, "tq: --json takes no value (see tq list --help)\n"},
      {{"create", "-v=2", "X.TQ", "T.TQ"}, "tq: -v takes no value (see tq create --help)\n"},
      {{"convert", "T.TQ", "X", "--format", "rar"},
       "tq: --format takes an extension convert knows (" + kExtensions + "), not rar (see tq convert --help)\n"},
      {{"-tf", "T.TQ"}, "tq: tar's options are not tq's: try tq list T.TQ\n"},
      {{"xvf", "T.TQ", "A.TXT"}, "tq: tar's options are not tq's: try tq extract T.TQ A.TXT\n"},
      {{"-czf", "X.TQ", "A", "B"}, "tq: tar's options are not tq's: try tq create X.TQ A B\n"},
      {{"-cf"}, "tq: tar's options are not tq's: try tq create ARCHIVE\n"},
      {{"-x", "-f", "T.TQ"}, "tq: tar's options are not tq's: try tq extract T.TQ\n"},
      {{"-t", "-v", "-f", "T.TQ"}, "tq: tar's options are not tq's: try tq list T.TQ\n"},
      // tq extracts and creates TQ files only; it lists every format.
      {{"-tzf", "A.tar.gz"}, "tq: tar's options are not tq's: try tq list A.tar.gz\n"},
      {{"-xzf", "A.tar.gz"}, "tq: A.tar.gz is a gzip-compressed tar archive: use tar, or tq convert A.tar.gz A.TQ\n"},
      {{"xf", "B.ZIP", "C"}, "tq: B.ZIP is a zip archive: use a zip tool, or tq convert B.ZIP B.TQ\n"},
      {{"-czf", "X.tar.gz", "A", "B"},
       "tq: tq create writes TQ files only: use tar, or tq create X.TQ A B and then tq convert X.TQ X.tar.gz\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const ProcessResult run = runProgram(TQ_PATH, c.arguments, "");
    // 2 marks a command line tq refuses; a run that was understood and then failed gives 1.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, hostText(c.err));
  }
  // Checked once after all the cases: no refused create, convert or extract may have written a
  // file.
  EXPECT_EQ(folderContents("."), (Files{{"T.TQ", kArchive}}));
}

TEST_F(TqStreams, ConvertsHelpListsTheExtensionsItKnows) {
  const ProcessResult run = runProgram(TQ_PATH, {"convert", "--help"}, "");
  EXPECT_EQ(run.status, 0);
  // Looks for the sentence as one unbroken string, so help text that wraps it over two lines fails
  // here.
  EXPECT_NE(run.out.find("The extensions convert knows: " + kExtensions + "."), std::string::npos) << run.out;
}

}  // namespace
}  // namespace tq::test
