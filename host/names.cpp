/*
 * Copies a member name into a host path, swapping separators except on Windows.
 */
#include "host/names.h"

namespace tq::host {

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
