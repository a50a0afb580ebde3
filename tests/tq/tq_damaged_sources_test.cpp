// Sources of other formats cut short or spoiled, through the built program:
// tq check says what is wrong and where, with status 1; tq convert refuses
// them with the same sentence before it writes anything; tq list lists the
// entries before the damage and ends with that sentence and status 1. Each
// case says what bsdtar 3.6 and GNU tar 1.34 make of the same bytes (-tf,
// and bsdtar's -xf): neither calls every one of them damaged.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "support/scratch.h"

namespace tq::test {
namespace {

// Makes small archives with bsdtar, spoils them at chosen bytes and puts the built tq to them. One
// test is a table: a case holds the spoiled bytes, the sentence tq should say and the entries it
// should list first, and a loop runs check, list and convert on that one source. The other patches
// an ISO image in place, since its damage is a pointer inside a directory record. The sources are
// made while the test runs, so both TQ_CONVERT and TQ_BSDTAR must be defined; without either, a
// single skipped test says what is lacking.
class TqDamagedSources : public ScratchTest {};

#ifdef TQ_CONVERT
#ifdef TQ_BSDTAR

ProcessResult tq(const std::vector<std::string>& arguments) { return runProgram(TQ_PATH, arguments, ""); }
ProcessResult bsdtar(const std::vector<std::string>& arguments) { return runProgram(TQ_BSDTAR, arguments, ""); }

// The fixture's three files in each format, as bsdtar writes them.
struct Made {
  // The fields are filled by position where the test builds a Made, so their order must match the
  // calls there: ustar, newc, zip, 7zip.
  std::string tar, cpio, zip, sevenZip;
};

// The format options go before -cf, and -C F makes bsdtar store the bare names A.TXT, B.TXT and
// C.TXT. The folder F must already hold those files.
std::string madeBy(const std::vector<std::string>& format) {
  std::vector<std::string> arguments = format;
  for (const char* more : {"-cf", "OUT", "-C", "F", "A.TXT", "B.TXT", "C.TXT"}) {
    arguments.push_back(more);
  }
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function that
  // returns a string cannot do.
  EXPECT_EQ(bsdtar(arguments).status, 0);
  std::string bytes = readFile("OUT");
  std::filesystem::remove("OUT");
  return bytes;
}

// The bytes gzipped whole, as one stream.
std::string gzipped(const std::string& bytes) {
  // With the raw format bsdtar adds no archive header around RAW, so the gzip stream unpacks to
  // exactly these bytes. That lets a case gzip a tar that was spoiled beforehand.
  writeFile("RAW", bytes);
  EXPECT_EQ(bsdtar({"--format", "raw", "-czf", "OUT", "RAW"}).status, 0);
  std::string out = readFile("OUT");
  std::filesystem::remove("OUT");
  std::filesystem::remove("RAW");
  return out;
}

// Takes the bytes by value, so the sound archive stays whole for the next case. Exclusive-or with
// a nonzero mask changes the byte whatever it was; `at` must lie inside the string.
std::string flipped(std::string bytes, std::size_t at, char bits = 0x20) {
  bytes[at] = static_cast<char>(bytes[at] ^ bits);
  return bytes;
}

// A miss fails the test but returns 0 and not npos, so the substr and flipped calls built on the
// result stay within the string.
std::size_t found(const std::string& bytes, std::string_view what, std::size_t from = 0) {
  const std::size_t at = bytes.find(what, from);
  EXPECT_NE(at, std::string::npos) << what;
  return at == std::string::npos ? 0 : at;
}

// Each damaged case checks three things together: the sentence, the entries listed before it, and
// that convert left the folder alone.
TEST_F(TqDamagedSources, CheckConvertAndListRefuseEveryDamagedSourceAndSayWhere) {
  std::filesystem::create_directory("F");
  writeFile("F/A.TXT", "alpha\n");
  writeFile("F/B.TXT", "beta beta\n");
  writeFile("F/C.TXT", "gamma\n");
  // The zip is stored without compression so that the member's text, "beta", can be found in the
  // archive's bytes and cut or flipped there.
  const Made made{madeBy({"--format", "ustar"}), madeBy({"--format", "newc"}),
                  madeBy({"--format", "zip", "--options", "zip:compression=store"}), madeBy({"--format", "7zip"})};
  // The tar: three entries of a header and a block each, then zeros.
  const std::string& tar = made.tar;
  const std::string& cpio = made.cpio;
  const std::string& zip = made.zip;
  const std::string& sevenZip = made.sevenZip;
  // The search starts at 1 to pass over the first header's magic at 0 and so finds B.TXT's header.
  const std::size_t secondCpio = found(cpio, "070701", 1);
  const std::string all = "A.TXT -> A.TXT\nB.TXT -> B.TXT\nC.TXT -> C.TXT\n";
  const std::string first = "A.TXT -> A.TXT\n";

  // One source and what tq should make of it. An empty `said` marks a sound source and switches
  // the loop to the other set of checks.
  struct Case {
    // Names the source file and also picks the kind of archive expected in check's last line.
    std::string extension;
    std::string label;
    std::string bytes;
    std::string said;    // check's line after "X.EXT: "; "" for a sound source
    std::string listed;  // tq list's output
    // Shown in the trace of a failure only; no check compares it.
    std::string tars;    // what bsdtar and GNU tar say
  };
  // The tar's blocks are 512 bytes: A's header is at 0 and its data at 512, B's at 1024 and 1536,
  // C's at 2048 and 2560, and the zero blocks start at 3072. So 1088 cuts 64 bytes into B's
  // header, 576 cuts behind A's 6 bytes but inside their block, 1539 leaves 3 bytes of B, and 1024
  // + 148 is B's checksum field. A newc header is 110 bytes and its name follows, hence the 110
  // taken from where TRAILER!!! is found. A 7z file's first 32 bytes are its signature header, so
  // byte 40 is packed data.
  const Case cases[] = {
      {".tar", "whole", tar, "", all, "both: sound"},
      {".tar", "cut inside the second header", tar.substr(0, 1088),
       "libarchive cannot read the entry after A.TXT (libarchive: Truncated tar archive)", first,
       "bsdtar: fails, Truncated tar archive; GNU tar: sound, lists A.TXT"},
      {".tar", "cut inside the first member's padding", tar.substr(0, 576),
       "it ends inside entry A.TXT, before its entries do", "",
       "bsdtar: fails, Truncated input file; GNU tar: fails, Unexpected EOF in archive"},
      {".tar", "cut inside the second member's data", tar.substr(0, 1539),
       "libarchive cannot read entry B.TXT (libarchive: Truncated tar archive)", first,
       "bsdtar: fails, Truncated input file; GNU tar: fails, Unexpected EOF in archive"},
      {".tar", "a wrong checksum in the second header", flipped(tar, 1024 + 148, 1),
       "the header of the entry after A.TXT is damaged (libarchive: Damaged tar archive)", first,
       "bsdtar: sound, lists A.TXT and C.TXT after Damaged tar archive, Retrying; GNU tar: fails, Skipping to next "
       "header"},
      {".tar", "the second header zeroed", tar.substr(0, 1024) + std::string(512, '\0') + tar.substr(1536),
       "the header of the entry after A.TXT is damaged (libarchive: Damaged tar archive)", first,
       "bsdtar: sound, lists A.TXT; GNU tar: sound, lists A.TXT, A lone zero block"},
      {".tar", "bytes after the end", tar.substr(0, 4096) + "junk" + std::string(508, '\0'),
       "the header of the entry after C.TXT is damaged (libarchive: Damaged tar archive)", all, "both: sound"},
      {".tar", "cut at the second header", tar.substr(0, 1024),
       "it ends after entry A.TXT without the zero blocks that end a tar: it may be cut short", first,
       "both: sound, list A.TXT"},
      {".tar.gz", "whole", gzipped(tar), "", all, "both: sound"},
      {".tar.gz", "the gzip stream cut in half", gzipped(tar).substr(0, gzipped(tar).size() / 2),
       "libarchive cannot read its first entry (libarchive: truncated gzip input)", "",
       "bsdtar: fails, truncated gzip input; GNU tar: fails, unexpected end of file"},
      {".tar.gz", "the gzip trailer cut", gzipped(tar).substr(0, gzipped(tar).size() - 4),
       "libarchive cannot read its first entry", "",
       "bsdtar: fails, with no reason; GNU tar: fails after listing all three"},
      {".tar.gz", "a tar cut inside the second header", gzipped(tar.substr(0, 1088)),
       "libarchive cannot read the entry after A.TXT (libarchive: Truncated tar archive)", first,
       "bsdtar: fails, Truncated tar archive; GNU tar: sound, lists A.TXT"},
      {".tar.gz", "a tar with a wrong checksum", gzipped(flipped(tar, 1024 + 148, 1)),
       "the header of the entry after A.TXT is damaged (libarchive: Damaged tar archive)", first,
       "bsdtar: sound after Retrying; GNU tar: fails, Skipping to next header"},
      {".cpio", "whole", cpio, "", all, "bsdtar: sound; GNU tar reads no cpio"},
      {".cpio", "cut inside the second header", cpio.substr(0, secondCpio + 40),
       "libarchive cannot read the entry after A.TXT", first, "bsdtar: fails, with no reason"},
      {".cpio", "cut inside the second member's data", cpio.substr(0, found(cpio, "beta") + 3),
       "libarchive cannot read entry B.TXT", first, "bsdtar: fails, Truncated input file"},
      {".cpio", "the second header's magic spoiled", flipped(cpio, secondCpio + 2),
       "libarchive skipped part of it after entry A.TXT, where entries may lie", first,
       "bsdtar: sound, lists A.TXT alone"},
      {".cpio", "no trailer", cpio.substr(0, found(cpio, "TRAILER!!!") - 110),
       "libarchive cannot read the entry after C.TXT", all, "bsdtar: fails after listing all three, with no reason"},
      {".zip", "whole", zip, "", all, "bsdtar: sound; GNU tar reads no zip"},
      {".zip", "cut before the central directory", zip.substr(0, found(zip, "PK\x01\x02")),
       "its central directory is missing or damaged", "", "bsdtar: fails after listing all three, with no reason"},
      {".zip", "cut inside the second member's data", zip.substr(0, found(zip, "beta") + 3),
       "its central directory is missing or damaged", "", "bsdtar: fails, Truncated input file"},
      {".zip", "the second member's data spoiled", flipped(zip, found(zip, "beta")),
       "the data of entry B.TXT is damaged or cut short (libarchive: ZIP bad CRC: 0x4d87f665 should be 0x2daf5b5)",
       first, "bsdtar: -tf sound, -xf fails"},
      {".zip", "the central directory spoiled", flipped(zip, found(zip, "PK\x01\x02") + 2),
       "libarchive cannot read its first entry (libarchive: Damaged Zip archive)", "",
       "bsdtar: fails, Damaged Zip archive"},
      {".7z", "whole", sevenZip, "", all, "bsdtar: sound; GNU tar reads no 7z"},
      {".7z", "cut short of its end header", sevenZip.substr(0, sevenZip.size() - 10),
       "libarchive cannot read its first entry (libarchive: Malformed 7-Zip archive)", "",
       "bsdtar: fails, Malformed 7-Zip archive"},
      {".7z", "cut in half", sevenZip.substr(0, sevenZip.size() / 2), "libarchive cannot read its first entry", "",
       "bsdtar: fails, with no reason"},
      {".7z", "a packed byte spoiled", flipped(sevenZip, 40),
       "libarchive cannot read entry A.TXT (libarchive: Decompression failed(9))", "", "bsdtar: -tf sound, -xf fails"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension + ", " + c.label + " (" + c.tars + ")");
    // F and its files lie in the fixture's folder, while a damaged case must end with the source
    // as the only file, so each case works in a folder of its own.
    ScratchDir folder;
    const std::string source = "X" + c.extension;
    writeFile(source, c.bytes);
    // A .tar.gz is reported by its outer layer, as a gzip archive; what falls through to the last
    // choice is .7z.
    const std::string kind = c.extension == ".tar"      ? "a tar archive"
                             : c.extension == ".tar.gz" ? "a gzip archive"
                             : c.extension == ".cpio"   ? "a cpio archive"
                             : c.extension == ".zip"    ? "a zip archive"
                                                        : "a 7z archive";

    const ProcessResult check = tq({"check", source});
    const ProcessResult list = tq({"list", source});
    const ProcessResult convert = tq({"convert", source, "OUT.TQ"});
    // Compared for sound and damaged sources alike: damage must not cost the entries already read.
    EXPECT_EQ(list.out, c.listed);
    if (c.said.empty()) {
      EXPECT_EQ(check.status, 0);
      EXPECT_EQ(check.out, source + ": " + kind + ": converts to a plain TQ file of 3 members\n");
      EXPECT_EQ(list.status, 0);
      EXPECT_EQ(convert.status, 0) << convert.err;
      EXPECT_EQ(tq({"list", "OUT.TQ"}).out, "A.TXT\nB.TXT\nC.TXT\n");
      continue;
    }
    EXPECT_EQ(check.status, 1);
    // check reports damage as its result, on standard output, where list and convert put the same
    // sentence on standard error behind "tq: ".
    EXPECT_EQ(check.out, source + ": " + c.said + "\n" + source + ": " + kind + " that tq convert refuses\n");
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.err, "tq: " + source + ": " + c.said + "\n");
    EXPECT_EQ(convert.status, 1);
    EXPECT_EQ(convert.err, "tq: " + source + ": " + c.said + "\n");
    // The source is unchanged, and neither OUT.TQ nor a temporary file was left beside it.
    EXPECT_EQ(folderContents("."), (Files{{source, c.bytes}}));
  }
}

// The ISO 9660 image of two folders, A and B, whose directory records put B
// at A's extent: libarchive warns that it ignores B and its file, which tq
// takes for damage (bsdtar says the same and fails).
TEST_F(TqDamagedSources, AnIsoFolderLibarchiveIgnoresIsDamage) {
  std::filesystem::create_directories("F/A");
  std::filesystem::create_directories("F/B");
  writeFile("F/A/X.TXT", "x\n");
  writeFile("F/B/Y.TXT", "y\n");
  // Without Joliet the image has no second directory tree, so patching the one record of B changes
  // what a reader sees.
  ASSERT_EQ(
      bsdtar({"--format", "iso9660", "--options", "iso9660:!pad,iso9660:!joliet", "-cf", "X.iso", "-C", "F", "A", "B"})
          .status,
      0);
  std::string iso = readFile("X.iso");
  // The image must pass before it is patched, or the refusal below would prove nothing about the
  // patch.
  ASSERT_EQ(tq({"check", "X.iso"}).status, 0);
  // The root folder's records: length at 0, extent at 2 (both byte orders,
  // 8 bytes), the name's length at 32 and the name at 33.
  constexpr std::size_t kSector = 2048;
  // Reads the little-endian half of a field stored in both byte orders. The step through unsigned
  // char keeps a byte of 0x80 or more from spreading its sign over the higher bits.
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(iso[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(iso[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(iso[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(iso[at + 3])) << 24;
  };
  // The primary volume descriptor is sector 16, and the root folder's own record lies 156 bytes
  // into it: 16 * 2048 + 156 = 32924.
  const std::size_t root = 16 * kSector + 156;
  std::size_t recordA = 0;
  std::size_t recordB = 0;
  // The extent is a sector number, so it is multiplied up to a byte offset. Each record's first
  // byte is its length and leads to the next record; a length of 0 ends the walk.
  for (std::size_t at = u32(root + 2) * kSector; iso[at] != 0; at += static_cast<unsigned char>(iso[at])) {
    const std::string name = iso.substr(at + 33, static_cast<unsigned char>(iso[at + 32]));
    // The offset is kept unless this record's name matches. The folder's entries for itself and
    // its parent have the one-byte names 0 and 1, which match neither letter.
    recordA = name == "A" ? at : recordA;
    recordB = name == "B" ? at : recordB;
  }
  // 0 can stand for "not found", since directory records lie behind sector 16.
  ASSERT_NE(recordA, 0u);
  ASSERT_NE(recordB, 0u);
  // All 8 bytes are copied, so the two byte orders of B's extent still agree with each other and B
  // simply points where A does.
  iso.replace(recordB + 2, 8, iso.substr(recordA + 2, 8));
  writeFile("X.iso", iso);

  // Ends inside libarchive's message, whose remainder is not pinned down; hence the comparisons by
  // starts_with.
  const std::string said =
      "X.iso: libarchive skipped part of it after entry A, where entries may lie (libarchive: Ignoring out-of-order "
      "directory (B) ";
  const ProcessResult check = tq({"check", "X.iso"});
  EXPECT_EQ(check.status, 1);
  EXPECT_TRUE(check.out.starts_with(said)) << check.out;
  EXPECT_TRUE(check.out.ends_with("\nX.iso: an ISO 9660 archive that tq convert refuses\n")) << check.out;
  const ProcessResult list = tq({"list", "X.iso"});
  EXPECT_EQ(list.status, 1);
  // Neither folder's file is listed: the damage is noticed straight after entry A.
  EXPECT_EQ(list.out, ". (skipped: a folder)\nA (skipped: a folder)\n");
  EXPECT_TRUE(list.err.starts_with("tq: " + said)) << list.err;
  const ProcessResult convert = tq({"convert", "X.iso", "OUT.TQ"});
  EXPECT_EQ(convert.status, 1);
  EXPECT_EQ(convert.err, list.err);
  EXPECT_FALSE(exists("OUT.TQ"));
}

#else

// Built when tq has convert but no bsdtar was found, so the gap shows up as a skipped test.
TEST_F(TqDamagedSources, NeedBsdtar) {
  GTEST_SKIP() << "bsdtar is not installed: the damaged sources are made with it";
}

#endif
#else

TEST_F(TqDamagedSources, NeedConvert) { GTEST_SKIP() << "this tq is built without libarchive, so without convert"; }

#endif

}  // namespace
}  // namespace tq::test
