// tq check --json through the built program: the whole object for a sound,
// a damaged, a cut and a two-way archive, and the damage map held against
// check --salvage's own lines.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/framed.h"
#include "tests/support/process.h"
#include "support/host_rules.h"
#include "support/scratch.h"

namespace tq::test {
namespace {

// Runs check --json on small archives built in memory and tests its output in two ways. One test
// holds the exit status, standard output and standard error to fixed text for four archives. The
// other cuts plain and framed archives short and pairs the damage map, entry by entry, with the
// lines check --salvage prints for the same file. Both take their cuts from kMembers, so a change
// to its sizes shifts the offsets and counts they rely on.
ProcessResult tq(const std::vector<std::string>& arguments) { return runProgram(TQ_PATH, arguments, ""); }

// In the plain archive the directory takes 70 bytes: two for the size word and 17 for each of four
// entries, one more than the members. The data then starts at 70, 170 and 3170, and 70 + 100 +
// 3000 + 7 gives the 3177 in the reports.
const Members kMembers = {{"A.TXT", patternBytes(100, 1)}, {"B.BIN", patternBytes(3000, 2)}, {"C.TXT", "the end"}};

struct JsonCase {
  std::string label;
  std::string archive;
  int status;
  std::string json;
};

class TqCheckJson : public ScratchTest {};

TEST_F(TqCheckJson, GivesTheWholeReport) {
  const std::string plain = plainArchive(kMembers);
  // The size word covers 17 bytes, a single entry, which leaves no member before the closing one;
  // reading on to the first empty entry finds A. Its offset 36 is 2 + 2 * 17, where the length 3
  // stands before abc.
  const std::string twoWays = u16le(17) + entry(36, "A") + entry(0, "") + u32le(3) + "abc";
  std::string inside = plain;
  inside[2] = 3;  // A.TXT's offset 3, inside the directory
  // The reports are compared as text, so the order of the keys counts too. The raw strings need
  // their delimiter j because one sentence ends in a parenthesis followed by a quote. In the cut
  // case B.BIN keeps 1000 - 170 = 830 bytes.
  const JsonCase cases[] = {
      {"sound", plain, 0,
       R"j({"form":1,"verdict":"sound","layout":"plain","members":3,"size":3177,"code_page":437,)j"
       R"j("other_reading":null,"problems":[],"notes":[],"damage_map":null,"damage_map_layout":null})j"},
      {"damaged", inside, 1,
       R"j({"form":1,"verdict":"problems","layout":null,"members":3,"size":3177,"code_page":437,)j"
       R"j("other_reading":null,"problems":[{"kind":"inside_directory","member":{"index":0,"name":"A.TXT"},)j"
       R"j("other":null,"sentence":"member A.TXT points inside the directory"}],"notes":[],"damage_map":null,"damage_map_layout":null})j"},
      {"cut", plain.substr(0, 1000), 1,
       R"j({"form":1,"verdict":"problems","layout":"plain","members":3,"size":1000,"code_page":437,)j"
       R"j("other_reading":null,"problems":[{"kind":"cut_short","member":{"index":1,"name":"B.BIN"},"other":null,)j"
       R"j("sentence":"the plain archive is cut short: the file ends at byte 1000, inside member B.BIN, whose 3000 )j"
       R"j(bytes at offset 170 run to byte 3170"}],"notes":[],"damage_map":[)j"
       R"j({"index":0,"name":"A.TXT","state":"whole","offset":70,"size":100,"present":100,"why":null,)j"
       R"j("sentence":null},{"index":1,"name":"B.BIN","state":"cut","offset":170,"size":3000,"present":830,)j"
       R"j("why":"cut","sentence":"the file ends at byte 1000, inside member B.BIN, whose 3000 bytes at offset 170 )j"
       R"j(run to byte 3170"},{"index":2,"name":"C.TXT","state":"missing","offset":3170,"size":0,"present":0,)j"
       R"j("why":"past_end","sentence":"the file ends at byte 1000, before member C.TXT at offset 3170"}],"damage_map_layout":"plain"})j"},
      {"two ways", twoWays, 1,
       R"j({"form":1,"verdict":"problems","layout":"empty","members":0,"size":43,"code_page":437,)j"
       R"j("other_reading":{"layout":"framed","members":1},"problems":[{"kind":"reads_two_ways","member":null,)j"
       R"j("other":null,"sentence":"reads two ways: the size word gives 0 members, which tqsplit unpacks as plain, )j"
       R"j(and the first empty entry 1 member, which tqpak unpacks as framed (--layout plain or --layout framed )j"
       R"j(says which to read)"}],"notes":[],"damage_map":null,"damage_map_layout":null})j"},
  };
  for (const JsonCase& c : cases) {
    SCOPED_TRACE(c.label);
    writeFile("T.TQ", c.archive);
    const ProcessResult run = tq({"check", "--json", "T.TQ"});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, hostText(c.json + "\n"));
    // Problems belong to the report, so nothing goes to standard error even where the status is 1.
    EXPECT_EQ(run.err, "");
  }
}

// Each member of the map is what salvage says of it: whole where it takes
// the member, and otherwise the very sentence it leaves it out with.
TEST_F(TqCheckJson, MapsTheDamageAsSalvageFindsIt) {
  const std::string plain = plainArchive(kMembers);
  const std::string framed = framedArchive(kMembers);
  // The plain cuts leave 80 of A.TXT's 100 bytes, 830 of B.BIN's 3000, and 2999 of them, one short
  // of whole.
  const std::string cuts[] = {plain.substr(0, 150),  plain.substr(0, 1000),  plain.substr(0, 3169),
                              framed.substr(0, 150), framed.substr(0, 3180), framed.substr(0, 3185)};
  for (const std::string& cut : cuts) {
    SCOPED_TRACE(cut.size());
    writeFile("T.TQ", cut);
    const ProcessResult salvaged = tq({"check", "--salvage", "T.TQ"});
    std::vector<std::string> lines;
    std::istringstream said(salvaged.out);
    for (std::string line; std::getline(said, line);) {
      if (line.ends_with('\r')) {
        line.pop_back();  // the host's line end
      }
      if (line.starts_with("T.TQ: --salvage ")) {
        // The prefix matched above is 16 characters long.
        lines.push_back(line.substr(16));
      }
    }
    const nlohmann::json report = nlohmann::json::parse(tq({"check", "--json", "T.TQ"}).out);
    // A null map has size 0 and would match an empty list of lines, so the type is checked first.
    ASSERT_TRUE(report["damage_map"].is_array());
    ASSERT_EQ(report["damage_map"].size(), lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const nlohmann::json& member = report["damage_map"][k];
      // The sentence is null for a whole member, and reading null as a string throws, so it is
      // read only in the other branch.
      const std::string line = member["state"] == "whole" ? "takes " + member["name"].get<std::string>()
                                                          : "leaves out: " + member["sentence"].get<std::string>();
      EXPECT_EQ(line, lines[k]);
      // Holds both ways: a whole member has all its bytes and a missing one has none, so neither
      // may pass for cut.
      EXPECT_EQ(member["state"] == "cut", member["present"] > 0 && member["present"] < member["size"]);
    }
  }
}

}  // namespace
}  // namespace tq::test
