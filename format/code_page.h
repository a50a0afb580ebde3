// Names as DOS stored them, in code page 437, and as today's hosts and
// formats spell them, in UTF-8. Every byte decodes to one character.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tq::format {

std::string decodeCodePage437(std::string_view bytes);
// nullopt when the text is not UTF-8 or holds a character the code page lacks.
std::optional<std::string> encodeCodePage437(std::string_view text);

}  // namespace tq::format
