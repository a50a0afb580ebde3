// tq list --hash and tq check --hash: the checksum lines coreutils' own
// tools check the extracted files against, and the field of list --json.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/framed.h"
#include "tests/support/process.h"
#include "support/scratch.h"
#include "tq/lib/manifest.h"
#include "tq/place/host_names.h"

namespace tq::test {
namespace {

TEST(TqManifest, NamesAreEscapedAsCoreutilsEscapesThem) {
  struct Case {
    std::string path;
    std::string line;
  };
  const Case cases[] = {
      {"DIR/A.TXT", "ab  DIR/A.TXT\n"}, {"A B", "ab  A B\n"}, {"A\\B", "\\ab  A\\\\B\n"}, {"A\nB", "\\ab  A\\nB\n"},
      {"A\rB\\", "\\ab  A\\rB\\\\\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cli::manifestLine("ab", c.path), c.line) << c.path;
  }
}

TEST(TqManifest, PathsAreTheOnesExtractWritesWithSlashes) {
  std::vector<cli::Member> members(3);
  members[0].name = ".\\A.TXT";
  members[1].name = "DIR\\SUB\\B";
  members[2].name = "C";
  EXPECT_EQ(cli::manifestPaths(members, cli::kHostNames), (std::vector<std::string>{"A.TXT", "DIR/SUB/B", "C"}));
}

// Only the files extract writes: no line for a name it refuses (.\A.TXT
// keeps its dot beside A.TXT, and the dot is refused), and of two members of
// one path the last, whose bytes the file ends with.
TEST(TqManifest, NamesEachFileExtractWritesOnce) {
  std::vector<cli::Member> members(5);
  members[0].name = "A.TXT";
  members[1].name = "..\\EVIL";
  members[2].name = ".\\A.TXT";
  members[3].name = "\x1b[2J";
  members[4].name = "a.txt";
  std::vector<const cli::Member*> picked;
  for (const cli::Member& member : members) {
    picked.push_back(&member);
  }
  const std::vector<std::string> hashes = {"h0", "h1", "h2", "h3", "h4"};
  EXPECT_EQ(cli::manifestLines(members, picked, hashes, cli::HostNames{}), "h0  A.TXT\nh4  a.txt\n");
  EXPECT_EQ(cli::manifestLines(members, picked, hashes, cli::HostNames{.ignoreCase = true}), "h4  a.txt\n");
}

#if defined(TQ_HASH) && !defined(_WIN32)

ProcessResult tq(const std::vector<std::string>& arguments) { return runProgram(TQ_PATH, arguments, ""); }

const Members kMembers = {
    {".\\A.TXT", "alpha\n"}, {"DIR\\B.BIN", patternBytes(300000, 7)}, {"E.DAT", ""}, {"DIR\\C", "gamma"}};

struct HashCase {
  std::string hash;
  std::string tool;
};

class TqHash : public ScratchTest, public ::testing::WithParamInterface<HashCase> {};

// The lines are byte for byte the tool's own over the extracted files, and
// the tool's -c checks them; of either layout.
TEST_P(TqHash, TheToolChecksTheExtractedFilesByTqsLines) {
  const HashCase& c = GetParam();
  for (const std::string& archive : {plainArchive(kMembers), framedArchive(kMembers)}) {
    writeFile("A.TQ", archive);
    std::filesystem::remove_all("out");
    ASSERT_EQ(tq({"extract", "-C", "out", "A.TQ"}).status, 0);
    const ProcessResult listed = tq({"list", "--hash", c.hash, "A.TQ"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err, "");
    const ProcessResult own = runHostProgram("sh", {"-c", "cd out && " + c.tool + " A.TXT DIR/B.BIN E.DAT DIR/C"}, "");
    EXPECT_EQ(listed.out, own.out);
    writeFile("A.sum", listed.out);
    const ProcessResult checked = runHostProgram("sh", {"-c", "cd out && " + c.tool + " --strict -c ../A.sum"}, "");
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_EQ(checked.out, "A.TXT: OK\nDIR/B.BIN: OK\nE.DAT: OK\nDIR/C: OK\n");

    // check prints the same lines before its verdict.
    const ProcessResult check = tq({"check", "--hash", c.hash, "A.TQ"});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_TRUE(check.out.starts_with(listed.out)) << check.out;
    EXPECT_EQ(check.out.substr(listed.out.size()).substr(0, 12), "A.TQ: sound,");

    // identify gives each file's own checksum, the archive's whole bytes.
    const ProcessResult identified = tq({"identify", "--json", "--hash", c.hash, "A.TQ", "out/DIR/B.BIN"});
    EXPECT_EQ(identified.status, 0) << identified.err;
    const ProcessResult whole = runHostProgram(c.tool, {"A.TQ", "out/DIR/B.BIN"}, "");
    std::size_t line = 0;
    for (std::size_t at = 0; at < whole.out.size(); at = whole.out.find('\n', at) + 1, ++line) {
      const std::string digest = whole.out.substr(at, whole.out.find(' ', at) - at);
      EXPECT_NE(identified.out.find("\"" + c.hash + "\":\"" + digest + "\"}"), std::string::npos) << identified.out;
    }
    EXPECT_EQ(line, 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(EachHash, TqHash,
                         ::testing::Values(HashCase{"md5", "md5sum"}, HashCase{"sha1", "sha1sum"},
                                           HashCase{"sha256", "sha256sum"}),
                         [](const auto& each) { return each.param.hash; });

TEST_F(ScratchTest, TqHashPicksMembersAndGivesJsonAField) {
  writeFile("A.TQ", plainArchive(kMembers));
  const ProcessResult picked = tq({"list", "--hash", "sha256", "A.TQ", "DIR"});
  EXPECT_EQ(std::count(picked.out.begin(), picked.out.end(), '\n'), 2);
  EXPECT_NE(picked.out.find("  DIR/B.BIN\n"), std::string::npos);
  EXPECT_NE(picked.out.find("  DIR/C\n"), std::string::npos);
  const ProcessResult json = tq({"list", "--json", "--hash", "md5", "A.TQ", "E.DAT"});
  EXPECT_NE(json.out.find("\"name\":\"E.DAT\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"md5\":\"d41d8cd98f00b204e9800998ecf8427e\""), std::string::npos) << json.out;
}

TEST_F(ScratchTest, TqHashRefusesWhatItCannotHash) {
  writeFile("A.TQ", plainArchive(kMembers));
  const ProcessResult unknown = tq({"list", "--hash", "crc32", "A.TQ"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("md5, sha1 or sha256"), std::string::npos) << unknown.err;
  const ProcessResult withLong = tq({"list", "-l", "--hash", "md5", "A.TQ"});
  EXPECT_EQ(withLong.status, 2);
}

#endif

}  // namespace
}  // namespace tq::test
