// Names in the code page of the DOS machine that packed them, through the
// built program: listed, checked, extracted, converted to zip and back, and
// written by create, each in the code page -e names; what a code page cannot
// spell refused before the first write; and the leading dot part DOS list
// files wrote, dropped as the DOS tools drop it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "format/code_page.h"
#include "tests/support/framed.h"
#include "support/host_rules.h"
#include "tests/support/process.h"
#include "support/scratch.h"

namespace tq::test {
namespace {

ProcessResult tq(const std::vector<std::string>& arguments) { return runProgram(TQ_PATH, arguments, ""); }

class TqCodePage : public ScratchTest {};

// One name a code page, in a folder: its bytes as glibc's iconv spells them,
// the name decoded, and the folder and file extract writes. In 932, 936 and
// 950 the folder's letter has 0x5C for its second byte, which is no
// separator; a 0x5C alone is one, and shown as `\`.
struct Named {
  std::string page;
  std::string stored;
  std::string text;
  std::string folder;  // as extract writes it, "X/"
  std::string file;    // "X/Y.TXT"
  std::string back;    // the bytes a zip gives back, where it spells the separator `/`; "" for stored
};

const std::vector<Named> kNames = {
    {"866", "\x9f/\x8e\x92\x97\x85\x92.TXT", "Я/ОТЧЕТ.TXT", "Я/", "Я/ОТЧЕТ.TXT", ""},
    {"855", "\xe0/\xd7\xe6\xfc\xa9\xe6.TXT", "Я/ОТЧЕТ.TXT", "Я/", "Я/ОТЧЕТ.TXT", ""},
    {"737", "\x97/\x84\x8a\x8a\x80\x91.TXT", "Ω/ΕΛΛΑΣ.TXT", "Ω/", "Ω/ΕΛΛΑΣ.TXT", ""},
    {"869", "\xd5/\xa8\xb6\xb6\xa4\xcf.TXT", "Ω/ΕΛΛΑΣ.TXT", "Ω/", "Ω/ΕΛΛΑΣ.TXT", ""},
    {"850", "CAF\x90/\xb7\x90.TXT", "CAFÉ/ÀÉ.TXT", "CAFÉ/", "CAFÉ/ÀÉ.TXT", ""},
    {"858", "\xd5/PRIX.TXT", "€/PRIX.TXT", "€/", "€/PRIX.TXT", ""},
    {"932", "\x83\x5c/\x95\x5c\x8e\xa6.TXT", "ソ/表示.TXT", "ソ/", "ソ/表示.TXT", ""},
    {"932", "\x95\x5c\\\x83\x5c.TXT", "表\\ソ.TXT", "表/", "表/ソ.TXT", "\x95\x5c/\x83\x5c.TXT"},
    {"936", "\x88\x5c/\xd6\xd0\xce\xc4.TXT", "圽/中文.TXT", "圽/", "圽/中文.TXT", ""},
    {"950", "\xb3\x5c/\xa4\xa4\xa4\xe5.TXT", "許/中文.TXT", "許/", "許/中文.TXT", ""},
    {"949", "\xc7\xd1/\xb1\xb9\xbe\xee.TXT", "한/국어.TXT", "한/", "한/국어.TXT", ""},
};

TEST_F(TqCodePage, NamesOfEachCodePageListExtractAndConvertBackByteForByte) {
  for (const Named& c : kNames) {
    SCOPED_TRACE(c.page + " " + c.text);
    std::filesystem::remove_all("OUT");
    const std::string archive = plainArchive({{c.stored, "letter"}, {"README.TXT", "ascii"}});
    writeFile("A.TQ", archive);
    ProcessResult run = tq({"list", "-e", c.page, "A.TQ"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, hostText(c.text + "\nREADME.TXT\n"));
    run = tq({"check", "--code-page", c.page, "A.TQ"});
    EXPECT_EQ(run.status, 0) << run.out;

    run = tq({"extract", "-e", c.page, "-C", "OUT", "A.TQ"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(folderContents("OUT"), (Files{{c.folder, ""}, {c.file, "letter"}, {"README.TXT", "ascii"}}));
#ifdef TQ_CONVERT
    std::filesystem::remove("A.zip");
    std::filesystem::remove("B.TQ");
    run = tq({"convert", "-q", "-e", c.page, "A.TQ", "A.zip"});
    EXPECT_EQ(run.status, 0) << run.err;
    run = tq({"convert", "-q", "-e", c.page, "A.zip", "B.TQ"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile("B.TQ"), c.back.empty() ? archive : plainArchive({{c.back, "letter"}, {"README.TXT", "ascii"}}));
    run = tq({"list", "-e", c.page, "A.zip"});
    EXPECT_EQ(run.out, hostText(c.file + " -> " + c.file + "\nREADME.TXT -> README.TXT\n"));
#endif
  }
}

// Read in code page 437, a double-byte letter ending in 0x5C holds a
// separator, and the name a folder; in its own code page it is one letter.
// The bytes stored are given beside the names, for a script.
TEST_F(TqCodePage, TheCodePageTellsALetterFromASeparator) {
  writeFile("A.TQ", plainArchive({{"\x83\x5c\x83\x74\x83\x67.TXT", "x"}}));  // ソフト.TXT
  EXPECT_EQ(tq({"list", "A.TQ"}).out, hostText("â\\âtâg.TXT\n"));
  EXPECT_EQ(tq({"list", "-e", "932", "A.TQ"}).out, hostText("ソフト.TXT\n"));
  const ProcessResult run = tq({"extract", "-e", "932", "-C", "OUT", "A.TQ"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(folderContents("OUT"), (Files{{"ソフト.TXT", "x"}}));
  EXPECT_EQ(tq({"list", "--json", "-e", "932", "A.TQ"}).out,
            "{\"layout\":\"plain\",\"size\":37,\"code_page\":932,\"members\":[{\"name\":"
            "\"\\u30bd\\u30d5\\u30c8.TXT\",\"stored\":\"835c837483672e545854\",\"offset\":36,\"size\":1}]}" +
                hostText("\n"));
}

// Archives of five upper-case names packed in one code page each, and the
// confidence a note gives: "... confidence 0.93 ...".
struct Packed {
  format::CodePage page;
  std::vector<std::string> names;
};

const std::vector<Packed> kPacked = {
    {format::CodePage::cp866, {"ОТЧЕТ.TXT", "ПИСЬМО.DOC", "ДАННЫЕ.DBF", "ПРОГРАММ.EXE", "СЧЕТ\\ЯНВ.XLS"}},
    {format::CodePage::cp932, {"ソフト.TXT", "表示.DOC", "日本語.TXT", "データ.DAT", "書\\メモ.TXT"}},
    {format::CodePage::cp936, {"中文.TXT", "文件.DOC", "数据.DAT", "报告.TXT", "程\\说明.TXT"}},
};

std::string packedArchive(const Packed& packed) {
  std::vector<std::pair<std::string, std::string>> members;
  for (const std::string& name : packed.names) {
    members.emplace_back(format::encodeName(name, packed.page).value_or(name), name);
  }
  return plainArchive(members);
}

double noteConfidence(const std::string& err) {
  const std::size_t at = err.find("confidence ");
  return at == std::string::npos ? -1 : std::stod(err.substr(at + 11, 4));
}

// -e auto reads the names in the code page they were packed in, and says so;
// with no -e, list and check read them as 437 and say which page to give.
TEST_F(TqCodePage, AutoFindsTheCodePageOfFiveUpperCaseNames) {
  for (const Packed& c : kPacked) {
    const std::string page = std::to_string(format::codePageNumber(c.page));
    SCOPED_TRACE(page);
    std::filesystem::remove_all("OUT");
    writeFile("A.TQ", packedArchive(c));
    std::string listed;
    for (const std::string& name : c.names) {
      listed += name + "\n";
    }
    ProcessResult run = tq({"list", "-e", "auto", "A.TQ"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, hostText(listed));
    const std::string taken = "tq: note: names read as code page " + page + " (guessed, confidence ";
    EXPECT_EQ(run.err.substr(0, taken.size()), taken) << run.err;
    EXPECT_GE(noteConfidence(run.err), 0.8) << run.err;

    run = tq({"extract", "--code-page", "auto", "-C", "OUT", "A.TQ"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.substr(0, taken.size()), taken) << run.err;
    const Files out = folderContents("OUT");
    for (std::string name : c.names) {
      const std::string content = name;
      std::replace(name.begin(), name.end(), '\\', '/');
      EXPECT_EQ(out.count(name), 1U) << name;
      if (out.count(name) == 1) {
        EXPECT_EQ(out.at(name), content);
      }
    }

    for (const char* command : {"list", "check"}) {
      run = tq({command, "A.TQ"});
      EXPECT_EQ(run.status, 0) << run.err;
      const std::string hint = "tq: note: the names may be code page " + page + " (confidence ";
      EXPECT_EQ(run.err.substr(0, hint.size()), hint) << run.err;
      EXPECT_NE(run.err.find(hostText("): give -e " + page + "\n")), std::string::npos) << run.err;
    }
  }
}

// One letter above ASCII is no ground for a guess: list and check read it
// as 437 and say so; extract, convert and mount refuse before they write.
// Names all ASCII are 437 with nothing said.
TEST_F(TqCodePage, AWeakGuessIsRefusedBeforeTheFirstWrite) {
  writeFile("A.TQ", plainArchive({{"\x8e.TXT", "x"}, {"README.TXT", "ascii"}}));
  ProcessResult run = tq({"list", "-e", "auto", "A.TQ"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, hostText("Ä.TXT\nREADME.TXT\n"));
  EXPECT_EQ(run.err.substr(0, 42), "tq: note: names read as code page 437 (the") << run.err;
  run = tq({"extract", "-e", "auto", "-C", "OUT", "A.TQ"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, hostText("tq: cannot tell the code page of A.TQ's names: give --code-page\n"));
  EXPECT_FALSE(std::filesystem::exists("OUT"));
  std::filesystem::create_directory("OUT");
  run = tq({"extract", "-e", "auto", "-C", "OUT", "A.TQ"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(folderContents("OUT"), Files{});
#ifdef TQ_CONVERT
  run = tq({"convert", "-e", "auto", "A.TQ", "A.zip"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, hostText("tq: cannot tell the code page of A.TQ's names: give --code-page\n"));
  EXPECT_FALSE(std::filesystem::exists("A.zip"));
#endif
#ifdef TQ_MOUNT
  std::filesystem::create_directory("MNT");
  run = tq({"mount", "-e", "auto", "A.TQ", "MNT"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, hostText("tq: cannot tell the code page of A.TQ's names: give --code-page\n"));
  EXPECT_EQ(folderContents("MNT"), Files{});
#endif
#ifdef TQ_CONVERT
  // From another format, the names are text: nothing to guess from.
  writeFile("B.TQ", plainArchive({{"README.TXT", "ascii"}}));
  ASSERT_EQ(tq({"convert", "-q", "B.TQ", "B.zip"}).status, 0);
  run = tq({"convert", "-e", "auto", "B.zip", "D.TQ"});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_FALSE(std::filesystem::exists("D.TQ"));
#endif

  writeFile("B.TQ", plainArchive({{"README.TXT", "ascii"}}));
  for (const char* command : {"list", "check", "extract"}) {
    run = tq({command, "-e", "auto", "B.TQ"});
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_EQ(run.err.find("code page"), std::string::npos) << run.err;
  }
  // create stores names given as text: there is nothing to guess from.
  EXPECT_EQ(tq({"create", "-e", "auto", "C.TQ", "README.TXT"}).status, 2);
  EXPECT_FALSE(std::filesystem::exists("C.TQ"));
}

// A byte the code page does not define is refused with the member and the
// code page named, by every command that would write the name, before it
// writes anything.
TEST_F(TqCodePage, NamesTheCodePageCannotReadAreRefusedBeforeTheFirstWrite) {
  writeFile("A.TQ", plainArchive({{"OK.TXT", "ok"}, {"\xdb.TXT", "x"}}));  // 0xDB is none in 874
  const std::string named = "member \\xdb.TXT: it holds bytes that are no character of code page 874\n";
  ProcessResult run = tq({"extract", "-e", "874", "-C", "OUT", "A.TQ"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, hostText("tq: refusing " + named));
  EXPECT_FALSE(std::filesystem::exists("OUT"));
  run = tq({"check", "-e", "874", "A.TQ"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, hostText("A.TQ: " + named.substr(0, named.find(':')) + " has an unsafe name" +
                              named.substr(named.find(':'))));
  run = tq({"list", "--json", "-e", "874", "A.TQ"});
  EXPECT_NE(run.out.find("{\"name\":null,\"stored\":\"db2e545854\""), std::string::npos) << run.out;
  // Read in 437, where every byte is a letter, it unpacks.
  EXPECT_EQ(tq({"extract", "-C", "OUT", "A.TQ"}).status, 0);
  EXPECT_EQ(folderContents("OUT"), (Files{{"OK.TXT", "ok"}, {"\xe2\x96\x88.TXT", "x"}}));
#ifdef TQ_CONVERT
  run = tq({"convert", "-e", "874", "A.TQ", "A.zip"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, hostText("tq: cannot convert " + named));
  run = tq({"convert", "-e", "874", "A.TQ", "B.TQ"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, hostText("tq: cannot convert " + named));
  EXPECT_FALSE(std::filesystem::exists("A.zip"));
  EXPECT_FALSE(std::filesystem::exists("B.TQ"));
#endif
}

// create stores each name in the code page -e names, and the 12 bytes of
// the name field count the bytes stored: ten letters of 866 fit, though
// their UTF-8 takes sixteen bytes; six of 932 with .TXT take sixteen.
TEST_F(TqCodePage, CreateEncodesNamesAndCountsTheBytesStored) {
#ifdef _WIN32
  GTEST_SKIP() << "arguments reach Windows programs through the ANSI code page, which cannot spell these names";
#endif
  writeFile("ОТЧЕТ1.TXT", "report");
  writeFile("ソフトウェア.TXT", "software");
  ProcessResult run = tq({"create", "-e", "866", "R.TQ", "ОТЧЕТ1.TXT"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile("R.TQ"), plainArchive({{"\x8e\x92\x97\x85\x92"
                                             "1.TXT",
                                             "report"}}));

  run = tq({"create", "S.TQ", "ОТЧЕТ1.TXT"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, hostText("tq: cannot store ОТЧЕТ1.TXT: not a name code page 437 can spell\n"));
  run = tq({"create", "-e", "932", "S.TQ", "ソフトウェア.TXT"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(
      run.err,
      hostText("tq: cannot store ソフトウェア.TXT: it is longer than 12 bytes (--short-names would shorten it)\n"));
  EXPECT_FALSE(std::filesystem::exists("S.TQ"));
}

// A leading `.\` or `./` part, as a DOS list file may have written it, is
// dropped with one note where no other member then has the name; other dot
// and empty parts stay refused.
TEST_F(TqCodePage, ALeadingDotPartIsDroppedUnlessTheNameThenClashes) {
  struct Case {
    std::string label;
    Members members;
    int status;
    std::string err;
    Files written;
  };
  const std::string notApplied = " (a rule of tq's that tqsplit and tqpak do not apply)\n";
  const std::vector<Case> cases = {
      {"dropped, with one note",
       {{".\\X.TXT", "x"}, {"./SUB\\Y", "y"}, {"Z", "z"}},
       0,
       "tq: note: removing the leading .\\ or ./ from 2 member names\n",
       {{"X.TXT", "x"}, {"SUB/", ""}, {"SUB/Y", "y"}, {"Z", "z"}}},
      {"kept where another member has the name",
       {{".\\X.TXT", "x"}, {"X.TXT", "y"}},
       1,
       "tq: refusing member .\\X.TXT: it has an empty or . part" + notApplied,
       {}},
      {"a dot part elsewhere",
       {{"A\\.", "x"}},
       1,
       "tq: refusing member A\\.: it has an empty or . part" + notApplied,
       {}},
      {"an empty part after the dot",
       {{".\\\\B", "x"}},
       1,
       "tq: refusing member .\\\\B: it has an empty or . part" + notApplied,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all("OUT");
    writeFile("A.TQ", plainArchive(c.members));
    const ProcessResult run = tq({"extract", "-C", "OUT", "A.TQ"});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, hostText(c.err));
    EXPECT_EQ(std::filesystem::exists("OUT") ? folderContents("OUT") : Files{}, c.written);
    EXPECT_EQ(tq({"check", "A.TQ"}).status, c.status);
  }
}

}  // namespace
}  // namespace tq::test
