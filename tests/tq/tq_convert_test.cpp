// tq convert through the built program: round trips through every format
// give the same TQ bytes back, Python's zipfile and tarfile read what it
// writes, and everything it refuses is refused before the target is touched.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/framed.h"
#include "support/host_rules.h"
#include "tests/support/process.h"
#include "support/scratch.h"

namespace tq::test {
namespace {

#ifdef TQ_CONVERT

// Every test goes through the built executable, so what it can check is the exit status, both
// output streams and the files left behind. Names such as T.TQ are passed bare, so the child and
// the test's own file helpers have to share one current folder.
ProcessResult tq(const std::vector<std::string>& arguments) { return runProgram(TQ_PATH, arguments, ""); }

// A text, one of several copy pieces, and an empty member: last, since 7z
// stores empty files after the others.
const Members kMembers = {{"A.TXT", "alpha\n"}, {"BIG.BIN", patternBytes(300 * 1024, 5)}, {"E.DAT", ""}};

// convert picks the target's format from this ending alone. The capitals in .TGZ hold it to
// matching endings in either case, and .txz is the short form that must act as .tar.xz does.
const char* const kFormats[] = {".tar", ".tar.gz",  ".TGZ", ".tar.bz2", ".tar.xz",
                                ".txz", ".tar.zst", ".zip", ".7z",      ".cpio"};

// The fixture adds nothing to ScratchTest beyond the suite name. The build without libarchive uses
// the same name with plain TEST, which GoogleTest forbids within one suite, so the two must stay
// on opposite sides of the #ifdef.
class TqConvert : public ScratchTest {};

// Takes each layout's bytes from T.TQ to X plus the format's ending and back to B.TQ, then
// compares whole files. Member order counts too, since a reordered archive would differ in its
// bytes.
TEST_F(TqConvert, EveryFormatGivesTheSameTqFileBackInEitherLayout) {
  struct Layout {
    std::string label;
    std::string archive;
    std::vector<std::string> back;  // the options of the way back
  };
  // convert writes the plain layout unless told otherwise, so only the framed case needs an option
  // on the way back.
  const Layout layouts[] = {{"plain", plainArchive(kMembers), {}}, {"framed", framedArchive(kMembers), {"--framed"}}};
  for (const Layout& layout : layouts) {
    writeFile("T.TQ", layout.archive);
    // The copy into a std::string is needed: "X" + format with two C strings would not compile.
    for (const std::string format : kFormats) {
      SCOPED_TRACE(layout.label + " through " + format);
      ProcessResult run = tq({"convert", "T.TQ", "X" + format});
      ASSERT_EQ(run.status, 0) << run.err;
      // A TQ source has no times, modes or folders to lose, so a good run must print nothing on
      // either stream, not even a note.
      EXPECT_EQ(run.out + run.err, "");
      std::vector<std::string> back = {"convert"};
      back.insert(back.end(), layout.back.begin(), layout.back.end());
      back.insert(back.end(), {"X" + format, "B.TQ"});
      run = tq(back);
      ASSERT_EQ(run.status, 0) << run.err;
      // EXPECT_TRUE over == keeps a mismatch from printing some 300 KiB of binary, which EXPECT_EQ
      // would do.
      EXPECT_TRUE(readFile("B.TQ") == layout.archive);
      // Both files go before the next format, so that no round can pass on an earlier round's
      // output and the folder check after the loops sees only true leftovers.
      std::filesystem::remove("B.TQ");
      std::filesystem::remove("X" + format);
    }
  }
  // The framed layout comes last in the table, so its bytes are what T.TQ holds by now. Any
  // temporary file that convert forgot would show up here as an extra entry.
  EXPECT_TRUE(folderContents(".") == (Files{{"T.TQ", framedArchive(kMembers)}}));
}

TEST_F(TqConvert, TqToTqChangesTheLayout) {
  writeFile("P.TQ", plainArchive(kMembers));
  // With -v the member names go to standard output, one a line in archive order. The lower-case
  // .tq ending must name a TQ target as .TQ does.
  ProcessResult run = tq({"convert", "--framed", "-v", "P.TQ", "F.tq"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, hostText("A.TXT\nBIG.BIN\nE.DAT\n"));
  EXPECT_TRUE(readFile("F.tq") == framedArchive(kMembers));
  // The source's layout is not carried over: a framed source without --framed gives a plain
  // target.
  run = tq({"convert", "F.tq", "Q.TQ"});
  EXPECT_TRUE(readFile("Q.TQ") == plainArchive(kMembers));
}

#ifdef TQ_PYTHON
// With -c, Python puts what follows the script into sys.argv from index 1, so the scripts below
// find their first argument at sys.argv[1]. The tests from here to the matching #endif build their
// input this way or sit among those that do.
ProcessResult python(const std::string& script, const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> all = {"-c", script};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return runProgram(TQ_PYTHON, all, "");
}

// Each member as Python's reader sees it: name, size, mode, and the data
// written to PY<n> for the test to compare.
constexpr const char* kReadMembers = R"(
import sys, tarfile, zipfile
path = sys.argv[1]
if path.endswith('.zip'):
    archive = zipfile.ZipFile(path)
    members = [(i.filename, i.file_size, i.external_attr >> 16, None, archive.read(i)) for i in archive.infolist()]
else:
    archive = tarfile.open(path)
    members = [(m.name, m.size, m.mode | (0o100000 if m.isreg() else 0), m.mtime, archive.extractfile(m).read())
               for m in archive]
for n, (name, size, mode, mtime, data) in enumerate(members):
    open('PY%d' % n, 'wb').write(data)
    print(name, size, oct(mode), mtime)
)";

TEST_F(TqConvert, PythonReadsWhatItWrites) {
  // 0x80 decodes to U+00C7, C with cedilla; `\` becomes `/`.
  const Members members = {{"\x80.TXT", "cedilla"}, {"SUB\\A.DAT", "in sub"}, {"BIG.BIN", patternBytes(100000, 2)}};
  writeFile("T.TQ", plainArchive(members));
  // TQ members carry no time of their own, so the entries written take that of the TQ file.
  // Setting it to a known whole second gives the tar cases an exact number to expect, which
  // tarfile prints without a fraction.
  const auto when = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1000000000)));
  std::filesystem::last_write_time("T.TQ", when);
  struct Case {
    std::string format;
    std::string mtime;  // as tarfile gives it; zipfile gives none
  };
  const Case cases[] = {{".zip", "None"},
                        {".tar", "1000000000"},
                        {".tar.gz", "1000000000"},
                        {".tar.bz2", "1000000000"},
                        {".tar.xz", "1000000000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const ProcessResult run = tq({"convert", "T.TQ", "X" + c.format});
    ASSERT_EQ(run.status, 0) << run.err;
    const ProcessResult read = python(kReadMembers, {"X" + c.format});
    ASSERT_EQ(read.status, 0) << read.err;
    // The bytes c3 87 are U+00C7 in UTF-8. Zip keeps the file type in the upper half of
    // external_attr, while tarfile's mode has the permission bits alone, so the script adds
    // 0o100000 for regular files and both readers print 0o100644. The sizes are the data's:
    // "cedilla" is 7 bytes, "in sub" 6.
    EXPECT_EQ(read.out, "\xc3\x87.TXT 7 0o100644 " + c.mtime + "\nSUB/A.DAT 6 0o100644 " + c.mtime +
                            "\nBIG.BIN 100000 0o100644 " + c.mtime + "\n");
    // The script numbers its PY files in the order the reader lists the entries, so index n
    // matches only if convert keeps the member order.
    for (std::size_t n = 0; n < members.size(); ++n) {
      EXPECT_TRUE(readFile("PY" + std::to_string(n)) == members[n].second) << n;
    }
  }
}

// Entries that are not regular files are dropped and counted in a note, and the run still
// succeeds. Both sources hold the same two regular files, so a zip and a tar must give the same TQ
// bytes.
TEST_F(TqConvert, OtherFormatsGiveTheirRegularFilesWithNotesForTheRest) {
  const ProcessResult made = python(R"(
import io, tarfile, zipfile
with zipfile.ZipFile('IN.zip', 'w') as z:
    z.writestr('DIR/', '')
    z.writestr('DIR/X.TXT', 'x')
    z.writestr('EMPTY/', '')
    z.writestr('\u00e9.TXT', 'e acute')
with tarfile.open('IN.tar.gz', 'w:gz', format=tarfile.PAX_FORMAT) as t:
    for name, data in [('DIR/X.TXT', b'x'), ('\u00e9.TXT', b'e acute')]:
        info = tarfile.TarInfo(name)
        info.size = len(data)
        t.addfile(info, io.BytesIO(data))
    link = tarfile.TarInfo('LINK')
    link.type = tarfile.SYMTYPE
    link.linkname = 'DIR/X.TXT'
    t.addfile(link)
)");
  ASSERT_EQ(made.status, 0) << made.err;
  // 0x82 is e acute in code page 437.
  const std::string expected = plainArchive({{"DIR/X.TXT", "x"}, {"\x82.TXT", "e acute"}});
  struct Case {
    std::string source;
    std::string err;
  };
  // The zip's folders are DIR/ and EMPTY/. DIR/ has X.TXT in it, so only the other counts as
  // empty, hence "2 folders (1 empty)". The file's path still spells out DIR/, so leaving that
  // folder entry out loses nothing.
  const Case cases[] = {{"IN.zip", "tq: note: not kept: 2 folders (1 empty), modification times, modes\n"},
                        {"IN.tar.gz", "tq: note: not kept: 1 symlink, modification times, modes\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const ProcessResult run = tq({"convert", c.source, "OUT.TQ"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, hostText(c.err));
    EXPECT_EQ(readFile("OUT.TQ"), expected);
  }
}

TEST_F(TqConvert, EveryNameTqCannotStoreIsListedBeforeAnythingIsWritten) {
  const ProcessResult made = python(R"(
import io, tarfile
with tarfile.open('IN.tar', 'w', format=tarfile.PAX_FORMAT) as t:
    for name in ['OK.TXT', '\u65e5.TXT', 'A B', 'LONGER.THAN12', '../UP', 'ok.txt']:
        info = tarfile.TarInfo(name)
        t.addfile(info, io.BytesIO(b''))
)");
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string old = plainArchive({{"OLD", "old"}});
  writeFile("OUT.TQ", old);
  const ProcessResult run = tq({"convert", "IN.tar", "OUT.TQ"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            hostText("tq: cannot store \xe6\x97\xa5.TXT: not a name code page 437 can spell\n"
                     "tq: cannot store A B: it holds a blank, which tqsplit refuses\n"
                     "tq: cannot store LONGER.THAN12: it is longer than 12 bytes (--short-names would shorten it)\n"
                     "tq: cannot store ../UP: it leads out of the folder\n"
                     "tq: cannot store ok.txt twice: names must differ in more than case\n"));
  // The old OUT.TQ must survive byte for byte, with no temporary file beside it: a single bad name
  // keeps the whole conversion from starting.
  EXPECT_EQ(folderContents("."), (Files{{"IN.tar", readFile("IN.tar")}, {"OUT.TQ", old}}));
}

// A newc cpio in the order cpio writes it, data with the last link.
constexpr const char* kNewc = R"(
import sys
def entry(name, nlink, data):
    named = name.encode() + b'\0'
    fields = [7, 0o100644, 0, 0, nlink, 0, len(data), 0, 0, 0, 0, len(named), 0]
    out = b'070701' + b''.join(b'%08X' % v for v in fields) + named
    out += b'\0' * (-len(out) % 4) + data
    return out + b'\0' * (-len(data) % 4)
with open(sys.argv[1], 'wb') as f:
    archive = b''.join(entry(name, 3, data.encode()) for name, data in zip(sys.argv[2::2], sys.argv[3::2]))
    archive += entry('TRAILER!!!', 1, b'')
    f.write(archive + b'\0' * (-len(archive) % 512))
)";

// A tar whose entries are regular files (name=data), hard links
// (name>target) or folders (name/).
constexpr const char* kTarOf = R"(
import io, sys, tarfile
with tarfile.open(sys.argv[1], 'w', format=tarfile.PAX_FORMAT) as t:
    for entry in sys.argv[2:]:
        if '>' in entry:
            name, target = entry.split('>')
            info = tarfile.TarInfo(name)
            info.type = tarfile.LNKTYPE
            info.linkname = target
            t.addfile(info)
        elif entry.endswith('/'):
            info = tarfile.TarInfo(entry)
            info.type = tarfile.DIRTYPE
            t.addfile(info)
        else:
            name, data = entry.split('=')
            info = tarfile.TarInfo(name)
            info.size = len(data)
            t.addfile(info, io.BytesIO(data.encode()))
)";

// A tar made by `tar -C T -cf t.tar .` names each entry ./NAME: the names
// are stored without it, list says so, --exclude spares a name TQ cannot hold, and
// --strip-components drops the first folder of what is left.
TEST_F(TqConvert, ATarsDotSlashNamesAreStoredWithout) {
  // D/LONGER.THAN12 is one no TQ file can take, its last part being 13 bytes, so each convert
  // below succeeds only because its pattern leaves that entry out.
  ASSERT_EQ(python(kTarOf, {"IN.tar", "./M.TXT=m", "./D/NAME.EXT=n", "./D/LONGER.THAN12=x"}).status, 0);
  // list says the same of it, and picks as convert does.
  const ProcessResult listed = tq({"list", "IN.tar", "./D/NAME.EXT", "M.TXT"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  // The arguments name the members in the other order and one of them with ./, yet the output
  // follows the archive. So ./ is dropped from arguments as from entries before the two are
  // compared.
  EXPECT_EQ(listed.out, hostText("./M.TXT -> M.TXT\n./D/NAME.EXT -> D/NAME.EXT\n"));
  struct Case {
    std::vector<std::string> options;
    std::string err;
    std::string expected;
  };
  // With --strip-components 1, D/NAME.EXT becomes NAME.EXT, while M.TXT has a single part and
  // nothing would be left of it, so it is dropped and counted. The ./ is not a part: otherwise
  // M.TXT would have had two and been kept. LONGER* takes out D/LONGER.THAN12 although the full
  // name starts with D/.
  const Case cases[] = {
      {{"--exclude", "*12"}, "", plainArchive({{"M.TXT", "m"}, {"D/NAME.EXT", "n"}})},
      {{"--strip-components", "1", "--exclude", "LONGER*"},
       "tq: note: --strip-components 1 left out 1 entry with fewer than 2 parts\n",
       plainArchive({{"NAME.EXT", "n"}})},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"convert", "IN.tar", "OUT.TQ"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProcessResult run = tq(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, hostText(c.err + "tq: note: not kept: modification times, modes\n"));
    EXPECT_TRUE(readFile("OUT.TQ") == c.expected);
    // The first case creates OUT.TQ and the second replaces it, so this also checks that replacing
    // leaves no second file behind.
    EXPECT_EQ(folderContents("."), (Files{{"IN.tar", readFile("IN.tar")}, {"OUT.TQ", c.expected}}));
  }
}

// Every hard link gets the data of its file, from whichever entry carries
// it, wherever that lies in the source.
TEST_F(TqConvert, HardLinksHoldTheDataOfTheirFile) {
  const std::string hello = "hello\n";
  const std::string three = plainArchive({{"A", hello}, {"B", hello}, {"C", hello}});
  struct Case {
    std::string label;
    const char* script;
    std::vector<std::string> arguments;  // after the archive's name
    std::string archive;                 // IN.<extension>
    std::string expected;
  };
  // kNewc gives the entries one inode number, 7, and a link count of 3, which is what makes A, B
  // and C the same file. An empty string there means that the data is in another entry, not that
  // the file is empty. In a tar the link names its target instead and carries no data.
  const Case cases[] = {
      {"newc cpio, the data with the last link", kNewc, {"A", "", "B", "", "C", hello}, "IN.cpio", three},
      {"newc cpio, the data with the first", kNewc, {"A", hello, "B", "", "C", ""}, "IN.cpio", three},
      {"tar, the data before its links", kTarOf, {"A=" + hello, "B>A", "C>A"}, "IN.tar", three},
      {"tar, a link before the file",
       kTarOf,
       {"B>A", "A=" + hello},
       "IN.tar",
       plainArchive({{"B", hello}, {"A", hello}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> arguments = {c.archive};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    ASSERT_EQ(python(c.script, arguments).status, 0);
    const ProcessResult run = tq({"convert", c.archive, "OUT.TQ"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile("OUT.TQ"), c.expected);
    // Needed for the check after the loop too: OUT.TQ must not exist when the refused conversion
    // starts, or its absence would prove nothing.
    std::filesystem::remove("OUT.TQ");
  }
  // A alone could be stored, but a link whose file is not in the source refuses the whole
  // conversion, and no target is made with the members that would have worked.
  ASSERT_EQ(python(kTarOf, {"IN.tar", "A=" + hello, "L>GONE"}).status, 0);
  const ProcessResult run = tq({"convert", "IN.tar", "OUT.TQ"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, hostText("tq: cannot store L: it is a hard link to GONE, whose data the source does not hold\n"));
  EXPECT_FALSE(exists("OUT.TQ"));
}

// A link's target is the file its name stands for when the link is
// extracted, as bsdtar finds it on disk: through `./` and `/`, and through
// the links before it (a chain C to B to A). bsdtar extracts each source
// beside, where it is found; a link through `..` both refuse.
TEST_F(TqConvert, HardLinksFindTheirFileAsBsdtarDoes) {
  struct Case {
    std::string label;
    std::vector<std::string> entries;
    Members expected;  // none: refused
    std::string err;
  };
  const std::string notKept = "tq: note: not kept: modification times, modes\n";
  const std::string hello = "hello\n";
  // The ways of writing a target all reduce to one name: ./A and /A both mean A, and D/./A and
  // D//A both mean D/A. Only .. is not worked out, so D/../D/A finds nothing although D/A is
  // there.
  const Case cases[] = {
      {"a chain, C to B to A", {"A=" + hello, "B>A", "C>B"}, {{"A", hello}, {"B", hello}, {"C", hello}}, notKept},
      {"a chain, each to the one before",
       {"A=" + hello, "B>A", "C>B", "D>C"},
       {{"A", hello}, {"B", hello}, {"C", hello}, {"D", hello}},
       notKept},
      {"a link to ./A", {"A=" + hello, "B>./A"}, {{"A", hello}, {"B", hello}}, notKept},
      {"./A linked as A", {"./A=" + hello, "B>A", "C>./B"}, {{"A", hello}, {"B", hello}, {"C", hello}}, notKept},
      {"a link to /A", {"A=" + hello, "B>/A"}, {{"A", hello}, {"B", hello}}, notKept},
      {"a link through D/./ and D//",
       {"D/A=" + hello, "B>D/./A", "C>D//A"},
       {{"D/A", hello}, {"B", hello}, {"C", hello}},
       notKept},
      // A file taking again the name of a link replaces the link alone.
      {"a file replacing a link's name",
       {"A=" + hello, "H>A", "H=new\n", "Z=z\n"},
       {{"A", hello}, {"H", "new\n"}, {"Z", "z\n"}},
       "tq: note: leaving out 1 entry that a later entry of the same name replaces, as tar extracts them: H\n" +
           notKept},
      {"a link through ..",
       {"D/A=" + hello, "B>D/../D/A"},
       {},
       "tq: cannot store B: it is a hard link to D/../D/A, whose data the source does not hold\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A refused case has to start without a target, and bsdtar needs an empty X, or files of the
    // case before would count as this one's.
    std::filesystem::remove("OUT.TQ");
    std::filesystem::remove_all("X");
    std::vector<std::string> arguments = {"IN.tar"};
    arguments.insert(arguments.end(), c.entries.begin(), c.entries.end());
    ASSERT_EQ(python(kTarOf, arguments).status, 0);
    const ProcessResult run = tq({"convert", "IN.tar", "OUT.TQ"});
    EXPECT_EQ(run.status, c.expected.empty() ? 1 : 0);
    EXPECT_EQ(run.err, hostText(c.err));
    // An empty string covers "no file" on both sides, so one comparison serves refused and
    // converted cases.
    EXPECT_EQ(exists("OUT.TQ") ? readFile("OUT.TQ") : "", c.expected.empty() ? "" : plainArchive(c.expected));
#ifdef TQ_BSDTAR
    std::filesystem::create_directory("X");
    const ProcessResult extracted = runProgram(TQ_BSDTAR, {"-xf", "IN.tar", "-C", "X"}, "");
    EXPECT_EQ(extracted.status, c.expected.empty() ? 1 : 0) << extracted.err;
    Files files;
    for (const auto& [name, bytes] : c.expected) {
      if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) {
        // folderContents gives a folder its own entry, ending in a slash and with no bytes, so the
        // expected map needs one too: D/A adds "D/" as well as "D/A". Only the nearest folder is
        // added, which is enough while no case nests deeper.
        files[name.substr(0, slash + 1)] = "";
      }
      files[name] = bytes;
    }
    // For the refused case only the exit status is compared, since bsdtar may have extracted D/A
    // before it fails on the link.
    if (!c.expected.empty()) {
      EXPECT_EQ(folderContents("X"), files);
    }
#endif
  }
}

// A regular entry named `.` or nothing has no name to store it under:
// refused, with the reason, by convert as by list and check, unless the
// member arguments pick others. A folder entry `./` is the source's root.
TEST_F(TqConvert, AFileNamedDotOrNothingIsRefused) {
  const std::string refused = "cannot store .: a file needs a name, not . or an empty one\n";
  struct Case {
    std::string label;
    std::vector<std::string> entries;
    std::vector<std::string> members;  // after the target
    std::string err;
    std::string expected;  // "": refused
  };
  // kTarOf splits at the equals sign, so ".=x" makes a file named . and "=x" one with an empty
  // name. "./" ends in a slash and becomes a folder entry, which is passed over without even a
  // folder note.
  const Case cases[] = {
      {"a file named .", {".=x", "B=y"}, {}, "tq: " + refused, ""},
      {"a file with no name", {"=x", "B=y"}, {}, "tq: cannot store : a file needs a name, not . or an empty one\n", ""},
      {"a file named . the arguments leave out",
       {".=x", "B=y"},
       {"B"},
       "tq: note: not kept: modification times, modes\n",
       plainArchive({{"B", "y"}})},
      {"a folder named .",
       {"./", "./B=y"},
       {},
       "tq: note: not kept: modification times, modes\n",
       plainArchive({{"B", "y"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove("OUT.TQ");
    std::filesystem::remove_all("X");
    std::vector<std::string> arguments = {"IN.tar"};
    arguments.insert(arguments.end(), c.entries.begin(), c.entries.end());
    ASSERT_EQ(python(kTarOf, arguments).status, 0);
    arguments = {"convert", "IN.tar", "OUT.TQ"};
    arguments.insert(arguments.end(), c.members.begin(), c.members.end());
    const ProcessResult run = tq(arguments);
    EXPECT_EQ(run.status, c.expected.empty() ? 1 : 0);
    EXPECT_EQ(run.err, hostText(c.err));
    EXPECT_EQ(exists("OUT.TQ") ? readFile("OUT.TQ") : "", c.expected);
  }
  // The loop's last case left an IN.tar that converts, so the refused one is built again for check
  // and list.
  ASSERT_EQ(python(kTarOf, {"IN.tar", ".=x", "B=y"}).status, 0);
  const ProcessResult checked = tq({"check", "IN.tar"});
  EXPECT_EQ(checked.status, 1);
  // check reports on standard output under the archive's name, where convert uses standard error
  // and "tq: ", but the reason after that prefix must be the same text.
  EXPECT_EQ(checked.out, hostText("IN.tar: " + refused + "IN.tar: a tar archive that tq convert refuses\n"));
  const ProcessResult listed = tq({"list", "IN.tar"});
  // list does not stop at the refused entry: it shows the reason in its place and goes on to B.
  EXPECT_EQ(listed.out, hostText(". (refused: a file needs a name, not . or an empty one)\nB -> B\n"));
}

// A sparse entry converts as libarchive reads it: its data where it lies,
// its holes zeros, kept as holes where the file system allows.
TEST_F(TqConvert, SparseTarEntriesKeepTheirBytes) {
  const std::string data(4096, 'd');
  struct Case {
    std::string label;
    std::vector<std::string> tarOptions;
    // If false, the whole file is one hole and the tar carries no data for it at all.
    bool partHole;
  };
  const Case cases[] = {
      {"GNU, all hole", {"--sparse", "--format=gnu"}, false},
      {"pax, all hole", {"--sparse", "--format=pax"}, false},
      {"GNU, data between holes", {"--sparse", "--format=gnu"}, true},
      {"pax, data between holes", {"--sparse", "--format=pax"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir folder;
    const std::uint64_t size = 1 << 20;
    // truncate makes a file of 1 MiB without writing a byte. For the part-hole cases, 4096 bytes
    // of d go in at 65536. The expected bytes are built below from the same offset and length, so
    // a change here has to be made there too.
    ASSERT_EQ(python("import os, sys\nwith open('H.BIN', 'wb') as f:\n    f.truncate(" + std::to_string(size) +
                         ")\n    if sys.argv[1] == '1':\n        f.seek(65536)\n        f.write(b'd' * 4096)\n",
                     {c.partHole ? "1" : "0"})
                  .status,
              0);
    // IN.tar must directly follow -cf, which takes the next argument as the archive's name, so the
    // sparse and format options come after it.
    std::vector<std::string> tar = {"-cf", "IN.tar"};
    tar.insert(tar.end(), c.tarOptions.begin(), c.tarOptions.end());
    tar.push_back("H.BIN");
    ASSERT_EQ(runProgram("tar", tar, "").status, 0);
    const ProcessResult run = tq({"convert", "IN.tar", "OUT.TQ"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::string expected(size, '\0');
    if (c.partHole) {
      expected.replace(65536, data.size(), data);
    }
    EXPECT_EQ(readFile("OUT.TQ"), plainArchive({{"H.BIN", expected}}));
  }
}

// Reading stops at the first regular file past the layout's limit.
TEST_F(TqConvert, TooManyMembersAreRefusedAtTheFirstPastTheLimit) {
  ASSERT_EQ(python(R"(
import io, tarfile
with tarfile.open('IN.tar.gz', 'w:gz', compresslevel=1) as t:
    for i in range(200000):
        t.addfile(tarfile.TarInfo('F%06d' % i), io.BytesIO(b''))
)")
                .status,
            0);
  ProcessResult run = tq({"convert", "IN.tar.gz", "OUT.TQ"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, hostText("tq: too many members: more than 1926 (the plain layout's limit)\n"));
  run = tq({"convert", "--framed", "IN.tar.gz", "OUT.TQ"});
  EXPECT_EQ(run.err, hostText("tq: too many members: more than 1023 (the framed layout's limit)\n"));
  EXPECT_FALSE(exists("OUT.TQ"));
}

#ifndef _WIN32
// The members wait in an unnamed file beside the target: a folder without
// room for them says so, and leaves nothing behind.
TEST_F(TqConvert, AFullFolderIsNamedAndKeepsNothing) {
  ASSERT_EQ(python(kTarOf, {"IN.tar", "A=" + std::string(100, 'a'), "B=" + std::string(100, 'b')}).status, 0);
  const std::string big(2 << 20, 'x');
  ASSERT_EQ(python("import io, tarfile\nwith tarfile.open('BIG.tar', 'w') as t:\n"
                   "    info = tarfile.TarInfo('BIG')\n    info.size = 2 << 20\n"
                   "    t.addfile(info, io.BytesIO(b'x' * (2 << 20)))\n")
                .status,
            0);
  const Files before = folderContents(".");
  // The child may write no file past 1 MiB, so holding the 2 MiB member fails partway. BIG.tar
  // itself is larger than that too, but the limit does not stop it from being read.
  const ProcessResult run = runProgramUnder({.outputReaderGone = false, .fileSizeLimit = 1 << 20}, TQ_PATH,
                                            {"convert", "BIG.tar", "OUT.TQ"}, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "tq: cannot hold the members of BIG.tar in . for the copy: File too large (it needs room for "
            "about twice their size)\n");
  // The unnamed file goes with the process, so a failed run must leave exactly the earlier names
  // and bytes.
  EXPECT_EQ(folderContents("."), before);
}
#endif

#ifndef _WIN32
// The 7z writer spools through a file of its own in TMPDIR: its failure
// names that folder, not the target.
TEST_F(TqConvert, The7zWritersSpoolNamesItsFolder) {
  writeFile("T.TQ", plainArchive(kMembers));
  // env sets TMPDIR for the child alone and leaves the test process as it is. GONE is never
  // created, so the spool file cannot be opened there, while the target's own folder is writable.
  const ProcessResult run =
      runProgram("env", {"TMPDIR=" + (scratch / "GONE").string(), TQ_PATH, "convert", "T.TQ", "OUT.7z"}, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tq: cannot write OUT.7z: the 7z writer spools through " + (scratch / "GONE").string() +
                         ", which failed: No such file or directory\n");
  EXPECT_FALSE(exists("OUT.7z"));
}
#endif

// A tar entry's name is UTF-8 when it is text at all: a C1 control in it, and
// a byte that is not UTF-8, are escaped in the refusal.
TEST_F(TqConvert, NamesFromATarAreShownEscaped) {
  const ProcessResult made = python(R"(
import io, tarfile
with tarfile.open('IN.tar', 'w', format=tarfile.GNU_FORMAT, errors='surrogateescape') as t:
    link = tarfile.TarInfo('L\u009b')
    link.type = tarfile.SYMTYPE
    link.linkname = 'OK.TXT'
    t.addfile(link)
    for name in ['OK.TXT', 'A\u009b2J', 'N\udc9b']:
        t.addfile(tarfile.TarInfo(name), io.BytesIO(b''))
)");
  ASSERT_EQ(made.status, 0) << made.err;
  const ProcessResult run = tq({"convert", "IN.tar", "OUT.TQ"});
  EXPECT_EQ(run.status, 1);
  // U+009B is c2 9b in UTF-8, so both bytes appear escaped. The surrogate dc9b is written by
  // Python as the single byte 9b, which is not UTF-8. Printed raw, the first could start a
  // terminal control sequence. The symlink's name has the same character but is not listed,
  // because a symlink is never stored.
  EXPECT_EQ(run.err, hostText("tq: cannot store A\\xc2\\x9b2J: not a name code page 437 can spell\n"
                              "tq: cannot store N\\x9b: not a name code page 437 can spell\n"));
  EXPECT_FALSE(exists("OUT.TQ"));
}
#endif

// In the table below, status 2 goes with command lines that cannot be carried out as given, such
// as an unknown extension or no TQ file on either side. Status 1 goes with files that turn out
// unusable.
struct RefusalCase {
  std::string label;
  std::vector<std::string> arguments;  // after "convert"
  int status;
  std::string err;
};

TEST_F(TqConvert, RefusesBeforeTheTargetIsTouched) {
  writeFile("T.TQ", plainArchive(kMembers));
  // Two bad members around a good one show that every refusal is listed. The backslash counts as a
  // folder separator, so ..\UP climbs out just as ../UP does.
  writeFile("UNSAFE.TQ", plainArchive({{"..\\UP", "1"}, {"OK", "2"}, {"E\x1b", "3"}}));
  // The cut falls inside BIG.BIN. Its frame starts at offset 80 and its 300 * 1024 = 307200 bytes
  // of data would end at 307284, which leaves 4 bytes of the frame ahead of the data. The expected
  // message repeats these numbers, so it depends on the sizes in kMembers.
  writeFile("CUT.TQ", framedArchive(kMembers).substr(0, 100));
  writeFile("TEXT.zip", "not an archive of any kind, just some words");
  writeFile("photos.zip", "#mtree\nT.TQ type=file\n");
  writeFile("ODC.cpio", "070707" + std::string(70, '0'));
  // A TQ file under any name may be replaced.
  writeFile("OLD.zip", plainArchive({{"OLD", "old"}}));
  writeFile("RO.zip", "read-only");
  std::filesystem::permissions("RO.zip", std::filesystem::perms::owner_read);
  // In the case without a TQ file, OLD.zip does hold TQ bytes, yet the message says it is none: a
  // target is judged by its ending, not by what it contains now.
  const std::vector<RefusalCase> cases = {
      {"an extension tq does not know",
       {"T.TQ", "X.rar"},
       2,
       "tq: cannot tell the format of X.rar by its extension (.tq, .tar, .tar.gz, .tgz, .tar.bz2, .tar.xz, .txz, "
       ".tar.zst, .zip, .7z or .cpio)\n"},
      {"no TQ file on either side", {"ODC.cpio", "OLD.zip"}, 2, "tq: neither ODC.cpio nor OLD.zip is a TQ file\n"},
      {"a missing source", {"GONE.TQ", "OLD.zip"}, 1, "tq: cannot open GONE.TQ: No such file or directory\n"},
      {"a damaged TQ file",
       {"CUT.TQ", "OLD.zip"},
       1,
       "tq: CUT.TQ is damaged: the framed archive is cut short: the file ends at byte 100, inside the frame of member "
       "BIG.BIN at offset 80, whose length, 307200, runs it to byte 307284\n"},
      {"names the extractors refuse",
       {"UNSAFE.TQ", "OLD.zip"},
       1,
       "tq: cannot convert member ..\\UP: it leads out of the folder\n"
       "tq: cannot convert member E\\x1b: it holds a control character\n"},
      {"a source no format reads",
       {"TEXT.zip", "OUT.TQ"},
       1,
       "tq: TEXT.zip is not a TQ file nor an archive tq reads\n"},
      // mtree's text names files of this host, which its entries would read.
      {"an mtree text under a zip name",
       {"photos.zip", "OUT.TQ"},
       1,
       "tq: photos.zip is not a TQ file nor an archive tq reads\n"},
      {"a read-only target", {"T.TQ", "RO.zip"}, 1, "tq: will not replace RO.zip: it is read-only\n"},
      {"the source as its own target", {"T.TQ", "T.TQ"}, 1, "tq: will not replace T.TQ: it is the source\n"},
  };
  // One snapshot, taken once all the input files exist, serves every case, because no case may
  // add, change or remove anything.
  const Files before = folderContents(".");
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> arguments = {"convert"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProcessResult run = tq(arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, hostText(c.err));
    EXPECT_TRUE(folderContents(".") == before);
  }
  // Gives the rights back before the scratch folder is cleared, as some hosts, Windows among them,
  // will not delete a read-only file.
  std::filesystem::permissions("RO.zip", std::filesystem::perms::owner_all);
}

#ifndef _WIN32
TEST_F(TqConvert, AFailedWriteLeavesTheOldTargetAndNoTemporaryFile) {
  // 3 MiB of data against a limit of 1 MiB, so the write breaks off after the target's new content
  // has been started.
  writeFile("T.TQ", plainArchive({{"BIG", patternBytes(3 * 1024 * 1024, 9)}}));
  const std::string old = plainArchive({{"OLD", "the old archive"}});
  // The old OUT.tar holds TQ bytes, which convert is willing to replace, so the run gets as far as
  // writing and does not stop at an earlier refusal.
  writeFile("OUT.tar", old);
  writeFile("OUT.TQ", old);
  // The two endings lead to different writers, the archive formats' and TQ's own, and both must
  // keep the old file until the new one is complete.
  for (const std::string target : {"OUT.tar", "OUT.TQ"}) {
    SCOPED_TRACE(target);
    const ProcessResult run = runProgramUnder({.outputReaderGone = false, .fileSizeLimit = 1 << 20}, TQ_PATH,
                                              {"convert", "T.TQ", target}, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tq: cannot write " + target + ": File too large\n");
  }
  // T.TQ and the two old targets make three. A fourth entry would be a temporary file left by a
  // failed run.
  EXPECT_EQ(folderContents(".").size(), 3u);
  EXPECT_EQ(readFile("OUT.tar"), old);
  EXPECT_EQ(readFile("OUT.TQ"), old);
}
#endif

#else

// Built only when TQ_CONVERT is not defined. The command must still be recognised and answer with
// its reason and status 2, though the source is a good TQ file and the target's ending is a known
// one.
TEST(TqConvert, SaysItIsMissingWithStatusTwo) {
  ScratchDir scratch;
  writeFile("T.TQ", plainArchive({{"A", "a"}}));
  const ProcessResult run = runProgram(TQ_PATH, {"convert", "T.TQ", "X.zip"}, "");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, hostText("tq: convert is not available: this tq was built without libarchive\n"));
  EXPECT_FALSE(exists("X.zip"));
}

#endif

}  // namespace
}  // namespace tq::test
