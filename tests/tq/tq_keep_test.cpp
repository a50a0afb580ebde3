// -k (--keep-old-files): an existing target is refused before anything is
// written, and a file that takes the name while tq writes is never replaced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/folder.h"
#include "host/interrupt.h"
#include "tests/support/framed.h"
#include "support/host_rules.h"
#include "support/memory_console.h"
#include "tests/support/process.h"
#include "support/scratch.h"
#include "tq/place/writing.h"

namespace tq::cli {
namespace {

using test::Files;

// The console writes into err, so a test can run the writer in process and compare err.text with
// the exact message. Members are built in the order declared: the streams must come before the
// console made from them, and the console before the context.
class KeepOldFiles : public test::ScratchTest {
 protected:
  test::MemoryInput in{""};
  test::MemoryOutput out, err;
  host::Console console{in, out, err};
  Context context{console};
};

// The name taken while the file is written: kept, it stays the other one's
// and the run fails; otherwise it is replaced.
TEST_F(KeepOldFiles, ANameTakenWhileTheFileIsWrittenIsNeverReplaced) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "-k" : "without -k");
    // The fixture's err gathers text over both passes, so the exact comparison below needs it
    // emptied.
    err.text.clear();
    auto folder = host::Folder::open("");
    ASSERT_TRUE(folder.ok());
    const host::HeldInterrupts held;
    Destination destination{folder.value, "T.TQ", "T.TQ"};
    destination.keepExisting = keep;
    // The rival file is created inside the fill callback, when writing has already begun: T.TQ was
    // free at the start and is taken by the time the finished file is put in place. A check made
    // only beforehand would miss it.
    const int status = writeThroughTemporary(context, held, destination, [](host::File& file, const auto&) {
      test::writeFile("T.TQ", "theirs");
      const std::uint8_t ours[] = {'o', 'u', 'r', 's'};
      EXPECT_TRUE(file.write(ours).ok());
      return FillOutcome{};
    });
    if (keep) {
      EXPECT_EQ(status, kFailed);
      EXPECT_EQ(err.text, test::hostText("tq: cannot put T.TQ in place: File exists\n"));
      // The listing covers the whole folder, so a temporary file left behind by the failed run
      // would show up here too.
      EXPECT_EQ(test::folderContents("."), (Files{{"T.TQ", "theirs"}}));
    } else {
      EXPECT_EQ(status, kSucceeded) << err.text;
      EXPECT_EQ(test::folderContents("."), (Files{{"T.TQ", "ours"}}));
    }
    // Each pass must begin with the name free; the -k pass leaves "theirs" under it.
    std::filesystem::remove("T.TQ");
  }
}

TEST_F(KeepOldFiles, ARenameThatWouldReplaceIsRefused) {
  auto folder = host::Folder::open("");
  ASSERT_TRUE(folder.ok());
  test::writeFile("FROM", "from");
  test::writeFile("TO", "to");
  EXPECT_EQ(folder.value.renameNoReplace("FROM", "TO").error, EEXIST);
  // FROM can still be renamed here only because the refused call left it where it was.
  EXPECT_EQ(folder.value.renameNoReplace("FROM", "NEW").error, 0);
  EXPECT_EQ(test::folderContents("."), (Files{{"NEW", "from"}, {"TO", "to"}}));
}

// Through the built program: create and convert refuse an existing target,
// whatever it holds, and write a missing one; -k and --force exclude each
// other.
TEST_F(KeepOldFiles, CreateAndConvertRefuseAnExistingTarget) {
  const std::string archive = test::plainArchive({{"A.TXT", "a"}});
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  // Status 1 is a refused target, 2 a contradictory command line. EMPTY.TQ shows that even a
  // zero-length target counts as existing, and the extract case collides on the member's name,
  // A.TXT, rather than on an archive.
  const Case cases[] = {
      {{"create", "-k", "OLD.TQ", "A.TXT"}, 1, "tq: will not replace OLD.TQ: it exists (-k)\n"},
      {{"create", "--keep-old-files", "EMPTY.TQ", "A.TXT"}, 1, "tq: will not replace EMPTY.TQ: it exists (-k)\n"},
      {{"convert", "-k", "SRC.TQ", "OLD.TQ"}, 1, "tq: will not replace OLD.TQ: it exists (-k)\n"},
      {{"create", "-k", "--force", "OLD.TQ", "A.TXT"},
       2,
       "tq: --force and --keep-old-files cannot be given together (see tq create --help)\n"},
      {{"convert", "--force", "-k", "SRC.TQ", "OLD.TQ"},
       2,
       "tq: --force and --keep-old-files cannot be given together (see tq convert --help)\n"},
      {{"extract", "--keep-old-files", "SRC.TQ"}, 1, "tq: will not replace A.TXT: it exists (-k)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
#ifndef TQ_CONVERT
    if (c.arguments.front() == "convert") {
      continue;
    }
#endif
    // Written afresh for each case and compared afterwards, so a refusal must neither alter a file
    // nor add one.
    const Files before = {{"A.TXT", "a"}, {"EMPTY.TQ", ""}, {"OLD.TQ", "old"}, {"SRC.TQ", archive}};
    for (const auto& [name, bytes] : before) {
      test::writeFile(name, bytes);
    }
    const test::ProcessResult run = test::runProgram(TQ_PATH, c.arguments, "");
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, test::hostText(c.err));
    EXPECT_EQ(test::folderContents("."), before);
  }
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"create", "-k", "NEW.TQ", "A.TXT"}, {"convert", "-k", "SRC.TQ", "NEW.TQ"}}) {
#ifndef TQ_CONVERT
    if (arguments.front() == "convert") {
      continue;
    }
#endif
    // Without this, the NEW.TQ made by create would have convert -k refuse. In the first pass
    // there is nothing to remove, which is no error.
    std::filesystem::remove("NEW.TQ");
    const test::ProcessResult run = test::runProgram(TQ_PATH, arguments, "");
    EXPECT_EQ(run.status, 0) << run.err;
    // One expected value serves both commands, since SRC.TQ holds the same single member, A.TXT
    // with "a", that create packs from the folder.
    EXPECT_EQ(test::readFile("NEW.TQ"), archive);
  }
}

}  // namespace
}  // namespace tq::cli
