// Which stored names tq takes, and when two names are the same member.
#pragma once

#include <string>
#include <string_view>

namespace tq::cli {

// Why a stored name may not be unpacked on this host, as the DOS extractors
// refuse it: "" when it may.
std::string extractRefusal(std::string_view stored);

// Why a name may not be stored in an archive tq writes: it must unpack with
// tq and with both DOS extractors on any host, and fit the name field.
std::string storeRefusal(std::string_view stored);

// The same bytes once ASCII letters are folded to one case and `\` is read
// as `/`.
bool sameNameFolded(std::string_view one, std::string_view other);

}  // namespace tq::cli
