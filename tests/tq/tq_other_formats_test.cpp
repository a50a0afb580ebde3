// tq list, check and extract of archives of other formats, through the
// built program: which file is which by its signature alone; list and check
// saying what convert would make of tar, zip, 7z and cpio files, with
// convert's own problems; extract refusing them with nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/framed.h"
#include "support/host_rules.h"
#include "tests/support/process.h"
#include "support/scratch.h"

namespace tq::test {
namespace {

ProcessResult tq(const std::vector<std::string>& arguments) { return runProgram(TQ_PATH, arguments, ""); }

// A ustar header of one empty file, its checksum right unless spoiled.
std::string ustarHeader(bool rightChecksum) {
  // Starts as one 512-byte block of NULs, so fields not set below stay empty and the short texts
  // written into fixed-width fields are already padded.
  std::string header(512, '\0');
  header.replace(0, 5, "A.TXT");
  header.replace(100, 8, "0000644");
  header.replace(124, 12, "00000000000");
  header[156] = '0';
  // The literal is split because "\000" would be read as a single octal escape. The explicit
  // length 8 carries the text past its embedded NUL, where a plain C string would end.
  header.replace(257, 8,
                 std::string("ustar\0"
                             "00",
                             8));
  // A tar checksum counts its own eight bytes as blanks, so the sum starts at 8 * 32 = 256 and the
  // loop adds 0 for bytes 148 to 155. The cast keeps bytes above 127 from being added as negative
  // numbers.
  std::uint32_t sum = 8 * ' ';
  for (std::size_t k = 0; k < header.size(); ++k) {
    sum += k >= 148 && k < 156 ? 0u : static_cast<unsigned char>(header[k]);
  }
  char field[8];
  // Six octal digits, then a NUL and a blank, fill the field. Adding one to the sum spoils the
  // checksum and leaves the rest of the header as it was.
  std::snprintf(field, sizeof field, "%06o", rightChecksum ? sum : sum + 1);
  header.replace(148, 8, std::string(field, 6) + std::string("\0 ", 2));
  // Two empty 512-byte blocks mark the end of a tar archive, which makes 1536 bytes in total.
  return header + std::string(1024, '\0');
}

class TqOtherFormats : public ScratchTest {};

// A signature at its place names the format; anything else is read as a TQ
// file, whatever it holds further on.
TEST_F(TqOtherFormats, TheSignatureAloneTellsWhichFileIsWhich) {
  struct Case {
    std::string label;
    std::string bytes;
    std::string err;  // of tq extract X
  };
  const std::string refusal = ": convert it first (tq convert X X.TQ), or use a ";
  // A TQ file whose last member is a zip, and one with a ustar magic at 257
  // whose checksum is wrong.
  const std::string zipLast = plainArchive({{"A.TXT", "a"}, {"IN.ZIP", "PK\x03\x04 and the rest of a zip"}});
  std::string ustarInside = plainArchive({{"A.TXT", ustarHeader(false)}});
  // Overwrites six bytes in place, so the archive keeps its length and the positions recorded for
  // its members still hold.
  ustarInside.replace(257, 6, std::string("ustar\0", 6));
  // An ISO 9660 image names itself at byte 32768, where a TQ file may hold
  // member data: that signature counts only behind a head no TQ file has.
  const std::string isoMark("\001CD001\001", 7);
  std::string iso(40000, '\0');
  iso.replace(32768, isoMark.size(), isoMark);
  // The member is 40000 bytes long so that the mark, which ends at 32775, falls within its data.
  // The iso string carries the same mark at the same place behind a head of zeros, so only the
  // head tells the two apart.
  std::string isoInside = plainArchive({{"A.BIN", std::string(40000, 'a')}});
  isoInside.replace(32768, isoMark.size(), isoMark);
  const Case cases[] = {
      {"zip", "PK\x03\x04" + std::string(40, '\0'), "tq: X is a zip archive" + refusal + "zip tool\n"},
      {"7z", "7z\xbc\xaf\x27\x1c" + std::string(40, '\0'), "tq: X is a 7z archive" + refusal + "7z tool\n"},
      {"cpio", "070701" + std::string(104, '0'), "tq: X is a cpio archive" + refusal + "cpio tool\n"},
      {"gzip", "\x1f\x8b\x08" + std::string(20, '\0'), "tq: X is a gzip archive" + refusal + "gzip tool\n"},
      {"xz",
       "\xfd"
       "7zXZ" +
           std::string(20, '\0'),
       "tq: X is an xz archive" + refusal + "xz tool\n"},
      {"tar", ustarHeader(true), "tq: X is a tar archive" + refusal + "tar tool\n"},
      {"a tar header with a wrong checksum", ustarHeader(false), "tq: X is not a TQ file nor an archive tq reads\n"},
      {"text", "just some words", "tq: X is not a TQ file nor an archive tq reads\n"},
      {"a TQ file whose last member is a zip", zipLast, ""},
      {"a TQ file with a ustar magic at 257", ustarInside, ""},
      {"ISO 9660", iso, "tq: X is an ISO 9660 archive" + refusal + "ISO 9660 tool\n"},
      {"a TQ file with the ISO 9660 mark at 32768", isoInside, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir folder;
    writeFile("X", c.bytes);
    const ProcessResult run = tq({"extract", "-C", "OUT", "X"});
    EXPECT_EQ(run.err, hostText(c.err));
    // An empty err stands for a case that must extract, so it also decides the expected status.
    EXPECT_EQ(run.status, c.err.empty() ? 0 : 1);
    if (!c.err.empty()) {
      // X must be the only thing left: a refused run may not even create the OUT folder.
      EXPECT_EQ(folderContents("."), (Files{{"X", c.bytes}}));
    }
  }
  // --layout reads any file as a TQ file.
  writeFile("X", "PK\x03\x04" + std::string(40, '\0'));
  // The same bytes were named a zip archive above; with a layout given, the signature is not
  // consulted and the general message appears.
  EXPECT_EQ(tq({"list", "--layout", "plain", "X"}).err, hostText("tq: X is not a TQ file nor an archive tq reads\n"));
}

#ifdef TQ_CONVERT
#ifdef TQ_BSDTAR

ProcessResult bsdtar(const std::vector<std::string>& arguments) { return runProgram(TQ_BSDTAR, arguments, ""); }

// The name has to keep the shape "a ... archive": asConvertSays knows a verdict by its leading "a
// ", and the extract check cuts the tool's name out of the middle.
struct FormatOf {
  std::string extension;
  std::string bsdtarFormat;
  std::string name;  // as tq names it
};
const FormatOf kFormats[] = {
    {".tar", "ustar", "a tar archive"},
    {".zip", "zip", "a zip archive"},
    {".7z", "7zip", "a 7z archive"},
    {".cpio", "newc", "a cpio archive"},
};

// Each line of check's output that is not its verdict, as convert words it.
std::string asConvertSays(const std::string& checkOut, const std::string& shown) {
  std::string said;
  std::size_t start = 0;
  while (start < checkOut.size()) {
    const std::size_t end = checkOut.find('\n', start);
    // Skips the file name and the ": " behind it: for X.tar the text begins 5 + 2 = 7 characters
    // into the line. Each line must end in a newline, since the search for it is what moves the
    // loop on.
    const std::string line = checkOut.substr(start + shown.size() + 2, end - start - shown.size() - 2);
    if (!line.starts_with("a ")) {
      said += "tq: " + line + "\n";
    }
    start = end + 1;
  }
  return said;
}

// Dropped: the notes convert and check both give.
std::string withoutNotes(const std::string& err) {
  std::string kept;
  std::size_t start = 0;
  while (start < err.size()) {
    const std::size_t end = err.find('\n', start);
    // The newline is kept with the line, so the lines that remain can be joined unchanged.
    const std::string line = err.substr(start, end - start + 1);
    if (!line.starts_with("tq: note: ")) {
      kept += line;
    }
    start = end + 1;
  }
  return kept;
}

TEST_F(TqOtherFormats, ListAndCheckSayWhatConvertWouldMakeOfEachFormat) {
  struct Case {
    std::string label;
    Members files;
    std::string list;  // tq list's output
    int checkStatus;
    std::string checkOut;  // after "X.EXT: ", each line; NAME for the format
    std::string stored;    // tq list of what convert stores, "" when it refuses
  };
  const std::string chained =
      "cannot write a plain archive of these files: from member Z on, their bytes chain as frames and it would read "
      "as framed (use --framed)";
  const Case cases[] = {
      {"convertible",
       {{"A.TXT", "alpha"}, {"SUB/B.TXT", "beta"}},
       "A.TXT -> A.TXT\nSUB/B.TXT -> SUB/B.TXT\n",
       0,
       "NAME: converts to a plain TQ file of 2 members\n",
       "A.TXT\nSUB/B.TXT\n"},
      {"a name too long",
       {{"A.TXT", "alpha"}, {"LONGER.THAN12", "long"}},
       "A.TXT -> A.TXT\nLONGER.THAN12 (refused: it is longer than 12 bytes)\n",
       1,
       "cannot store LONGER.THAN12: it is longer than 12 bytes (--short-names would shorten it)\nNAME that tq convert "
       "refuses\n",
       ""},
      {"four zero bytes, which read as a frame",
       {{"Z", std::string(4, '\0')}},
       "Z -> Z\n",
       0,
       chained + "\nNAME: converts only with --framed, to a framed TQ file of 1 member\n",
       ""},
  };
  for (const FormatOf& format : kFormats) {
    for (const Case& c : cases) {
      SCOPED_TRACE(format.extension + ", " + c.label);
      ScratchDir folder;
      std::vector<std::string> arguments = {"--format", format.bsdtarFormat, "-cf", "X" + format.extension};
      for (const auto& [name, data] : c.files) {
        if (name.find('/') != std::string::npos) {
          std::filesystem::create_directories(std::filesystem::path(name).parent_path());
        }
        writeFile(name, data);
        arguments.push_back(name);
      }
      ASSERT_EQ(bsdtar(arguments).status, 0);
      const std::string source = "X" + format.extension;

      ProcessResult list = tq({"list", source});
      EXPECT_EQ(list.status, 0) << list.err;
      EXPECT_EQ(list.out, hostText(c.list));

      const ProcessResult check = tq({"check", source});
      EXPECT_EQ(check.status, c.checkStatus);
      std::string expected;
      std::size_t start = 0;
      while (start < c.checkOut.size()) {
        const std::size_t end = c.checkOut.find('\n', start);
        std::string line = c.checkOut.substr(start, end - start + 1);
        if (line.starts_with("NAME")) {
          line.replace(0, 4, format.name);
        }
        expected += source + ": " + line;
        start = end + 1;
      }
      EXPECT_EQ(check.out, hostText(expected));

      // Convert refuses with the lines check gave, or stores what list said.
      const ProcessResult convert = tq({"convert", source, "OUT.TQ"});
      EXPECT_EQ(withoutNotes(convert.err), asConvertSays(check.out, source));
      EXPECT_EQ(convert.status, c.stored.empty() ? 1 : 0);
      if (!c.stored.empty()) {
        EXPECT_EQ(tq({"list", "OUT.TQ"}).out, hostText(c.stored));
      }
      if (c.label.starts_with("four")) {
        EXPECT_EQ(tq({"convert", "--framed", source, "OUT.TQ"}).status, 0);
      }

      std::filesystem::remove("OUT.TQ");
      const Files before = folderContents(".");
      const ProcessResult extract = tq({"extract", "-C", "OUT", source});
      EXPECT_EQ(extract.status, 1);
      EXPECT_EQ(extract.err,
                hostText("tq: " + source + " is " + format.name + ": convert it first (tq convert " + source +
                         " X.TQ), or use a " + format.name.substr(2, format.name.find(' ', 2) - 2) + " tool\n"));
      EXPECT_EQ(folderContents("."), before);
    }
  }
}

TEST_F(TqOtherFormats, LongAndJsonListingsGiveSizesAndReasons) {
  writeFile("A.TXT", "alpha");
  std::filesystem::create_directory("SUB");
  writeFile("SUB/B.TXT", "beta");
  writeFile("\xe6\x97\xa5.TXT", "day");
  std::filesystem::create_symlink("A.TXT", "LINK");
  ASSERT_EQ(bsdtar({"--format", "ustar", "-cf", "X.tar", "A.TXT", "LINK", "SUB", "\xe6\x97\xa5.TXT"}).status, 0);
  const std::string size = std::to_string(std::filesystem::file_size("X.tar"));
  ProcessResult run = tq({"list", "-l", "X.tar"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "tar, 5 entries, " + size +
                         " bytes\n"
                         "5 A.TXT -> A.TXT\n"
                         "0 LINK (skipped: a symbolic link)\n"
                         "0 SUB/ (skipped: a folder)\n"
                         "4 SUB/B.TXT -> SUB/B.TXT\n"
                         "3 \xe6\x97\xa5.TXT (refused: not a name code page 437 can spell)\n");
  run = tq({"list", "--json", "X.tar"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "{\"format\":\"tar\",\"filter\":null,\"size\":" + size +
                ",\"entries\":["
                "{\"source\":\"A.TXT\",\"name\":\"A.TXT\",\"size\":5,\"refused\":null,\"skipped\":null,"
                "\"short_name\":null},"
                "{\"source\":\"LINK\",\"name\":null,\"size\":0,\"refused\":null,\"skipped\":\"a symbolic link\","
                "\"short_name\":null},"
                "{\"source\":\"SUB/\",\"name\":null,\"size\":0,\"refused\":null,\"skipped\":\"a folder\","
                "\"short_name\":null},"
                "{\"source\":\"SUB/B.TXT\",\"name\":\"SUB/B.TXT\",\"size\":4,\"refused\":null,\"skipped\":null,"
                "\"short_name\":null},"
                "{\"source\":\"\\u65e5.TXT\",\"name\":null,\"size\":3,\"refused\":\"not a name code page 437 can "
                "spell\",\"skipped\":null,\"short_name\":\"_~1.TXT\"}]}\n");
  // A compressed tar is a tar, its filter said beside it.
  ASSERT_EQ(bsdtar({"--format", "ustar", "-czf", "X.tgz", "A.TXT"}).status, 0);
  const std::string gzipped = std::to_string(std::filesystem::file_size("X.tgz"));
  run = tq({"list", "-l", "X.tgz"});
  EXPECT_EQ(run.out, "tar (gzip), 1 entry, " + gzipped + " bytes\n5 A.TXT -> A.TXT\n");
  run = tq({"list", "--json", "X.tgz"});
  EXPECT_TRUE(run.out.starts_with("{\"format\":\"tar\",\"filter\":\"gzip\",\"size\":")) << run.out;
}

// A name a tar holds twice, as `tar -r` appends it: the last entry wins, as
// tar's extraction lets it, with one note, and a hard link to the name takes
// its data; names alike but for case keep their refusal.
TEST_F(TqOtherFormats, TheLastOfTwoEntriesOfOneNameWins) {
  writeFile("DUP.TXT", "one");
  ASSERT_EQ(bsdtar({"--format", "ustar", "-cf", "X.tar", "DUP.TXT"}).status, 0);
  std::filesystem::remove("DUP.TXT");
  writeFile("DUP.TXT", "two");
  std::filesystem::create_hard_link("DUP.TXT", "L.TXT");
  ASSERT_EQ(bsdtar({"--format", "ustar", "-rf", "X.tar", "DUP.TXT", "L.TXT"}).status, 0);
  ProcessResult run = tq({"list", "X.tar"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, hostText("DUP.TXT (skipped: a later entry of the same name replaces it)\n"
                              "DUP.TXT -> DUP.TXT\nL.TXT -> L.TXT\n"));
  run = tq({"check", "X.tar"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, hostText("X.tar: a tar archive: converts to a plain TQ file of 2 members\n"));
  EXPECT_EQ(run.err, hostText("tq: note: X.tar: convert would leave out 1 entry that a later entry of the same name "
                              "replaces, as tar extracts them: DUP.TXT\n"
                              "tq: note: X.tar: convert would not keep: modification times, modes\n"));
  run = tq({"convert", "X.tar", "X.TQ"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, hostText("tq: note: leaving out 1 entry that a later entry of the same name replaces, as tar "
                              "extracts them: DUP.TXT\n"
                              "tq: note: not kept: modification times, modes\n"));
  EXPECT_EQ(readFile("X.TQ"), plainArchive({{"DUP.TXT", "two"}, {"L.TXT", "two"}}));

  writeFile("dup.txt", "case");
  ASSERT_EQ(bsdtar({"--format", "ustar", "-cf", "C.tar", "DUP.TXT", "dup.txt"}).status, 0);
  run = tq({"list", "C.tar"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, hostText("DUP.TXT -> DUP.TXT\ndup.txt (refused: it differs from DUP.TXT only in case)\n"));
}

// What convert would not keep counts each folder once, the source's root
// never, whether the names carry `./` or not; check and list say it as what
// convert would do.
TEST_F(TqOtherFormats, TheNotKeptNoteCountsEachFolderOnceAndNeverTheRoot) {
  std::filesystem::create_directories("T/F");
  writeFile("T/E", "e");
  writeFile("T/F/X", "x");
  for (const std::vector<std::string>& names :
       {std::vector<std::string>{".", "E", "F", "F/X"}, {".", "./E", "./F", "./F/X"}, {"./", "E", "F/", "F/X"}}) {
    SCOPED_TRACE(testing::PrintToString(names));
    std::vector<std::string> arguments = {"--format", "newc", "-C", "T", "-n", "-cf", "X.cpio"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    ASSERT_EQ(bsdtar(arguments).status, 0);
    const ProcessResult checked = tq({"check", "X.cpio"});
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.err, hostText("tq: note: X.cpio: convert would not keep: 1 folder, modification times, modes\n"));
    std::filesystem::remove("X.TQ");
    const ProcessResult converted = tq({"convert", "X.cpio", "X.TQ"});
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(converted.err, hostText("tq: note: not kept: 1 folder, modification times, modes\n"));
  }
}

#endif
#else

// Telling formats apart does not need libarchive, so this build still names the zip by its
// signature and fails only at reading its entries.
TEST_F(TqOtherFormats, WithoutLibarchiveListAndCheckSaySo) {
  writeFile("X.zip", "PK\x03\x04" + std::string(40, '\0'));
  for (const std::string command : {"list", "check"}) {
    const ProcessResult run = tq({command, "X.zip"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, hostText("tq: X.zip is a zip archive, which this tq, built without libarchive, cannot read\n"));
  }
}

#endif

}  // namespace
}  // namespace tq::test
