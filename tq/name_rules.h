// Which stored names tq takes, and when two names are the same member.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tq::cli {

// Why a stored name may not be unpacked on this host, as the DOS extractors
// refuse it: "" when it may.
std::string extractRefusal(std::string_view stored);

// Why a name may not be stored in an archive tq writes: it must unpack with
// tq and with both DOS extractors on any host, and fit the name field.
std::string storeRefusal(std::string_view stored);

// The most members a framed archive holds: tqpak's table has 1024 entries,
// its terminator included.
inline constexpr std::uint32_t kMaxFramedMembers = 1023;

// Two members of which one would be a file where the other needs a folder
// (SUB and SUB\X): the file's index and the index of the one below it.
struct FolderClash {
  std::size_t file;
  std::size_t below;
};
// The first such pair among names that pass the refusals above, comparing
// their folder parts with `\` read as `/`, empty and `.` parts dropped, and
// ASCII case folded when ignoreCase.
std::optional<FolderClash> folderClash(const std::vector<std::string_view>& names, bool ignoreCase);

// The same bytes once ASCII letters are folded to one case and `\` is read
// as `/`.
bool sameNameFolded(std::string_view one, std::string_view other);

// For each name that an earlier one equals by sameNameFolded, the index of
// the first such earlier one, by the later one's index; the others have
// none. Found by sorting, not by comparing each pair: 1023 names cost a
// thousand comparisons, not half a million.
std::vector<std::optional<std::size_t>> earlierTwins(const std::vector<std::string_view>& names);

}  // namespace tq::cli
