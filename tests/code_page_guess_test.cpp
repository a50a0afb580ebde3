// The guess at the code page of an archive's names, from the names alone:
// five upper-case names of each kind find their page; pages reading the
// names alike are given as such; a name or two above ASCII is no ground for
// a sure guess.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "format/code_page.h"
#include "format/code_page_guess.h"

namespace tq::format {
namespace {

std::vector<std::string> encoded(const std::vector<std::string>& texts, CodePage page) {
  std::vector<std::string> stored;
  for (const std::string& text : texts) {
    const auto bytes = encodeName(text, page);
    EXPECT_TRUE(bytes.has_value()) << text;
    stored.push_back(bytes.value_or(text));
  }
  return stored;
}

bool holds(const std::vector<CodePage>& pages, CodePage page) {
  return std::find(pages.begin(), pages.end(), page) != pages.end();
}

struct Sure {
  CodePage page;
  std::vector<std::string> names;
};

TEST(CodePageGuess, FindsThePageOfFiveUpperCaseNames) {
  const Sure cases[] = {
      {CodePage::cp866, {"ОТЧЕТ.TXT", "ПИСЬМО.DOC", "ДАННЫЕ.DBF", "ПРОГРАММ.EXE", "СЧЕТ\\ЯНВ.XLS"}},
      {CodePage::cp855, {"ОТЧЕТ.TXT", "ПИСЬМО.DOC", "ДАННЫЕ.DBF", "ПРОГРАММ.EXE", "СЧЕТ\\ЯНВ.XLS"}},
      {CodePage::cp932, {"ソフト.TXT", "表示.DOC", "日本語.TXT", "データ.DAT", "書\\メモ.TXT"}},
      {CodePage::cp936, {"中文.TXT", "文件.DOC", "数据.DAT", "报告.TXT", "程\\说明.TXT"}},
      {CodePage::cp950, {"中文.TXT", "文件.DOC", "資料.DAT", "報告.TXT", "程式\\說明.TXT"}},
      {CodePage::cp949, {"한국어.TXT", "문서.DOC", "자료.DAT", "보고서.TXT", "프로그램\\설명.TXT"}},
      {CodePage::cp852, {"ŁÓDŹ.TXT", "ŻÓŁW.DOC", "ŚLĄSK.DAT", "ČEŠTINA.TXT", "ŘEŘICHA\\PŘÍLOHA.TXT"}},
  };
  for (const Sure& c : cases) {
    SCOPED_TRACE(codePageNumber(c.page));
    const CodePageGuess guess = guessCodePage(encoded(c.names, c.page));
    EXPECT_FALSE(guess.ascii);
    EXPECT_EQ(codePageNumber(guess.page), codePageNumber(c.page));
    EXPECT_GE(guess.confidence, kConfidentGuess);
    EXPECT_LE(guess.confidence, 1.0);
  }
}

// Names that more than one page reads plausibly: the guess names the others,
// as reading them the same or as too close to tell apart.
TEST(CodePageGuess, GivesThePagesItCannotTellApart) {
  struct Case {
    CodePage packed;
    std::vector<std::string> names;
    CodePage guessed;
    std::vector<CodePage> same, close;
  };
  const Case cases[] = {
      // Upper-case Greek and Russian letters lie in the same bytes.
      {CodePage::cp737,
       {"ΕΛΛΑΣ.TXT", "ΓΡΑΜΜΑ.DOC", "ΣΤΟΙΧΕΙΑ.DAT", "ΑΝΑΦΟΡΑ.TXT", "ΕΡΓΑ\\ΛΟΓΟΙ.TXT"},
       CodePage::cp737,
       {},
       {CodePage::cp866}},
      // 850, 857 and 858 differ in a few letters these names do not hold.
      {CodePage::cp850,
       {"ÅRHUS.TXT", "ÂGE\\ÆBLE.DOC", "NOËL.DAT", "ESPAÑA.TXT", "SÃO\\JOÃO.TXT"},
       CodePage::cp850,
       {CodePage::cp857, CodePage::cp858},
       {}},
      // € is the one letter 858 has for 850's dotless i.
      {CodePage::cp858, {"\u20AC.TXT"}, CodePage::cp850, {}, {CodePage::cp858}},
      // É is the same byte in every Western page, 437 among them.
      {CodePage::cp437,
       {"CAFÉ.TXT"},
       CodePage::cp437,
       {CodePage::cp850, CodePage::cp857, CodePage::cp858, CodePage::cp860, CodePage::cp861, CodePage::cp863,
        CodePage::cp865},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(codePageNumber(c.packed));
    const CodePageGuess guess = guessCodePage(encoded(c.names, c.packed));
    EXPECT_EQ(codePageNumber(guess.page), codePageNumber(c.guessed));
    for (const CodePage page : c.same) {
      EXPECT_TRUE(holds(guess.same, page)) << codePageNumber(page);
    }
    for (const CodePage page : c.close) {
      EXPECT_TRUE(holds(guess.close, page)) << codePageNumber(page);
    }
    EXPECT_LT(guess.confidence, kConfidentGuess);
  }
}

TEST(CodePageGuess, AsciiNamesAre437AndSure) {
  const std::vector<std::string> names = {"README.TXT", "SUB\\A.DAT"};
  const CodePageGuess guess = guessCodePage(names);
  EXPECT_TRUE(guess.ascii);
  EXPECT_EQ(guess.page, CodePage::cp437);
  EXPECT_EQ(guess.confidence, 1.0);
}

}  // namespace
}  // namespace tq::format
