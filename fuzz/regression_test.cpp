// What the fuzz targets run, replayed in the normal suite through the same
// drivers: the seed corpus, and every input a fuzzer reported, each with the
// outcome it must have now.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/drivers.h"
#include "support/host_rules.h"
#include "support/scratch.h"

namespace tq::test {
namespace {

using Driver = fuzz::Run (*)(fuzz::Input);

const std::map<std::string, Driver> kDrivers{
    {"tqmake_list", fuzz::tqmakeList},     {"tqsplit", fuzz::tqsplitArchive}, {"tqpak_extract", fuzz::tqpakExtract},
    {"tqpak_list", fuzz::tqpakList},       {"tq_read", fuzz::tqRead},         {"contract", fuzz::contractUnpacked},
#ifdef TQ_CONVERT
    {"other_formats", fuzz::otherFormats},
#endif
};

class FuzzReplay : public ScratchTest {
 protected:
  // Runs the input through the target's driver in a folder of its own.
  fuzz::Run replay(const std::string& target, const std::filesystem::path& input) {
    const auto folder = scratch / ("run" + std::to_string(runNumber_++));
    std::filesystem::create_directory(folder);
    std::filesystem::current_path(folder);
    const std::string bytes = readFile(input);
    const fuzz::Run run = kDrivers.at(target)({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    std::filesystem::current_path(scratch.path());
    return run;
  }

 private:
  int runNumber_ = 0;
};

TEST_F(FuzzReplay, TheSeedCorpusRunsSoundly) {
  int inputs = 0;
  for (const auto& [target, driver] : kDrivers) {
    for (const auto& input : std::filesystem::directory_iterator(std::filesystem::path(FUZZ_CORPUS_DIR) / target)) {
      const fuzz::Run run = replay(target, input.path());
      EXPECT_EQ(run.problem, "") << target << " " << input.path().filename() << ": status " << run.status
                                 << "\nout: " << run.out << "\nerr: " << run.err;
      ++inputs;
    }
  }
  EXPECT_GT(inputs, 50);
}

TEST_F(FuzzReplay, TheMountTablesHoldOnTheReadersSeeds) {
  int inputs = 0;
  for (const std::string target : {"tq_read", "contract"}) {
    for (const auto& input : std::filesystem::directory_iterator(std::filesystem::path(FUZZ_CORPUS_DIR) / target)) {
      const std::string bytes = readFile(input.path());
      const fuzz::Run run = fuzz::mountTables({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
      EXPECT_EQ(run.problem, "") << target << " " << input.path().filename() << "\n" << run.out;
      ++inputs;
    }
  }
  EXPECT_GT(inputs, 50);
}

struct Found {
  std::string target;
  std::string input;  // under fuzz/found/TARGET/
  int status;
  std::optional<std::string> out;  // nullopt: not compared
  std::string err;
};

TEST_F(FuzzReplay, WhatTheFuzzersFound) {
  const Found cases[] = {
      // A stored name that is a line end: the list would have shown it as an
      // empty line, and a name with a blank as two other names.
      {"tqsplit", "name-is-a-line-end", 255,
       "TQ file to open? list file? " + hostText("couldn't create file \\x0a : it would not read back from the list\n"),
       ""},
      // A list that names the archive again and again: once each mention
      // stored the archive as it stood, doubling it, until a member was too
      // big; now a list naming the archive is refused before the archive is
      // created.
      {"tqpak_list", "list-names-the-archive-again", 4, "", hostText("Would overwrite a member: OUT.TQ\n")},
      // DOS names: `.\A` is the file A, a member stored as `.\TT` unpacks
      // into TT, and each is found under that path, not as a file named with a
      // backslash.
      {"tqmake_list", "dos-dot-slash", 0, "TQ file to create? list file? ", ""},
      {"tqpak_list", "dos-dot-slash", 0, std::nullopt, ""},
      {"tqsplit", "dos-dot-slash-twice", 0, "TQ file to open? list file? ", ""},
#ifdef TQ_CONVERT
      // The last entry's name has a character code page 437 cannot spell:
      // the spool was cut to the end of the last member, losing the bytes a
      // rename (--strip-components) would have stored.
      {"other_formats", "last-entry-not-code-page-437", 0, "A.TXT\n\xe6\x97\xa5/B.TXT\n", ""},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + "/" + c.input);
    const fuzz::Run run = replay(c.target, std::filesystem::path(FUZZ_FOUND_DIR) / c.target / c.input);
    EXPECT_EQ(run.problem, "");
    EXPECT_EQ(run.status, c.status);
    if (c.out) {
      EXPECT_EQ(run.out, *c.out);
    }
    EXPECT_EQ(run.err, c.err);
  }
}

}  // namespace
}  // namespace tq::test
