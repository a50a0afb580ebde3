// How tq words the name policy of format/member_name.h, and when two names
// are the same member.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/code_page.h"
#include "format/member_name.h"

namespace tq::cli {

// What the file system members are unpacked to does with names: the rules
// of the host tq runs on (tq/place/host_names.h), or of any host a page's
// download may reach.
struct HostNames {
  bool deviceNamesReserved = false;  // CON, NUL.TXT name devices in every folder
  bool ignoreCase = false;           // SUB and sub are one file
  bool backslashKept = false;        // `\` separates folders as it is (else it is made `/`)
};

// Why a member's name, decoded (whole: every byte a character of its code
// page), may not be unpacked on this host: none when it may.
format::NameRefusal extractRefusal(std::string_view name, bool whole, const HostNames& host);
// Every kind of refusal of the decoded name, a name not whole first.
format::NameRefusals memberRefusals(std::string_view name, bool whole, const HostNames& host);

// The path below the target folder where extract writes the member: its
// decoded name with this host's separators.
std::string extractPath(std::string_view name, const HostNames& host);

// Why a name may not be stored in an archive tq writes: it must unpack with
// tq and with both DOS extractors on any host, and its bytes in the code
// page (stored) fit the name field.
format::NameRefusal storeRefusal(std::string_view name, std::string_view stored);

// Of a name's refusals, those where tq unpacks the name and one DOS tool
// refuses it while the other takes it.
std::vector<format::NameRefusal> dosToolsDiffer(std::span<const format::NameRefusal> refusals);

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
// Every file that is one, once, with the first member found below it.
std::vector<FolderClash> folderClashes(const std::vector<std::string_view>& names, bool ignoreCase);

// The names of an archive's members as extract, mount and convert write
// them: a leading `./` or `.\` part (or more than one) dropped, as tqsplit,
// tqpak and tar drop it, where the rest is a name no other member then has
// too (compared with ASCII case folded when ignoreCase); a name that would
// have another's keeps its dot, which the name policy refuses.
struct DotsDropped {
  std::vector<std::string> names;  // one a member, in order
  std::size_t dropped = 0;         // how many lost a leading dot part
};
DotsDropped withoutLeadingDots(const std::vector<std::string_view>& names, bool ignoreCase);
// The same bytes once ASCII letters are folded to one case and `\` is read
// as `/`.
bool sameNameFolded(std::string_view one, std::string_view other);

}  // namespace tq::cli
