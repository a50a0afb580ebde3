#include "tq/name_rules.h"

#include "format/layout.h"
#include "format/member_name.h"
#include "host/console.h"

namespace tq::cli {
namespace {

std::string pathRefusal(std::string_view stored, bool refuseDeviceNames) {
  switch (format::checkMemberName(stored, refuseDeviceNames)) {
    case format::NameProblem::none:
      break;
    case format::NameProblem::empty:
      return "it is empty";
    case format::NameProblem::absolute:
      return "it is an absolute path";
    case format::NameProblem::drive:
      return "it names a drive";
    case format::NameProblem::parent:
      return "it leads out of the folder";
    case format::NameProblem::reservedDevice:
      return "it names a device";
  }
  if (format::holdsControlByte(stored)) {
    return "it holds a control character";
  }
  return {};
}

char folded(char c) {
  if (c >= 'a' && c <= 'z') {
    return static_cast<char>(c - 'a' + 'A');
  }
  return c == '\\' ? '/' : c;
}

}  // namespace

std::string extractRefusal(std::string_view stored) { return pathRefusal(stored, host::kDeviceNamesReserved); }

std::string storeRefusal(std::string_view stored) {
  std::string reason = pathRefusal(stored, true);
  if (!reason.empty()) {
    return reason;
  }
  if (format::breaksAListWord(stored)) {
    return "it holds a blank, which tqsplit refuses";
  }
  if (stored.size() > format::kMaxNameLength) {
    return "it is longer than 12 bytes";
  }
  return {};
}

bool sameNameFolded(std::string_view one, std::string_view other) {
  if (one.size() != other.size()) {
    return false;
  }
  for (std::size_t i = 0; i < one.size(); ++i) {
    if (folded(one[i]) != folded(other[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace tq::cli
