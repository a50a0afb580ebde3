// tq identify over a tree holding each kind of file: what each line says,
// the JSON lines, the summary on standard error and the status; links not
// followed unless asked, and a named pipe never opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/framed.h"
#include "tests/support/process.h"
#include "support/scratch.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tq::test {
namespace {

// Named pipes and the tree's links are POSIX's: the walk is tested there.
#ifndef _WIN32

const Members kThree = {{"A.TXT", "alpha"}, {"B.BIN", patternBytes(300, 3)}, {"E.DAT", ""}};

// Text whose first two bytes, "33", read as a size word of 771 entries that
// the file is long enough to hold: its names have no NUL, so it is no TQ file.
std::string textLikeASizeWord() {
  std::string text;
  while (text.size() < 14000) {
    text += "33 bottles of beer on the wall\n";
  }
  return text;
}

// The tree, below T/: one file of each kind.
void makeTree() {
  const std::string plain = plainArchive(kThree);
  std::filesystem::create_directories("T/SUB");
  writeFile("T/PLAIN.TQ", plain);
  writeFile("T/FRAMED.TQ", framedArchive(kThree));
  writeFile("T/EMPTY.TQ", plainArchive({}));
  writeFile("T/CUT.TQ", plain.substr(0, plain.size() - 100));
  writeFile("T/SUB/UNSAFE.TQ", plainArchive({{"..\\EVIL", "x"}}));
  writeFile("T/SUB/X.GZ", std::string("\x1f\x8b\x08\x00", 4) + std::string(20, '\0'));
  writeFile("T/TEXT.TXT", textLikeASizeWord());
  writeFile("OUTSIDE.TQ", plain);
}

ProcessResult tq(const std::vector<std::string>& arguments) { return runProgram(TQ_PATH, arguments, ""); }

struct IdentifyCase {
  std::string label;
  std::vector<std::string> arguments;
  int status;
  std::string out;
  std::string err;
};

const std::string kCut =
    "TQ file, plain, 3 members, likely, 275 bytes: the plain archive is cut short: the file ends at byte 275, "
    "inside member B.BIN, whose 300 bytes at offset 75 run to byte 375\n";
const std::string kUnsafe =
    "TQ file, plain, 1 member, likely, 37 bytes: member ..\\EVIL has an unsafe name: it leads out of the folder\n";

std::vector<IdentifyCase> identifyCases() {
  return {
      {"walked",
       {"identify", "-r", "T"},
       0,
       "T/CUT.TQ: " + kCut +
           "T/EMPTY.TQ: TQ file, empty, 0 members, certain, 19 bytes\n"
           "T/FRAMED.TQ: TQ file, framed, 3 members, certain, 387 bytes\n"
           "T/GONE: symbolic link, not followed (--dereference follows it)\n"
           "T/OUT.TQ: symbolic link, not followed (--dereference follows it)\n"
           "T/PIPE: not a regular file, not read\n"
           "T/PLAIN.TQ: TQ file, plain, 3 members, certain, 375 bytes\n"
           "T/SUB/UNSAFE.TQ: " +
           kUnsafe +
           "T/SUB/X.GZ: gzip archive, 24 bytes\n"
           "T/TEXT.TXT: neither a TQ file nor an archive tq reads, 14012 bytes\n",
       "tq: identified 10 paths: 3 TQ files certain, 2 TQ files likely, 1 other archive, 1 neither, 2 links not "
       "followed, 1 special file not read\n"},
      {"named, a folder among them not walked",
       {"identify", "T/PLAIN.TQ", "T/SUB", "T/OUT.TQ", "T/PIPE"},
       0,
       "T/PLAIN.TQ: TQ file, plain, 3 members, certain, 375 bytes\n"
       "T/SUB: folder, not walked (-r walks it)\n"
       "T/OUT.TQ: symbolic link, not followed (--dereference follows it)\n"
       "T/PIPE: not a regular file, not read\n",
       "tq: identified 4 paths: 1 TQ file certain, 1 folder not walked, 1 link not followed, 1 special file not "
       "read\n"},
      {"links followed: one out of the tree, one to nothing",
       {"identify", "--dereference", "T/OUT.TQ", "T/GONE", "T/PLAIN.TQ"},
       1,
       "T/OUT.TQ: TQ file, plain, 3 members, certain, 375 bytes\n"
       "T/GONE: cannot be read: No such file or directory\n"
       "T/PLAIN.TQ: TQ file, plain, 3 members, certain, 375 bytes\n",
       "tq: cannot read T/GONE: No such file or directory\n"
       "tq: identified 3 paths: 2 TQ files certain, 1 unreadable\n"},
      {"as JSON lines",
       {"identify", "--json", "-r", "T/SUB", "T/CUT.TQ", "T/EMPTY.TQ", "T/GONE", "T/PIPE", "T/TEXT.TXT", "T/MISSING"},
       1,
       "{\"path\":\"T/SUB/UNSAFE.TQ\",\"kind\":\"tq\",\"size\":37,\"layout\":\"plain\",\"members\":1,"
       "\"certainty\":\"likely\",\"problem\":\"member ..\\\\EVIL has an unsafe name: it leads out of the "
       "folder\",\"problem_kind\":\"unsafe_name\"}\n"
       "{\"path\":\"T/SUB/X.GZ\",\"kind\":\"other\",\"size\":24,\"format\":\"gzip\"}\n"
       "{\"path\":\"T/CUT.TQ\",\"kind\":\"tq\",\"size\":275,\"layout\":\"plain\",\"members\":3,"
       "\"certainty\":\"likely\",\"problem\":\"the plain archive is cut short: the file ends at byte 275, inside "
       "member B.BIN, whose 300 bytes at offset 75 run to byte 375\",\"problem_kind\":\"cut_short\"}\n"
       "{\"path\":\"T/EMPTY.TQ\",\"kind\":\"tq\",\"size\":19,\"layout\":\"empty\",\"members\":0,"
       "\"certainty\":\"certain\"}\n"
       "{\"path\":\"T/GONE\",\"kind\":\"link\"}\n"
       "{\"path\":\"T/PIPE\",\"kind\":\"special\"}\n"
       "{\"path\":\"T/TEXT.TXT\",\"kind\":\"neither\",\"size\":14012}\n"
       "{\"path\":\"T/MISSING\",\"kind\":\"unreadable\",\"error\":\"No such file or directory\"}\n",
       "tq: cannot read T/MISSING: No such file or directory\n"
       "tq: identified 8 paths: 1 TQ file certain, 2 TQ files likely, 1 other archive, 1 neither, 1 link not "
       "followed, 1 special file not read, 1 unreadable\n"},
  };
}

// Each case over the same tree, with a watch on its named pipe: a tq that
// opened the pipe for reading would be seen by the watch (and, had it read
// it, wait for the watch's writer).
TEST_F(ScratchTest, TqIdentifyTellsEachKindOfFile) {
  makeTree();
  std::filesystem::create_symlink("../OUTSIDE.TQ", "T/OUT.TQ");
  std::filesystem::create_symlink("NOWHERE", "T/GONE");
  ASSERT_EQ(::mkfifo("T/PIPE", 0600), 0);
  for (const IdentifyCase& c : identifyCases()) {
    SCOPED_TRACE(c.label);
    FifoWatch watch("T/PIPE");
    const ProcessResult run = tq(c.arguments);
    EXPECT_FALSE(watch.stop()) << "the named pipe was opened";
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

#endif

}  // namespace
}  // namespace tq::test
