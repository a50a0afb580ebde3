// Stored names as paths: joined by `\`, read apart at either separator.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "format/layout.h"
#include "format/member_name.h"
#include "format/stored_path.h"

namespace tq::format {
namespace {

// Whether the name policy finds a byte in the name that ends a list word.
bool breaksAListWord(std::string_view name) {
  const format::NameRefusals refusals = format::nameRefusals(name, false);
  return std::find(refusals.begin(), refusals.end(), format::NameRefusal::blank) != refusals.end();
}

TEST(StoredPathParts, JoinWithTheStoredSeparatorAndSplitAtEither) {
  EXPECT_EQ(joinedStoredPath("", "A.TXT"), "A.TXT");
  EXPECT_EQ(joinedStoredPath("DOCS\\OLD", "A.TXT"), "DOCS\\OLD\\A.TXT");
  struct Case {
    std::string_view path;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"", {}},
      {"A", {"A"}},
      {"A\\B/C", {"A", "B", "C"}},
      {"\\/A\\\\B//", {"A", "B"}},  // empty parts dropped, at either end too
  };
  for (const auto& c : cases) {
    EXPECT_EQ(storedPathParts(c.path), c.parts) << c.path;
  }
}

// The bytes that end a list word are the ones a stored name may not hold.
TEST(ListWords, EndAtWhiteSpaceAndCtrlZAsTheNameRuleRefuses) {
  for (int byte = 0; byte < 256; ++byte) {
    const bool ends =
        byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r' || byte == 0x1A;
    EXPECT_EQ(endsAListWord(byte), ends) << byte;
    EXPECT_EQ(breaksAListWord(std::string("A") + static_cast<char>(byte)), ends) << byte;
  }
  EXPECT_FALSE(endsAListWord(-1));  // the end of the input is no byte
}

TEST(SizeWord, IsPlausibleInWholeEntriesFromTheTerminatorsOn) {
  EXPECT_FALSE(plausibleSizeWord(0));
  EXPECT_FALSE(plausibleSizeWord(16));
  EXPECT_TRUE(plausibleSizeWord(17));
  EXPECT_FALSE(plausibleSizeWord(18));
  EXPECT_TRUE(plausibleSizeWord(34));
  EXPECT_FALSE(plausibleSizeWord(29127));  // binary cpio's magic
  EXPECT_FALSE(plausibleSizeWord(51057));
}

}  // namespace
}  // namespace tq::format
