// The one writer of a TQ file over its member sources, in process: members
// taken from byte ranges of an open file come out as tqmake and tqpak lay
// them out, in either layout, and a source that fails mid-copy leaves
// neither the TQ file nor its temporary file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/folder.h"
#include "tests/support/framed.h"
#include "support/host_rules.h"
#include "support/memory_console.h"
#include "support/scratch.h"
#include "tq/place/tq_file_writer.h"

namespace tq::cli {
namespace {

using test::Files;

class MemberSources : public test::ScratchTest {
 protected:
  test::MemoryInput in{""};
  test::MemoryOutput out, err;
  host::Console console{in, out, err};
  Context context{console};

  // Members at the given (offset, length) ranges of SOURCE, written to T.TQ.
  int write(const std::vector<std::pair<std::string, std::pair<std::uint64_t, std::uint64_t>>>& ranges, bool framed,
            std::uint64_t claimedExtra = 0) {
    auto source = host::File::openForReading("SOURCE");
    EXPECT_TRUE(source.ok());
    auto folder = host::Folder::open("");
    EXPECT_TRUE(folder.ok());
    RangedMembers members(context.copier, source.value, "SOURCE");
    members.shownTarget = "T.TQ";
    for (const auto& [name, range] : ranges) {
      members.add({name, name, range.second + claimedExtra}, range.first);
    }
    const Destination destination{folder.value, "T.TQ", "T.TQ", false, false};
    return writeTqFile(context, {destination, framed, false, true}, members, {});
  }
};

TEST_F(MemberSources, RangesOfAFileWriteWhatThePackersWrite) {
  test::writeFile("SOURCE", "....abc..defgh..");
  const test::Members expected = {{"A", "abc"}, {"B", "defgh"}, {"E", ""}};
  struct Case {
    const char* label;
    bool framed;
    std::string archive;
  };
  const Case cases[] = {{"plain", false, test::plainArchive(expected)},
                        {"framed", true, test::framedArchive(expected)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(write({{"A", {4, 3}}, {"B", {9, 5}}, {"E", {0, 0}}}, c.framed), kSucceeded) << err.text;
    EXPECT_EQ(test::readFile("T.TQ"), c.archive);
    std::filesystem::remove("T.TQ");
  }
}

// The layout rule reads the members' bytes where they lie: four zero bytes
// would read as one empty frame.
TEST_F(MemberSources, ThePlainLayoutsRuleReadsTheMembersWhereTheyLie) {
  test::writeFile("SOURCE", std::string("ab\0\0\0\0cd", 8));
  EXPECT_EQ(write({{"Z", {2, 4}}}, false), kFailed);
  EXPECT_NE(err.text.find("it would read as framed (use --framed)"), std::string::npos) << err.text;
  EXPECT_EQ(write({{"Z", {2, 4}}}, true), kSucceeded) << err.text;
  EXPECT_EQ(test::readFile("T.TQ"), test::framedArchive({{"Z", std::string(4, '\0')}}));
}

TEST_F(MemberSources, ASourceThatEndsEarlyLeavesNothing) {
  test::writeFile("SOURCE", "abcdef");
  EXPECT_EQ(write({{"A", {0, 6}}}, false, 10), kFailed);
  EXPECT_EQ(err.text, test::hostText("tq: cannot read SOURCE: it shrank\n"));
  EXPECT_EQ(test::folderContents("."), (Files{{"SOURCE", "abcdef"}}));
}

// Names alike but for ASCII case and slash kind: each later one is refused
// as the earliest of them stored twice, in whatever order the names come;
// a name refused otherwise is left out of the comparison.
TEST(StoreProblems, ANameAlikeNamesTheEarliestInAnyOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::pair<std::size_t, std::size_t>> twice;  // member, the earlier one
  };
  const Case cases[] = {
      {"in order", {"A", "B", "b", "C"}, {{2, 1}}},
      {"out of order, three alike", {"b", "A", "B", "a", "b"}, {{2, 0}, {3, 1}, {4, 0}}},
      {"either slash", {"SUB\\Z", "sub/z", "SUB/A"}, {{1, 0}}},
      {"a refused name is not the earlier", {"X Y", "x y", "X"}, {}},
      {"none alike", {"C", "B", "A"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PackedMember> members;
    for (const std::string& name : c.names) {
      members.push_back({name, name, 0});
    }
    std::vector<std::pair<std::size_t, std::size_t>> twice;
    for (const StoreProblem& problem : storeProblems(members, false)) {
      if (problem.fault == StoreFault::twice) {
        twice.emplace_back(problem.member, problem.other);
      }
    }
    EXPECT_EQ(twice, c.twice);
  }
}

}  // namespace
}  // namespace tq::cli
