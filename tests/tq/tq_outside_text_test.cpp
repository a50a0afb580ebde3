// Text tq did not write itself, shown through the built program: names from
// tar and zip files and libarchive's sentences, with C0 and C1 controls and
// bidirectional controls in them, reach neither a terminal nor a pipe raw;
// --json writes them as \u escapes. The terminal is a pseudo-terminal that
// Python's pty module drives; the archives are made by Python too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "support/scratch.h"

namespace tq::test {
namespace {

#if defined(TQ_CONVERT) && defined(TQ_PYTHON) && !defined(_WIN32)

ProcessResult python(const std::string& script, const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> all = {"-c", script};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return runProgram(TQ_PYTHON, all, "");
}

// Runs the program with standard input, output and error on one new
// pseudo-terminal and prints all it wrote there.
constexpr const char* kOnTerminal = R"(
import os, pty, sys
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
out = b''
while True:
    try:
        got = os.read(fd, 65536)
    except OSError:
        break
    if not got:
        break
    out += got
_, status = os.waitpid(pid, 0)
sys.stdout.buffer.write(out)
sys.exit(os.waitstatus_to_exitcode(status))
)";

// A tar and a zip holding one member of each name given, bytes as Python's
// surrogateescape spells them.
constexpr const char* kArchives = R"(
import io, sys, tarfile, zipfile
names = [n.encode('utf-8', 'surrogateescape').decode('utf-8') for n in sys.argv[1:]]
with tarfile.open('IN.tar', 'w', format=tarfile.PAX_FORMAT) as t:
    for name in names:
        t.addfile(tarfile.TarInfo(name), io.BytesIO(b''))
with zipfile.ZipFile('IN.zip', 'w') as z:
    for name in names:
        z.writestr(name, b'')
)";

// An ISO 9660 image whose root holds folder A and a second folder, named
// argv[2], on A's extent: libarchive ignores the second as out of order and
// says so, quoting its name.
constexpr const char* kIsoSharingAnExtent = R"(
import struct, sys
S = 2048
def both16(v): return struct.pack('<H', v) + struct.pack('>H', v)
def both32(v): return struct.pack('<I', v) + struct.pack('>I', v)
def record(name, extent, size, folder):
    body = bytes([0]) + both32(extent) + both32(size) + bytes(7) + bytes([2 if folder else 0, 0, 0])
    body += both16(1) + bytes([len(name)]) + name
    body += b'\0' if len(body) % 2 == 0 else b''
    return bytes([len(body) + 1]) + body
def sector(data): return data + bytes(S - len(data))
blocks = 32
pvd = bytearray(S)
pvd[0:7] = b'\x01CD001\x01'
pvd[80:88] = both32(blocks)
pvd[120:124] = both16(1)
pvd[124:128] = both16(1)
pvd[128:132] = both16(S)
pvd[132:140] = both32(10)
pvd[140:144] = struct.pack('<I', 18)
pvd[148:152] = struct.pack('>I', 19)
pvd[156:190] = record(b'\0', 20, S, True)
pvd[881] = 1
end = bytearray(S)
end[0:7] = b'\xffCD001\x01'
table = bytes([1, 0]) + struct.pack('<I', 20) + struct.pack('<H', 1) + b'\0\0'
table_m = bytes([1, 0]) + struct.pack('>I', 20) + struct.pack('>H', 1) + b'\0\0'
odd = sys.argv[2].encode('utf-8', 'surrogateescape')
root = record(b'\0', 20, S, True) + record(b'\1', 20, S, True) + record(b'A', 21, S, True) + record(odd, 21, S, True)
inside = record(b'\0', 21, S, True) + record(b'\1', 20, S, True) + record(b'F;1', 22, 5, False)
image = bytes(16 * S) + pvd + end + sector(table) + sector(table_m) + sector(root) + sector(inside) + sector(b'hello')
open(sys.argv[1], 'wb').write(image + bytes(blocks * S - len(image)))
)";

// Whether the text holds a byte that could drive a terminal or reorder a
// line: C0 but the line ends, DEL, C1 in UTF-8, a bidirectional control.
bool holdsRawControl(const std::string& text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const auto next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0u;
    const auto third = at + 2 < text.size() ? static_cast<unsigned char>(text[at + 2]) : 0u;
    if ((byte < 0x20 && byte != '\n' && byte != '\r') || byte == 0x7F ||
        (byte == 0xC2 && next >= 0x80 && next <= 0x9F) ||
        (byte == 0xE2 && next == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE))) ||
        (byte == 0xE2 && next == 0x81 && third >= 0xA6 && third <= 0xA9)) {
      return true;
    }
  }
  return false;
}

std::string withCrLf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  return out;
}

class TqOutsideText : public ScratchTest {};

// Each name as list shows it and convert refuses it, from a tar and from a
// zip; the same on a terminal and through pipes, and as \u in --json.
TEST_F(TqOutsideText, NamesAreShownEscapedOnATerminalAndOff) {
  const ProcessResult made = python(kArchives, {"C\u202eTXT.EXE", "E\x1b]0;PWNED\x07", "F\xc2\x85G", "\u200eL\u200fR",
                                                "\u202aE\u202bM\u202cB\u202d", "\u2066I\u2067S\u2068O\u2069"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string rows[] = {
      "C\\xe2\\x80\\xaeTXT.EXE (refused: not a name code page 437 can spell)\n",
      "E\\x1b]0;PWNED\\x07 (refused: it holds a control character)\n",
      "F\\xc2\\x85G (refused: not a name code page 437 can spell)\n",
      "\\xe2\\x80\\x8eL\\xe2\\x80\\x8fR (refused: not a name code page 437 can spell)\n",
      "\\xe2\\x80\\xaaE\\xe2\\x80\\xabM\\xe2\\x80\\xacB\\xe2\\x80\\xad (refused: not a name code page 437 can spell)\n",
      "\\xe2\\x81\\xa6I\\xe2\\x81\\xa7S\\xe2\\x81\\xa8O\\xe2\\x81\\xa9 (refused: not a name code page 437 can spell)\n",
  };
  std::string listed;
  for (const std::string& row : rows) {
    listed += row;
  }
  // The names code page 437 cannot spell first, then those the name rules
  // refuse.
  const std::string refused =
      "tq: cannot store C\\xe2\\x80\\xaeTXT.EXE: not a name code page 437 can spell\n"
      "tq: cannot store F\\xc2\\x85G: not a name code page 437 can spell\n"
      "tq: cannot store \\xe2\\x80\\x8eL\\xe2\\x80\\x8fR: not a name code page 437 can spell\n"
      "tq: cannot store \\xe2\\x80\\xaaE\\xe2\\x80\\xabM\\xe2\\x80\\xacB\\xe2\\x80\\xad: not a name code page 437 can "
      "spell\n"
      "tq: cannot store \\xe2\\x81\\xa6I\\xe2\\x81\\xa7S\\xe2\\x81\\xa8O\\xe2\\x81\\xa9: not a name code page 437 can "
      "spell\n"
      "tq: cannot store E\\x1b]0;PWNED\\x07: it holds a control character\n";
  const std::string json[] = {
      R"("source":"C\u202eTXT.EXE",)",
      R"("source":"E\u001b]0;PWNED\u0007",)",
      R"("source":"F\u0085G",)",
      R"("source":"\u200eL\u200fR",)",
      R"("source":"\u202aE\u202bM\u202cB\u202d",)",
      R"("source":"\u2066I\u2067S\u2068O\u2069",)",
  };
  struct Case {
    std::string label;
    std::vector<std::string> arguments;
    int status;
    std::string out;  // on the terminal, standard error before it
    std::string err;
  };
  for (const std::string archive : {"IN.tar", "IN.zip"}) {
    const Case cases[] = {
        {"list", {"list", archive}, 0, listed, ""},
        {"convert", {"convert", archive, "OUT.TQ"}, 1, "", refused},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(archive + ", " + c.label);
      std::vector<std::string> arguments = {"-c", kOnTerminal, TQ_PATH};
      arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
      const ProcessResult onTerminal = runProgram(TQ_PYTHON, arguments, "");
      EXPECT_EQ(onTerminal.status, c.status);
      EXPECT_EQ(onTerminal.out, withCrLf(c.err + c.out));
      const ProcessResult piped = runProgram(TQ_PATH, c.arguments, "");
      EXPECT_EQ(piped.status, c.status);
      EXPECT_EQ(piped.out, c.out);
      EXPECT_EQ(piped.err, c.err);
      EXPECT_FALSE(exists("OUT.TQ"));
    }
    const ProcessResult listedAsJson = runProgram(TQ_PATH, {"list", "--json", archive}, "");
    EXPECT_EQ(listedAsJson.status, 0);
    for (const std::string& source : json) {
      EXPECT_NE(listedAsJson.out.find(source), std::string::npos) << source << " in " << listedAsJson.out;
    }
    EXPECT_FALSE(holdsRawControl(listedAsJson.out));
  }
}

// A sentence of libarchive's quoting a name from the source: escaped as a
// name is, wherever it is shown (check says it on standard output, as the
// damage it is), however tq words the rest.
TEST_F(TqOutsideText, LibarchivesSentencesAreShownEscaped) {
  const ProcessResult made = python(kIsoSharingAnExtent, {"IN.iso", "B\x1b]0;PWNED\x07\x1b[2J\u202e\xc2\x9b"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string quoted = "Ignoring out-of-order directory (B\\x1b]0;PWNED\\x07\\x1b[2J\\xe2\\x80\\xae\\xc2\\x9b)";
  const std::vector<std::string> commands[] = {
      {"list", "IN.iso"}, {"list", "--json", "IN.iso"}, {"check", "IN.iso"}, {"convert", "IN.iso", "OUT.TQ"}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0] + " " + command[1]);
    const ProcessResult piped = runProgram(TQ_PATH, command, "");
    EXPECT_NE((piped.out + piped.err).find(quoted), std::string::npos) << piped.out + piped.err;
    EXPECT_FALSE(holdsRawControl(piped.out + piped.err)) << piped.out + piped.err;
    std::vector<std::string> arguments = {"-c", kOnTerminal, TQ_PATH};
    arguments.insert(arguments.end(), command.begin(), command.end());
    const ProcessResult onTerminal = runProgram(TQ_PYTHON, arguments, "");
    EXPECT_NE(onTerminal.out.find(quoted), std::string::npos) << onTerminal.out;
    EXPECT_FALSE(holdsRawControl(onTerminal.out)) << onTerminal.out;
  }
}

#else
TEST(TqOutsideText, NeedsConvertPythonAndAPseudoTerminal) {
  GTEST_SKIP() << "tq without convert, no python3, or no pseudo-terminals on this host";
}
#endif

}  // namespace
}  // namespace tq::test
