// ASCII letters alone folded to one case, as names and extensions compare
// them; every other byte kept.
#pragma once

#include <string>
#include <string_view>

namespace tq::text {

inline std::string asciiLowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return lower;
}

}  // namespace tq::text
