// Names as the tools show them and as they reach the file system.
#pragma once

#include <string>
#include <string_view>

namespace tq::host {

// A name, list word, answer or argument as a message shows it: a byte from
// 0x00 to 0x1F becomes `\x` and two lower-case hex digits, so nothing read
// from a file or typed can drive the terminal; every other byte stays.
std::string shown(std::string_view bytes);

// The path a member name reaches. On DOS and Windows `\` separates folders;
// on POSIX hosts it is made `/` so that a name written on DOS means the same
// file here. The stored name itself is never changed.
std::string hostPath(std::string_view memberName);

}  // namespace tq::host
