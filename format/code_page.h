// Names as DOS stored them, in the code page of the machine that packed
// them, and as today's hosts and formats spell them, in UTF-8. The lower
// half is ASCII in every code page; in the double-byte ones (932, 936, 949,
// 950) a lead byte and the byte after it are one letter, whatever that
// second byte would be alone (0x5C among them, which alone is `\`).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tq::format {

// Each by its number.
enum class CodePage : std::uint16_t {
  cp437 = 437,
  cp737 = 737,
  cp775 = 775,
  cp850 = 850,
  cp852 = 852,
  cp855 = 855,
  cp857 = 857,
  cp858 = 858,
  cp860 = 860,
  cp861 = 861,
  cp863 = 863,
  cp865 = 865,
  cp866 = 866,
  cp869 = 869,
  cp874 = 874,
  cp932 = 932,
  cp936 = 936,
  cp949 = 949,
  cp950 = 950,
};

// Every code page names can be in, in order of their numbers (437 first,
// the one DOS machines shipped with most).
std::span<const CodePage> codePages();
// The code page of that number ("866"), nullopt for one tq does not know.
std::optional<CodePage> codePageNumbered(std::string_view number);
inline unsigned codePageNumber(CodePage page) { return static_cast<unsigned>(page); }
bool isDoubleByte(CodePage page);

struct DecodedName {
  std::string text;   // UTF-8; a byte the code page does not define is kept as it is
  bool whole = true;  // every byte was a character of the code page
};
DecodedName decodeName(std::string_view bytes, CodePage page);
// nullopt when the text is not UTF-8 or holds a character the code page lacks.
std::optional<std::string> encodeName(std::string_view text, CodePage page);

// Code page 437, where every byte is a character.
std::string decodeCodePage437(std::string_view bytes);
std::optional<std::string> encodeCodePage437(std::string_view text);

}  // namespace tq::format
