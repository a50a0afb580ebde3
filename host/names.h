// Names as they reach the file system; text/shown.h has them as messages
// show them.
#pragma once

#include <string>
#include <string_view>

namespace tq::host {

// The path a member name reaches. On DOS and Windows `\` separates folders;
// on POSIX hosts it is made `/` so that a name written on DOS means the same
// file here. The stored name itself is never changed.
std::string hostPath(std::string_view memberName);

}  // namespace tq::host
