// Checks on member names read from an archive, shared by every extractor.
// A stored name becomes a path; from an archive someone else made it must not
// reach outside the folder the user unpacks into.
#pragma once

#include <string_view>

namespace tq::format {

enum class NameProblem {
  none,
  empty,
  absolute,        // '/' or '\' first
  drive,           // "C:" and the like
  parent,          // a ".." component, '/' and '\' both separators
  reservedDevice,  // CON, PRN, AUX, NUL, COM1-9, LPT1-9 (hosts that reserve them)
};

// refuseDeviceNames: whether the host turns such names into devices.
NameProblem checkMemberName(std::string_view name, bool refuseDeviceNames);

// Why a name with that problem is refused, as the messages end: "it is an
// absolute path" and the like; "" for none.
std::string_view problemReason(NameProblem problem);

// A byte from 0x01 to 0x1F: DOS never allowed one in a file name, and
// shown on a terminal it can drive it.
bool holdsControlByte(std::string_view name);

// White space or a Ctrl-Z, which end a word of a list as tqmake reads it: a
// name holding one would come back from a list as other names.
bool breaksAListWord(std::string_view name);

// Whether two names, as a list or an argument gives them, spell the same path
// relative to the current folder: alike once `\` is read as `/` and leading
// `./` parts are dropped. Used where the file may not exist yet.
bool sameMemberPath(std::string_view one, std::string_view other);

}  // namespace tq::format
