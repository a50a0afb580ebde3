#include "host/names.h"

namespace tq::host {

std::string shown(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string result;
  result.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
      result += "\\x";
      result += kHex[byte >> 4];
      result += kHex[byte & 0x0F];
    } else {
      result += c;
    }
  }
  return result;
}

std::string hostPath(std::string_view memberName) {
  std::string path(memberName);
#ifndef _WIN32
  for (char& c : path) {
    if (c == '\\') {
      c = '/';
    }
  }
#endif
  return path;
}

}  // namespace tq::host
