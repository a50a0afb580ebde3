// What a hostile source of another format may cost tq, through the built
// program: a name as deep as it is long costs memory in its length, and a
// small bomb declaring more than a TQ file holds is refused before any of it
// is spooled, beside the target or in TMPDIR.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/host_rules.h"
#include "tests/support/process.h"
#include "support/scratch.h"

namespace tq::test {
namespace {

#if defined(TQ_CONVERT) && !defined(_WIN32)

constexpr std::uint64_t kMiB = 1 << 20;

// Neither the sanitizers' shadow memory nor a memory checker that runs tq
// (tests/valgrind.sh, which preloads its own libraries) is any part of tq's.
bool residentMemoryIsTqs() {
#ifdef TQ_SANITIZED
  return false;
#else
  const char* preload = std::getenv("LD_PRELOAD");
  return preload == nullptr || std::string_view(preload).find("vgpreload") == std::string_view::npos;
#endif
}

// A ustar header, its checksum right.
std::string tarHeader(std::string_view name, char type, std::uint64_t size, std::string_view linked) {
  std::string header(512, '\0');
  header.replace(0, std::min<std::size_t>(name.size(), 100), name.substr(0, 100));
  header.replace(100, 7, "0000644");
  char field[13];
  std::snprintf(field, sizeof field, "%011llo", static_cast<unsigned long long>(size));
  header.replace(124, 11, field);
  header.replace(136, 11, "00000000000");
  header[156] = type;
  header.replace(157, linked.size(), linked);
  header.replace(257, 8, std::string("ustar  \0", 8));  // GNU's magic, which its long names need
  std::uint32_t sum = 8 * ' ';
  for (std::size_t k = 0; k < header.size(); ++k) {
    sum += k >= 148 && k < 156 ? 0u : static_cast<unsigned char>(header[k]);
  }
  std::snprintf(field, sizeof field, "%06o", sum);
  header.replace(148, 8, std::string(field, 6) + std::string("\0 ", 2));
  return header;
}

std::string padded(std::string bytes, std::size_t block) {
  bytes.append((block - bytes.size() % block) % block, '\0');
  return bytes;
}

// One entry of a GNU tar under a name of any length (a long name entry
// before its header), and the end.
std::string gnuTar(const std::string& name, char type, const std::string& data) {
  const std::string linked = type == '2' ? "T" : "";
  return tarHeader("././@LongLink", 'L', name.size() + 1, "") + padded(name + '\0', 512) +
         tarHeader(name, type, data.size(), linked) + padded(data, 512) + std::string(1024, '\0');
}

// One file of a new ASCII cpio, and its trailer.
std::string newcCpio(const std::string& name, const std::string& data) {
  const auto entry = [](const std::string& path, const std::string& bytes, unsigned mode) {
    std::string header = "070701";
    const std::uint64_t fields[] = {1, mode, 0, 0, 1, 0, bytes.size(), 0, 0, 0, 0, path.size() + 1, 0};
    for (const std::uint64_t field : fields) {
      char hex[9];
      std::snprintf(hex, sizeof hex, "%08llX", static_cast<unsigned long long>(field));
      header += hex;
    }
    return padded(header + path + '\0', 4) + padded(bytes, 4);
  };
  return entry(name, data, 0100644) + entry("TRAILER!!!", "", 0);
}

class TqBounded : public ScratchTest {};

// Each command over a source of one name just under the 1 MiB libarchive
// takes, every part of it a folder, peaks within 16 MiB of the same command
// over a name of one folder, and within 64 MiB in all; a copy of the name
// for each of its folders, or a pattern tried on each tail from scratch,
// would take gigabytes and minutes.
TEST_F(TqBounded, ANameAsDeepAsItIsLongCostsItsLengthOnce) {
  std::string deep;
  while (deep.size() < kMiB - 64) {
    deep += "a/";
  }
  deep += "F.TXT";
  const std::string shallow = "a/F.TXT";
  struct Source {
    const char* label;
    std::string (*make)(const std::string& name);
    const char* file;
  };
  const Source sources[] = {
      {"a GNU tar's file", [](const std::string& name) { return gnuTar(name, '0', "data"); }, "S.tar"},
      {"a GNU tar's symlink", [](const std::string& name) { return gnuTar(name, '2', ""); }, "S.tar"},
      {"a cpio's file", [](const std::string& name) { return newcCpio(name, "data"); }, "S.cpio"},
  };
  std::filesystem::create_directory("TMP");
  const bool measured = residentMemoryIsTqs();
  const Hostility inScratch{.peakOfItsOwn = measured,
                            .temporaryFolder = (std::filesystem::current_path() / "TMP").string()};
  for (const Source& source : sources) {
    const std::vector<std::vector<std::string>> commands = {
        {"list", source.file},
        {"list", "--json", source.file},
        {"list", "-l", "--exclude", "b*", "--exclude", "a?a*b", "--exclude", "[!a]/a", source.file},
        {"list", source.file, "a/a", "a/*/F.TXT"},
        {"check", source.file},
        {"convert", source.file, "OUT.TQ"},
        {"convert", "--exclude", "*F*", "--exclude", "a/?/*b", source.file, "OUT.TQ"},
    };
    for (const std::vector<std::string>& command : commands) {
      SCOPED_TRACE(std::string(source.label) + ": tq " + command[0] + " " + command[1]);
      writeFile(source.file, source.make(shallow));
      const ProcessResult small = runProgramUnder(inScratch, TQ_PATH, command, "");
      writeFile(source.file, source.make(deep));
      const ProcessResult large = runProgramUnder(inScratch, TQ_PATH, command, "");
      std::filesystem::remove(source.file);
      EXPECT_NE(large.status, -1);  // ended, of itself
      if (measured) {
        EXPECT_GT(small.peakResidentKiB, 0u);
        EXPECT_LE(large.peakResidentKiB, small.peakResidentKiB + 16 * 1024) << small.peakResidentKiB;
        EXPECT_LE(large.peakResidentKiB, 64 * 1024u);
      }
      std::filesystem::remove("OUT.TQ");
      EXPECT_EQ(folderContents("."), (Files{{"TMP/", ""}}));
    }
  }
  // A tree a thousand folders deep: create walks it and refuses its name.
  std::filesystem::path tree = "T";
  std::filesystem::create_directory(tree);
  for (int depth = 0; depth < 1000; ++depth) {
    std::filesystem::create_directory(tree /= "a");
  }
  writeFile(tree / "F.TXT", "data");
  const ProcessResult created = runProgramUnder(inScratch, TQ_PATH, {"create", "OUT.TQ", "T"}, "");
  EXPECT_EQ(created.status, 1);
  EXPECT_FALSE(std::filesystem::exists("OUT.TQ"));
  if (measured) {
    EXPECT_LE(created.peakResidentKiB, 64 * 1024u);
  }
}

// A tar.bz2 of a few kilobytes declaring one member of 5 GiB, its zeros
// there to be decoded: refused at its header by convert in either layout,
// to a file or to standard output, and by check, with nothing written
// beside the target or in TMPDIR, under a file-size limit that a spool of
// its zeros would meet long before it held them.
TEST_F(TqBounded, ADeclaredSizePastTheLayoutIsRefusedBeforeAByteIsSpooled) {
#ifndef TQ_PYTHON
  GTEST_SKIP() << "python3 makes the bomb, and it was not found";
#else
  const ProcessResult made = runProgram(TQ_PYTHON, {"-c", R"(
import bz2, tarfile
info = tarfile.TarInfo('Z.BIN')
info.size = 5 << 30
zeros = bz2.compress(bytes(64 << 20))
streams = [bz2.compress(info.tobuf(format=tarfile.GNU_FORMAT))] + [zeros] * 80 + [bz2.compress(bytes(1024))]
open('B.tar.bz2', 'wb').write(b''.join(streams))
)"},
                                        "");
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_LT(std::filesystem::file_size("B.tar.bz2"), 64 * 1024u);
  std::filesystem::create_directory("TMP");
  const Files before = folderContents(".");
  // (A sanitized tq is not traced: LeakSanitizer cannot work under ptrace.)
  const Hostility bounded{.fileSizeLimit = 64 * kMiB,
                          .peakOfItsOwn = residentMemoryIsTqs(),
                          .temporaryFolder = (std::filesystem::current_path() / "TMP").string()};
  const std::string plain = "cannot store Z.BIN: the archive would pass 4 GiB";
  struct Case {
    std::vector<std::string> arguments;
    std::string out, err;
  };
  const Case cases[] = {
      {{"convert", "B.tar.bz2", "OUT.TQ"}, "", "tq: " + plain + "\n"},
      {{"convert", "--framed", "B.tar.bz2", "OUT.TQ"},
       "",
       "tq: cannot store Z.BIN: the framed layout holds members under 2 GiB\n"},
      {{"convert", "--format", "tq", "B.tar.bz2", "-"}, "", "tq: " + plain + "\n"},
      {{"check", "B.tar.bz2"}, "B.tar.bz2: " + plain + "\nB.tar.bz2: a bzip2 archive that tq convert refuses\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("tq " + c.arguments[0] + " " + c.arguments[1]);
    const ProcessResult run = runProgramUnder(bounded, TQ_PATH, c.arguments, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(folderContents("."), before);
    if (residentMemoryIsTqs()) {
      EXPECT_LE(run.peakResidentKiB, 64 * 1024u);
    }
  }
#endif
}

// A tar.xz whose header asks a dictionary of 512 MiB for zeros that fill it
// as they are decoded: past the address space reading may take, so refused
// as unreadable with nothing left behind; one of 64 MiB, as xz -9 writes,
// reads.
TEST_F(TqBounded, ADecodersDictionaryIsHeldToTheCap) {
#if !defined(TQ_PYTHON) || defined(TQ_SANITIZED)
  GTEST_SKIP() << "needs python3 to make the source, and a build whose address space is tq's own";
#else
  // Written with a small dictionary, the size its block header declares
  // then changed (and that header's CRC with it), which a decoder takes.
  const ProcessResult made = runProgram(TQ_PYTHON, {"-c", R"(
import lzma, struct, tarfile, zlib
info = tarfile.TarInfo('Z.BIN')
info.size = 100 << 20
data = info.tobuf(format=tarfile.GNU_FORMAT) + bytes(info.size) + bytes(1024)
xz = bytearray(lzma.compress(data, filters=[{'id': lzma.FILTER_LZMA2, 'dict_size': 1 << 20, 'preset': 0}]))
size = (xz[12] + 1) * 4
assert xz[14:16] == b'\x21\x01'
for name, code in (('D512.tar.xz', 34), ('D64.tar.xz', 28)):
    xz[16] = code
    xz[12 + size - 4:12 + size] = struct.pack('<I', zlib.crc32(xz[12:12 + size - 4]))
    open(name, 'wb').write(xz)
)"},
                                        "");
  ASSERT_EQ(made.status, 0) << made.err;
  std::filesystem::create_directory("TMP");
  const Files before = folderContents(".");
  const Hostility inScratch{.peakOfItsOwn = true,
                            .temporaryFolder = (std::filesystem::current_path() / "TMP").string()};
  for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
           {"list", "D512.tar.xz"}, {"check", "D512.tar.xz"}, {"convert", "D512.tar.xz", "OUT.TQ"}}) {
    SCOPED_TRACE("tq " + command[0]);
    const ProcessResult run = runProgramUnder(inScratch, TQ_PATH, command, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("tq: cannot read D512.tar.xz: ")) << run.err;
    EXPECT_LE(run.peakResidentKiB, 64 * 1024u);
    EXPECT_EQ(folderContents("."), before);
  }
  const ProcessResult listed = runProgramUnder(inScratch, TQ_PATH, {"list", "D64.tar.xz"}, "");
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "Z.BIN -> Z.BIN\n");
#endif
}

#endif

}  // namespace
}  // namespace tq::test
