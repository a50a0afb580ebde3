// The directory image: entries edited in place, names read from their field.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "format/directory.h"
#include "format/layout.h"

namespace tq::format {
namespace {

TEST(DirectoryImageTest, EditsFieldsInPlaceAtSeventeenBytesAnEntry) {
  // Two members need 51 bytes, which the image sees as three entries; the last stays all zero and
  // serves below as the entry without a name. The image edits this vector directly, so the vector
  // must outlive it.
  std::vector<std::uint8_t> storage(directorySize(2), 0);
  DirectoryImage image(storage);
  ASSERT_EQ(image.entries(), 3u);
  ASSERT_TRUE(image.setName(0, "A"));
  image.setOffset(0, 53);
  // Twelve characters are the longest name that fits, because the thirteenth byte of the field has
  // to stay free for the NUL.
  ASSERT_TRUE(image.setName(1, "TWELVE.CHARS"));
  // An offset with its top bit set must come back unsigned and unchanged, and its four bytes begin
  // at 17, straight after the first entry with no padding.
  image.setOffset(1, 0xFEDCBA98u);

  const std::vector<std::uint8_t> expected = {
      53,  0,   0,   0,   'A', 0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x98, 0xBA, 0xDC, 0xFE, 'T', 'W', 'E', 'L', 'V',
      'E', '.', 'C', 'H', 'A', 'R', 'S', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0,    0,    0,    0,   0,   0,   0,
  };
  EXPECT_EQ(storage, expected);
  EXPECT_EQ(image.name(1).value(), "TWELVE.CHARS");
  EXPECT_EQ(image.offset(1), 0xFEDCBA98u);
  EXPECT_TRUE(image.hasName(1));
  // An entry that was never filled has no name by hasName, yet name still returns a value, the
  // empty string. A missing value is kept for a field with no NUL in it.
  EXPECT_FALSE(image.hasName(2));
  EXPECT_EQ(image.name(2).value(), "");
}

TEST(DirectoryImageTest, ShorterNameClearsTheRestOfTheField) {
  std::vector<std::uint8_t> storage(kEntrySize, 0);
  DirectoryImage image(storage);
  ASSERT_TRUE(image.setName(0, "LONGNAME.TXT"));
  ASSERT_TRUE(image.setName(0, "B"));
  // The loop starts one byte past the 'B'. Had setName written only a NUL after the new name, the
  // tail of LONGNAME.TXT would still lie in the bytes behind it.
  for (std::size_t i = kNameField + 1; i < kEntrySize; ++i) {
    EXPECT_EQ(storage[i], 0) << i;
  }
}

TEST(DirectoryImageTest, RefusesNamesThatDoNotFitAndReportsUnterminatedFields) {
  std::vector<std::uint8_t> storage(kEntrySize, 0);
  DirectoryImage image(storage);
  // Thirteen characters would fill the field and leave no byte for the NUL, so the name is refused
  // whole and not shortened.
  EXPECT_FALSE(image.setName(0, "THIRTEEN.CHAR"));
  // The length is given because a view built from the bare literal would stop at the NUL and pass
  // the valid name "A". Stored as it is, the name would read back as "A", so setName refuses it.
  EXPECT_FALSE(image.setName(0, std::string_view("A\0B", 3)));
  // Both refusals must leave the field as it was, here empty.
  EXPECT_FALSE(image.hasName(0));
  std::fill(storage.begin() + kNameField, storage.end(), std::uint8_t{'X'});
  EXPECT_FALSE(image.name(0).has_value());
}

// A name ends at its first NUL wherever that lies in the 13 bytes, whatever
// the bytes around it (0x01 behind a NUL and 0x80 or 0xFF before one are what
// a word-at-a-time search could misread), and the entries beside it do not count.
TEST(DirectoryImageTest, NameEndsAtTheFirstNulOfItsOwnField) {
  for (const std::uint8_t filler : {std::uint8_t{'A'}, std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
    // The last round, with nul equal to the field's size, places no NUL at all and expects no
    // name, though the next entry begins with zero bytes that a search running on would find.
    for (std::size_t nul = 0; nul <= kNameFieldSize; ++nul) {
      std::vector<std::uint8_t> storage(3 * kEntrySize, 0);  // the entries around hold NULs
      std::fill_n(storage.begin() + kEntrySize + kNameField, kNameFieldSize, filler);
      if (nul < kNameFieldSize) {
        // At nul 0 the field begins with its NUL, which gives a name that is present and empty,
        // not a missing one.
        storage[kEntrySize + kNameField + nul] = 0;
        // A second NUL behind the first, and 0x01 bytes after both.
        if (nul + 2 < kNameFieldSize) {
          storage[kEntrySize + kNameField + nul + 2] = 0;
          storage[kEntrySize + kNameField + nul + 1] = 0x01;
        }
      }
      // The image is a temporary, gone at the end of this statement. The name can still be used
      // because it points into storage, which lives until the end of the round.
      const auto name = DirectoryImage(storage).name(1);
      if (nul == kNameFieldSize) {
        EXPECT_FALSE(name.has_value()) << int{filler};
        continue;
      }
      ASSERT_TRUE(name.has_value()) << int{filler} << " " << nul;
      EXPECT_EQ(name->size(), nul) << int{filler};
      // The name must be a view of the field itself and not a copy, so it holds only as long as
      // the storage does. The casts to void pointers let the two byte types be compared as plain
      // addresses.
      EXPECT_EQ(static_cast<const void*>(name->data()), static_cast<const void*>(&storage[kEntrySize + kNameField]));
    }
  }
}

}  // namespace
}  // namespace tq::format
