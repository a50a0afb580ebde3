// tq extract --salvage and tq check on cut archives, through the built
// program: each layout cut at several points, what salvage takes compared
// file by file with the members it should be, and check's wording in the
// terms of the layout it reads.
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

// Plain: A.TXT at 87, SUB\B.BIN at 187, E.DAT and C.TXT at 3187, the end
// at byte 3237. Framed: the frames at 87, 191, 3195 and 3199, the end at 3253.
const Members kMembers = {
    {"A.TXT", patternBytes(100, 1)}, {"SUB\\B.BIN", patternBytes(3000, 2)}, {"E.DAT", ""}, {"C.TXT", "the last one"}};

Files extracted(std::size_t taken) {
  Files files = {{"OUT/", ""}};
  for (std::size_t k = 0; k < taken; ++k) {
    std::string name = kMembers[k].first;
    if (name == "SUB\\B.BIN") {
      files["OUT/SUB/"] = "";
      name = "SUB/B.BIN";
    }
    files["OUT/" + name] = kMembers[k].second;
  }
  return files;
}

struct CutCase {
  std::string label;
  bool framed;
  std::size_t cut;    // the bytes left
  std::size_t taken;  // the members salvage takes, from the first
  std::string check;  // check's line after "CUT.TQ: "
};

const CutCase kCuts[] = {
    {"plain, inside the first member", false, 150, 0,
     "the plain archive is cut short: the file ends at byte 150, inside member A.TXT, whose 100 bytes at offset 87 "
     "run to byte 187"},
    {"plain, inside the second", false, 1000, 1,
     "the plain archive is cut short: the file ends at byte 1000, inside member SUB\\B.BIN, whose 3000 bytes at "
     "offset 187 run to byte 3187"},
    {"plain, the second's last byte gone", false, 3186, 1,
     "the plain archive is cut short: the file ends at byte 3186, inside member SUB\\B.BIN, whose 3000 bytes at "
     "offset 187 run to byte 3187"},
    {"framed, inside the first frame's data", true, 150, 0,
     "the framed archive is cut short: the file ends at byte 150, inside the frame of member A.TXT at offset 87, "
     "whose length, 100, runs it to byte 191"},
    {"framed, inside the second", true, 1000, 1,
     "the framed archive is cut short: the file ends at byte 1000, inside the frame of member SUB\\B.BIN at offset "
     "191, whose length, 3000, runs it to byte 3195"},
    {"framed, inside the empty member's length", true, 3197, 2,
     "the framed archive is cut short: the file ends at byte 3197, inside the length of the frame of member E.DAT "
     "at offset 3195"},
    {"framed, before the last frame", true, 3199, 3,
     "the framed archive is cut short: the file ends at byte 3199, before the frame of member C.TXT at offset 3199"},
    {"framed, inside the last", true, 3210, 3,
     "the framed archive is cut short: the file ends at byte 3210, inside the frame of member C.TXT at offset 3199, "
     "whose length, 12, runs it to byte 3215"},
};

class TqSalvage : public ScratchTest {};

TEST_F(TqSalvage, TakesEveryMemberThatIsWholeAndNamesTheRest) {
  for (const CutCase& c : kCuts) {
    SCOPED_TRACE(c.label);
    ScratchDir folder;
    const std::string whole = c.framed ? framedArchive(kMembers) : plainArchive(kMembers);
    writeFile("CUT.TQ", whole.substr(0, c.cut));

    ProcessResult run = tq({"check", "CUT.TQ"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, hostText("CUT.TQ: " + c.check + "\n"));
    run = tq({"extract", "CUT.TQ"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, hostText("tq: CUT.TQ is damaged: " + c.check + "\n"));

    run = tq({"extract", "--salvage", "-C", "OUT", "CUT.TQ"});
    EXPECT_EQ(run.status, 1);
    // The first member left out is the one check names; each after it too.
    const std::string where = c.check.substr(c.check.find(": ") + 2);
    EXPECT_EQ(run.err.substr(0, run.err.find_first_of("\r\n")), "tq: left out: " + where);
    std::size_t lines = 0;
    for (const char byte : run.err) {
      lines += byte == '\n' ? 1 : 0;
    }
    EXPECT_EQ(lines, kMembers.size() - c.taken) << run.err;
    Files expected = c.taken == 0 ? Files{} : extracted(c.taken);
    expected["CUT.TQ"] = whole.substr(0, c.cut);
    EXPECT_EQ(folderContents("."), expected);
  }
}

TEST_F(TqSalvage, CheckListsWhatSalvageTakesAndMemberArgumentsPick) {
  writeFile("CUT.TQ", framedArchive(kMembers).substr(0, 1000));
  ProcessResult run = tq({"check", "--salvage", "CUT.TQ"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            hostText("CUT.TQ: the framed archive is cut short: the file ends at byte 1000, inside the frame of member "
                     "SUB\\B.BIN at offset 191, whose length, 3000, runs it to byte 3195\n"
                     "CUT.TQ: --salvage takes A.TXT\n"
                     "CUT.TQ: --salvage leaves out: the file ends at byte 1000, inside the frame of member SUB\\B.BIN "
                     "at offset 191, whose length, 3000, runs it to byte 3195\n"
                     "CUT.TQ: --salvage leaves out: the file ends at byte 1000, before the frame of member E.DAT at "
                     "offset 3195\n"
                     "CUT.TQ: --salvage leaves out: the file ends at byte 1000, before the frame of member C.TXT at "
                     "offset 3199\n"));

  // A member asked for that is whole: status 0; one left out: named, and
  // nothing written.
  run = tq({"extract", "--salvage", "-C", "OUT", "CUT.TQ", "a.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  run = tq({"extract", "--salvage", "-C", "OUT2", "CUT.TQ", "sub/b.bin"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, hostText("tq: left out: the file ends at byte 1000, inside the frame of member SUB\\B.BIN at "
                              "offset 191, whose length, 3000, runs it to byte 3195\n"));
  EXPECT_EQ(folderContents("."),
            (Files{{"CUT.TQ", readFile("CUT.TQ")}, {"OUT/", ""}, {"OUT/A.TXT", kMembers[0].second}}));
}

// An offset inside the directory fits neither layout: salvage takes the
// layout --layout names, and only then.
TEST_F(TqSalvage, WithoutALayoutToReadItRefusesUnlessOneIsGiven) {
  std::string archive = plainArchive({{"A.TXT", "alpha"}, {"B.TXT", "beta"}});
  archive[2] = 3;  // A.TXT's offset, inside the directory
  writeFile("T.TQ", archive);
  ProcessResult run = tq({"extract", "--salvage", "T.TQ"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, hostText("tq: cannot tell the layout of T.TQ to salvage it: member A.TXT points inside the "
                              "directory (--layout plain or --layout framed says which to read)\n"));
  run = tq({"check", "--salvage", "T.TQ"});
  EXPECT_EQ(run.out, hostText("T.TQ: member A.TXT points inside the directory\n"
                              "T.TQ: --salvage cannot tell its layout (--layout plain or --layout framed says which "
                              "to read)\n"));
  EXPECT_EQ(folderContents("."), (Files{{"T.TQ", archive}}));

  run = tq({"extract", "--salvage", "--layout", "plain", "T.TQ"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, hostText("tq: left out: member A.TXT points inside the directory\n"));
  EXPECT_EQ(folderContents("."), (Files{{"T.TQ", archive}, {"B.TXT", "beta"}}));
}

// Read as plain, a member whose next one lies before it has no length to
// take: it is left out, never written empty.
TEST_F(TqSalvage, APlainMemberWhoseNextLiesBeforeItIsLeftOut) {
  std::string archive = plainArchive({{"A.TXT", "alpha"}, {"B.TXT", "beta"}, {"C.TXT", "gamma"}});
  archive[2] = 80;  // A.TXT's offset, past B.TXT's at 75
  writeFile("T.TQ", archive);
  const ProcessResult run = tq({"extract", "--salvage", "--layout", "plain", "T.TQ"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, hostText("tq: left out: member A.TXT at offset 80 has no length: the member after it lies "
                              "before it\n"
                              "tq: left out: member B.TXT at offset 75 lies before the member ahead of it\n"));
  EXPECT_EQ(folderContents("."), (Files{{"T.TQ", archive}, {"C.TXT", "gamma"}}));
}

// Salvage of a sound archive is extract.
TEST_F(TqSalvage, ASoundArchiveIsExtractedWhole) {
  writeFile("T.TQ", plainArchive(kMembers));
  const ProcessResult run = tq({"extract", "--salvage", "-C", "OUT", "T.TQ"});
  EXPECT_EQ(run.status, 0) << run.err;
  Files expected = extracted(kMembers.size());
  expected["T.TQ"] = plainArchive(kMembers);
  EXPECT_EQ(folderContents("."), expected);
}

}  // namespace
}  // namespace tq::test
