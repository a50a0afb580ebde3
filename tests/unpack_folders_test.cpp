// The folders the DOS unpackers write their members into, through the built
// programs: each is found once by the check, so a folder swapped for a link
// afterwards sends nothing outside, and a low limit on open files still
// unpacks members spread over many folders.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/calls.h"
#include "tests/support/framed.h"
#include "support/host_rules.h"
#include "tests/support/process.h"
#include "support/scratch.h"
#include "tests/support/swapper.h"

#ifndef _WIN32
namespace tq::test {
namespace {

namespace fs = std::filesystem;

class UnpackFolders : public ScratchTest {};

enum class Tool { tqsplit, tqpak };

std::string archiveFor(Tool tool, const Members& members) {
  return tool == Tool::tqsplit ? plainArchive(members) : framedArchive(members);
}

Call unpackCall(Tool tool) { return tool == Tool::tqsplit ? tqsplit("T.TQ NAMES.LST") : tqpak({"T.TQ"}); }

// What a run that unpacked every member prints.
std::string printedForAll(Tool tool, const Members& members) {
  if (tool == Tool::tqsplit) {
    return kSplitPrompts;
  }
  std::string names;
  for (const auto& [name, bytes] : members) {
    names += name + "\n";
  }
  return hostText(names);
}

// The member's file as the tool makes it on this host (a DOS separator).
fs::path pathOf(const std::string& name) {
  std::string path = name;
  for (char& c : path) {
    c = c == '\\' ? '/' : c;
  }
  return path;
}

// Every file below the folder, links not followed.
std::size_t filesBelow(const fs::path& folder) {
  std::size_t count = 0;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    count += item.is_regular_file() ? 1u : 0u;
  }
  return count;
}

struct RaceCase {
  const char* label;
  Tool tool;
  int members;        // in S
  int foldersBefore;  // members of folders of their own, one each, before those in S
  std::optional<std::uint64_t> openFiles;
  int failure;  // the status of a member refused for a folder no longer the one checked
};

// WORK/S, the folder of the members, is exchanged with WORK/LINK, a link to
// OUTSIDE, again and again from the moment the first member appears until
// the tool ends. Every member goes to the folder the check found (wherever
// the exchanges left it), or, where the limit on open files keeps a folder
// from being held, is refused when its folder is no longer that one; no file
// lands in OUTSIDE.
TEST_F(UnpackFolders, AFolderSwappedForALinkAfterTheCheckSendsNothingOutside) {
  if (!canSwapNames()) {
    GTEST_SKIP() << "this host cannot exchange two names in one step";
  }
  const RaceCase cases[] = {
      {"tqsplit", Tool::tqsplit, 3000, 0, std::nullopt, 255},
      {"tqpak", Tool::tqpak, 1020, 0, std::nullopt, 4},
      {"tqsplit, 12 open files", Tool::tqsplit, 2000, 12, 12, 255},
      {"tqpak, 12 open files", Tool::tqpak, 1000, 12, 12, 4},
  };
  for (const RaceCase& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.openFiles && programsRunUnderEmulator()) {
      std::cout << "[ SKIPPED  ] " << c.label << ": the emulator's own files would count against the limit\n";
      continue;
    }
    Members members;
    for (int k = 0; k < c.foldersBefore; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "D%02d\\F", k);
      members.push_back({name, "d" + std::to_string(k)});
    }
    for (int k = 0; k < c.members; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "S\\F%04d", k);
      members.push_back({name, std::to_string(k)});
    }
    const std::string archive = archiveFor(c.tool, members);
    const fs::path outside = scratch / "OUTSIDE";
    const fs::path work = scratch / "WORK";
    for (int attempt = 0; attempt < 20; ++attempt) {
      SCOPED_TRACE(attempt);
      fs::remove_all(work);
      fs::remove_all(outside);
      fs::create_directories(work / "S");
      for (int k = 0; k < c.foldersBefore; ++k) {
        char folder[16];
        std::snprintf(folder, sizeof folder, "D%02d", k);
        fs::create_directory(work / folder);
      }
      fs::create_directory(outside);
      fs::create_directory_symlink(outside, work / "LINK");
      writeFile(work / "T.TQ", archive);
      const fs::path previous = fs::current_path();
      fs::current_path(work);
      // The tool at the priority of everything else on the machine: at the
      // lowest, two busy cores leave it no time at all, and the exchanges
      // come while it runs anyway, thousands of members long.
      Hostility slower;
      slower.openFileLimit = c.openFiles;
      Swapper swapper(work / "S", work / "LINK", work / pathOf(members.front().first));
      const ProcessResult run =
          runProgramUnder(slower, unpackCall(c.tool).program, unpackCall(c.tool).arguments, unpackCall(c.tool).input);
      swapper.stop();
      fs::current_path(previous);

      EXPECT_EQ(filesBelow(outside), 0u);
      const fs::path real = fs::is_symlink(work / "S") ? work / "LINK" : work / "S";
      std::size_t unpacked = 0;
      for (const auto& [name, bytes] : members) {
        const fs::path path = name[0] == 'S' ? real / pathOf(name).filename() : work / pathOf(name);
        if (!fs::exists(fs::symlink_status(path))) {
          break;
        }
        EXPECT_EQ(readFile(path), bytes) << name;
        ++unpacked;
      }
      if (run.status == 0) {
        EXPECT_EQ(unpacked, members.size());
        EXPECT_EQ(run.out, printedForAll(c.tool, members));
      } else {
        // Only where a folder cannot be held is it looked up again, and refused.
        EXPECT_TRUE(c.openFiles.has_value()) << run.out << run.err;
        ASSERT_LT(unpacked, members.size());
        const std::string refused = members[unpacked].first;
        EXPECT_EQ(run.status, c.failure);
        if (c.tool == Tool::tqsplit) {
          EXPECT_EQ(run.out, kSplitPrompts + "couldn't create file " + refused + "\n");
        } else {
          EXPECT_EQ(run.err, "Couldn't open " + refused);
        }
      }
    }
  }
}

// 40 folders, a member in each in turn, three times over, under a limit of
// 12 open files: more folders than the tool may hold, each found again at
// its member's turn. A link to a folder is followed and a member of a
// missing folder still fails at its turn, the members before it kept.
TEST_F(UnpackFolders, ALowLimitOnOpenFilesStillUnpacksMembersOfManyFolders) {
  if (programsRunUnderEmulator()) {
    GTEST_SKIP() << "the emulator's own files would count against the limit";
  }
  Members members;
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < 40; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "D%02d\\F%d", k, round);
      members.push_back({name, std::to_string(round * 40 + k)});
    }
    members.push_back({"TOP" + std::to_string(round), "top"});
    members.push_back({"L\\V" + std::to_string(round), "through the link"});
  }
  for (const Tool tool : {Tool::tqsplit, Tool::tqpak}) {
    for (const bool missingLast : {false, true}) {
      SCOPED_TRACE(std::string(tool == Tool::tqsplit ? "tqsplit" : "tqpak") + (missingLast ? ", missing last" : ""));
      Members all = members;
      if (missingLast) {
        all.push_back({"NONE\\X", "x"});
      }
      const fs::path work = scratch / (std::string(tool == Tool::tqsplit ? "SPLIT" : "PAK") + (missingLast ? "M" : ""));
      fs::create_directories(work);
      for (int k = 0; k < 40; ++k) {
        char folder[16];
        std::snprintf(folder, sizeof folder, "D%02d", k);
        fs::create_directory(work / folder);
      }
      fs::create_directory_symlink("D07", work / "L");
      writeFile(work / "T.TQ", archiveFor(tool, all));
      const fs::path previous = fs::current_path();
      fs::current_path(work);
      Hostility few;
      few.openFileLimit = 12;
      const ProcessResult run =
          runProgramUnder(few, unpackCall(tool).program, unpackCall(tool).arguments, unpackCall(tool).input);
      fs::current_path(previous);
      for (const auto& [name, bytes] : members) {
        EXPECT_EQ(readFile(work / pathOf(name)), bytes) << name;
      }
      if (!missingLast) {
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out, printedForAll(tool, members));
        EXPECT_EQ(run.err, "");
      } else if (tool == Tool::tqsplit) {
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.out, kSplitPrompts + "couldn't create file NONE\\X\n");
      } else {
        EXPECT_EQ(run.status, 4);
        EXPECT_EQ(run.out, printedForAll(tool, members));
        EXPECT_EQ(run.err, "Couldn't open NONE\\X");
      }
    }
  }
}

// A folder that lets others write in it but not list it (a drop box)
// takes members as it always did: the folder held needs no right to read it.
TEST_F(UnpackFolders, AFolderOthersMayWriteButNotListTakesMembers) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to run as another user";
  }
  fs::permissions(scratch.path(), fs::perms::all);
  for (const Tool tool : {Tool::tqsplit, Tool::tqpak}) {
    SCOPED_TRACE(tool == Tool::tqsplit ? "tqsplit" : "tqpak");
    const Members members{{"DROP\\A", "a"}, {"DROP/B", "b"}};
    fs::remove_all("DROP");
    fs::create_directory("DROP");
    fs::permissions("DROP", fs::perms::owner_all | fs::perms::others_write | fs::perms::others_exec);
    writeFile("T.TQ", archiveFor(tool, members));
    fs::remove("NAMES.LST");
    const ProcessResult run = runProgramUnder({.user = 65534, .group = 65534}, unpackCall(tool).program,
                                              unpackCall(tool).arguments, unpackCall(tool).input);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, printedForAll(tool, members));
    EXPECT_EQ(readFile("DROP/A"), "a");
    EXPECT_EQ(readFile("DROP/B"), "b");
  }
}

}  // namespace
}  // namespace tq::test
#endif
