// The names create and convert give members to fit a TQ file, over files
// and a real tree through the built program.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/host_rules.h"
#include "tests/support/process.h"
#include "support/scratch.h"

namespace tq::test {
namespace {

// The names of a plain TQ file's directory, the terminator left out.
std::vector<std::string> storedNames(const std::string& archive) {
  std::vector<std::string> names;
  const std::size_t directory =
      std::size_t{static_cast<unsigned char>(archive[0])} | std::size_t{static_cast<unsigned char>(archive[1])} << 8;
  for (std::size_t at = 2; at + 2 * 17 <= 2 + directory; at += 17) {
    names.push_back(archive.substr(at + 4, archive.find('\0', at + 4) - (at + 4)));
  }
  return names;
}

// Every name at most 12 bytes, no two alike once case is folded.
void expectNamesFit(const std::string& archive, std::size_t count) {
  const std::vector<std::string> names = storedNames(archive);
  EXPECT_EQ(names.size(), count);
  std::set<std::string> folded;
  for (const std::string& name : names) {
    EXPECT_LE(name.size(), 12u) << name;
    std::string upper = name;
    for (char& c : upper) {
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_TRUE(folded.insert(upper).second) << name;
  }
}

ProcessResult tq(const std::vector<std::string>& arguments) { return runProgram(TQ_PATH, arguments, ""); }

class TqRenamingFiles : public ScratchTest {};

// A name -s leaves nothing of drops its file; each file after it keeps its
// own bytes and size under its own name.
TEST_F(TqRenamingFiles, AFileDroppedByARuleTakesNothingOfTheNextOnesWithIt) {
  writeFile("A.TXT", "aaaaaaaaaa");
  writeFile("B.TXT", "bbb");
  writeFile("C.TXT", "cccccc");
  const ProcessResult run = tq({"create", "-s", "/A.TXT//", "X.TQ", "A.TXT", "B.TXT", "C.TXT"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile("X.TQ"), plainArchive({{"B.TXT", "bbb"}, {"C.TXT", "cccccc"}}));
}

#ifdef TQ_CONVERT
// A rename to a name the code page cannot spell is said as such, whatever
// the source's format: the name read was whole.
TEST_F(TqRenamingFiles, ARenameTheCodePageCannotSpellIsSaidSo) {
  writeFile("IN.TQ", plainArchive({{"b.txt", "b"}}));
  const ProcessResult run = tq({"convert", "-q", "-s", "/b/\xd0\x96/", "IN.TQ", "OUT.TQ"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, hostText("tq: cannot store \xd0\x96.txt: not a name code page 437 can spell\n"));
  EXPECT_FALSE(exists("OUT.TQ"));
#ifdef TQ_BSDTAR
  writeFile("b.txt", "b");
  ASSERT_EQ(runProgram(TQ_BSDTAR, {"-cf", "IN.tar", "b.txt"}, "").status, 0);
  const ProcessResult fromTar = tq({"convert", "-q", "-s", "/b/\xd0\x96/", "IN.tar", "OUT.TQ"});
  EXPECT_EQ(fromTar.status, 1);
  EXPECT_EQ(fromTar.err, hostText("tq: cannot store \xd0\x96.txt: not a name code page 437 can spell\n"));
  EXPECT_FALSE(exists("OUT.TQ"));
#endif
}
#endif

// A real tree of long names, copied into the scratch folder as doc/bash.
class TqRenaming : public ScratchTest {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // Under wine the tree is the Linux host's, its links and names as wine
    // shows them: not a tree of this host's.
    GTEST_SKIP() << "a real tree is the Linux host's here";
#endif
    if (!std::filesystem::is_directory(kTree)) {
      GTEST_SKIP() << kTree << " is missing: no real tree to pack";
    }
    std::filesystem::create_directories("doc");
    std::filesystem::copy(kTree, "doc/bash", std::filesystem::copy_options::recursive);
    for (const auto& entry : std::filesystem::recursive_directory_iterator("doc")) {
      files += entry.is_regular_file() ? 1U : 0U;
    }
  }
  static constexpr const char* kTree = "/usr/share/doc/bash";
  std::size_t files = 0;
};

TEST_F(TqRenaming, ARealTreePacksWithShortNamesTheSameEachTime) {
  const ProcessResult refused = tq({"create", "A.TQ", "doc"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(": it is longer than 12 bytes (--short-names with --flatten would shorten it)\n"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(exists("A.TQ"));

  const ProcessResult packed = tq({"create", "--short-names", "--flatten", "-v", "A.TQ", "doc"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const std::string archive = readFile("A.TQ");
  expectNamesFit(archive, files);
  // Each rename, then each name as it is written.
  for (const std::string& name : storedNames(archive)) {
    EXPECT_NE(packed.out.find(" -> " + name + "\n"), std::string::npos) << name;
  }
  EXPECT_NE(packed.out.find("doc\\bash\\copyright -> COPYRI~1\n"), std::string::npos) << packed.out;

  ASSERT_EQ(tq({"create", "-q", "--short-names", "--flatten", "B.TQ", "doc"}).status, 0);
  EXPECT_EQ(readFile("B.TQ"), archive);

  // From inside the folder, short names alone fit.
  const ProcessResult inside = tq({"create", "-C", "doc/bash", "--short-names", "C.TQ", "."});
  ASSERT_EQ(inside.status, 0) << inside.err;
  EXPECT_EQ(inside.out, "");
  expectNamesFit(readFile("C.TQ"), files);

  // -s first, then the short names; p prints its renames alone.
  const ProcessResult substituted =
      tq({"create", "-s", ",^doc/bash/\\(.*\\)\\.gz$,\\1.z,p", "-s", ",^doc/bash/,,", "--short-names", "D.TQ", "doc"});
  ASSERT_EQ(substituted.status, 0) << substituted.err;
  EXPECT_NE(substituted.out.find("doc\\bash\\NEWS.gz -> NEWS.z\n"), std::string::npos) << substituted.out;
  EXPECT_EQ(substituted.out.find("copyright"), std::string::npos) << substituted.out;
  const std::vector<std::string> names = storedNames(readFile("D.TQ"));
  EXPECT_NE(std::find(names.begin(), names.end(), "NEWS.z"), names.end());
}

TEST_F(TqRenaming, FlattenRefusesNamesItMakesOneBeforeAnythingIsWritten) {
  std::filesystem::copy("doc/bash", "doc/copy", std::filesystem::copy_options::recursive);
  const ProcessResult run = tq({"create", "--flatten", "--short-names", "A.TQ", "doc"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("tq: cannot store doc\\bash\\CHANGES.gz and doc\\copy\\CHANGES.gz both as CHANGES.gz\n"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(exists("A.TQ"));
  const ProcessResult badRule = tq({"create", "-s", "/a/\\1/", "A.TQ", "doc"});
  EXPECT_EQ(badRule.status, 2);
  EXPECT_EQ(badRule.err, hostText("tq: -s /a/\\1/: NEW names a group \\N that OLD does not have\n"));
}

#if defined(TQ_CONVERT) && defined(TQ_BSDTAR)
TEST_F(TqRenaming, ConvertOfATarWithLongNamesRenamesToFit) {
  ASSERT_EQ(runProgram(TQ_BSDTAR, {"-cf", "T.tar", "doc"}, "").status, 0);
  const ProcessResult refused = tq({"convert", "T.tar", "A.TQ"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("(--short-names with --flatten would shorten it)"), std::string::npos) << refused.err;

  const ProcessResult run = tq({"convert", "-q", "--short-names", "--flatten", "T.tar", "A.TQ"});
  ASSERT_EQ(run.status, 0) << run.err;
  expectNamesFit(readFile("A.TQ"), files);
  EXPECT_NE(run.err.find(", the names of " + std::to_string(files) + " members (renamed to fit; -v lists them)\n"),
            std::string::npos)
      << run.err;

  const ProcessResult verbose = tq({"convert", "-q", "-v", "--short-names", "--flatten", "T.tar", "B.TQ"});
  ASSERT_EQ(verbose.status, 0) << verbose.err;
  EXPECT_NE(verbose.out.find("doc/bash/copyright -> COPYRI~1\n"), std::string::npos) << verbose.out;
  EXPECT_EQ(readFile("B.TQ"), readFile("A.TQ"));

  // A TQ source is renamed the same way, and another format's target not.
  ASSERT_EQ(tq({"convert", "-s", "/~1/\\~9/", "A.TQ", "C.TQ"}).status, 0);
  for (const std::string& name : storedNames(readFile("C.TQ"))) {
    EXPECT_EQ(name.find("~1"), std::string::npos) << name;
  }
  const ProcessResult other = tq({"convert", "--flatten", "A.TQ", "D.tar"});
  EXPECT_EQ(other.status, 2);
  EXPECT_EQ(other.err,
            hostText("tq: -s, --flatten and --short-names rename the members of a TQ target, not of a tar archive\n"));
}
#endif

}  // namespace
}  // namespace tq::test
