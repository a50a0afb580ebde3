// Faults that every tool must meet with a failure status and a message, and
// never with a crash or a file outside the folder. Each fault is one table
// across the tools, run through the built programs, every file of a case's
// folder checked after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/calls.h"
#include "tests/support/framed.h"
#include "support/host_rules.h"
#include "tests/support/process.h"
#include "tests/support/run_case.h"
#include "support/scratch.h"

namespace tq::test {
namespace {

class Fault : public ScratchTest {};

#ifndef _WIN32
// Through a symbolic link, so that every file keeps the name it has in the
// case; Windows is left out for want of both.
const std::string kFull = "-> /dev/full";

TEST_F(Fault, AFullDeviceForEveryFileWritten) {
  const std::string plain = plainArchive({{"A", "abc"}, {"M", "data"}});
  const std::string framed = framedArchive({{"A", "abc"}, {"M", "data"}});
  const RunCase cases[] = {
      {"tqmake: the TQ file",
       {{"A", "abc"}, {"LIST", "A"}, {"T.TQ", kFull}},
       tqmake("T.TQ LIST"),
       255,
       kMakePrompts + "couldn't write TQ file T.TQ\n",
       ""},
      {"tqmake: the TQ file, from an empty list",
       {{"LIST", ""}, {"T.TQ", kFull}},
       tqmake("T.TQ LIST"),
       255,
       kMakePrompts + "couldn't write TQ file T.TQ\n",
       ""},
      {"tqsplit: the list",
       {{"T.TQ", plain}, {"LIST", kFull}},
       tqsplit("T.TQ LIST"),
       255,
       kSplitPrompts + "couldn't write list file LIST\n",
       ""},
      {"tqsplit: a member",
       {{"T.TQ", plain}, {"M", kFull}},
       tqsplit("T.TQ LIST"),
       255,
       kSplitPrompts + "couldn't write file M\n",
       "",
       {{"A", "abc"}, {"LIST", hostText("A\nM\n")}}},
      {"tqpak build: the archive",
       {{"A", "abc"}, {"LIST", "A"}, {"T.TQ", kFull}},
       tqpak({"T.TQ", "LIST"}),
       3,
       "",
       kGiveUp},
      {"tqpak build: the archive, of an empty member",
       {{"E", ""}, {"LIST", "E"}, {"T.TQ", kFull}},
       tqpak({"T.TQ", "LIST"}),
       3,
       "",
       kGiveUp},
      {"tqpak extract: a member",
       {{"T.TQ", framed}, {"M", kFull}},
       tqpak({"T.TQ"}),
       3,
       "A\nM\n",
       kGiveUp,
       {{"A", "abc"}}},
  };
  for (const auto& c : cases) {
    runCase(c);
  }
}
#endif

TEST_F(Fault, AFolderWhereAFileIsNamed) {
  const std::string plain = plainArchive({{"A", "abc"}, {"DIR", "data"}});
  const std::string framed = framedArchive({{"A", "abc"}, {"DIR", "data"}});
  const RunCase cases[] = {
      {"tqmake: the list", {{"DIR/", ""}}, tqmake("T.TQ DIR"), 255, kMakePrompts + "couldn't open list file DIR\n", ""},
      {"tqmake: a member",
       {{"DIR/", ""}, {"LIST", "DIR"}},
       tqmake("T.TQ LIST"),
       255,
       kMakePrompts + "Can't read file DIR : aborting \n",
       ""},
      {"tqmake: the TQ file",
       {{"DIR/", ""}, {"LIST", ""}},
       tqmake("DIR LIST"),
       255,
       kMakePrompts + "couldn't create TQ file DIR\n",
       ""},
      {"tqsplit: the TQ file",
       {{"DIR/", ""}},
       tqsplit("DIR LIST"),
       255,
       kSplitPrompts + "couldn't open file DIR\n",
       ""},
      {"tqsplit: the list",
       {{"DIR/", ""}, {"T.TQ", plain}},
       tqsplit("T.TQ DIR"),
       255,
       kSplitPrompts + "couldn't open list file DIR\n",
       ""},
      {"tqsplit: a member",
       {{"DIR/", ""}, {"T.TQ", plain}},
       tqsplit("T.TQ LIST"),
       255,
       kSplitPrompts + "couldn't create file DIR\n",
       "",
       {{"A", "abc"}, {"LIST", hostText("A\nDIR\n")}}},
      {"tqpak build: the list", {{"DIR/", ""}}, tqpak({"T.TQ", "DIR"}), 2, "", "Couldn't find DIR"},
      {"tqpak build: a member", {{"DIR/", ""}, {"LIST", "DIR"}}, tqpak({"T.TQ", "LIST"}), 2, "", "Couldn't find DIR"},
      {"tqpak build: the archive", {{"DIR/", ""}, {"LIST", ""}}, tqpak({"DIR", "LIST"}), 4, "", "Couldn't open DIR"},
      {"tqpak extract: the archive", {{"DIR/", ""}}, tqpak({"DIR"}), 2, "", "Couldn't find DIR"},
      {"tqpak extract: a member",
       {{"DIR/", ""}, {"T.TQ", framed}},
       tqpak({"T.TQ"}),
       4,
       "A\n",
       "Couldn't open DIR",
       {{"A", "abc"}}},
  };
  for (const auto& c : cases) {
    runCase(c);
  }
}

// A small archive of each layout, cut at every byte. Every cut fails with a
// message, except where the format cannot tell: a plain archive cut at or
// inside its last member, whose length is not stored.
TEST_F(Fault, APlainArchiveCutAtEveryByte) {
  const std::string whole = plainArchive({{"A", "abc"}, {"E", ""}, {"C", "xyz12"}});
  const std::size_t lastMember = whole.size() - 5;
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const bool canTell = cut < lastMember;
    // Refused before anything is created, or unpacked with C as far as it goes.
    const Files unpacked = canTell ? Files{}
                                   : Files{{"A", "abc"},
                                           {"E", ""},
                                           {"C", whole.substr(lastMember, cut - lastMember)},
                                           {"LIST", hostText("A\nE\nC\n")}};
    runCase({"tqsplit",
             {{"T.TQ", whole.substr(0, cut)}},
             tqsplit("T.TQ LIST"),
             canTell ? 255 : 0,
             kSplitPrompts + (canTell ? "TQ file T.TQ is damaged\n" : ""),
             "",
             unpacked});
  }
}

TEST_F(Fault, AFramedArchiveCutAtEveryByte) {
  const Members members{{"A", "abc"}, {"E", ""}, {"C", "xyz12"}};
  const std::string whole = framedArchive(members);
  const std::size_t directoryEnd = 2 + 17 * 4;
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    if (cut < directoryEnd) {
      runCase({"tqpak",
               {{"T.TQ", whole.substr(0, cut)}},
               tqpak({"T.TQ"}),
               3,
               "",
               hostText("Couldn't read directory\n"),
               {}});
      continue;
    }
    // The first member whose frame is not whole is named, and nothing is
    // unpacked: not even the members before it.
    std::string cutMember;
    std::size_t frameEnd = directoryEnd;
    for (const auto& [name, bytes] : members) {
      frameEnd += 4 + bytes.size();
      if (frameEnd > cut) {
        cutMember = name;
        break;
      }
    }
    runCase({"tqpak",
             {{"T.TQ", whole.substr(0, cut)}},
             tqpak({"T.TQ"}),
             3,
             "",
             hostText("Damaged frame: " + cutMember + "\n"),
             {}});
  }
}

// Names that lead out of the folder, in both layouts and both slash styles;
// each follows a sound member, and neither is written.
TEST_F(Fault, NamesThatLeaveTheFolder) {
  const std::string absolute = "/tmp/tqFAULT";
  std::filesystem::remove(absolute);
  struct Name {
    std::string name;
    std::string reason;  // tqsplit's
  };
  const Name names[] = {
      {"../UP", "it leads out of the folder"},        {"..\\UP", "it leads out of the folder"},
      {"SUB/../../UP", "it leads out of the folder"}, {"SUB\\..\\..\\UP", "it leads out of the folder"},
      {absolute, "it is an absolute path"},           {"\\tmp\\tqFAULT", "it is an absolute path"},
  };
  for (const auto& [name, reason] : names) {
    const Members members{{"A", "abc"}, {name, "escaped"}};
    runCase({"tqsplit " + name,
             {{"T.TQ", plainArchive(members)}, {"SUB/", ""}},
             tqsplit("T.TQ LIST"),
             255,
             kSplitPrompts + "couldn't create file " + name + " : " + reason + "\n",
             "",
             {}});
    runCase({"tqpak " + name,
             {{"T.TQ", framedArchive(members)}, {"SUB/", ""}},
             tqpak({"T.TQ"}),
             4,
             "",
             hostText("Unsafe name: " + name + "\n"),
             {}});
  }
  EXPECT_FALSE(exists(absolute));
  EXPECT_FALSE(test::exists(scratch / "UP"));
  EXPECT_FALSE(test::exists(scratch.path().parent_path() / "UP"));
}

}  // namespace
}  // namespace tq::test
