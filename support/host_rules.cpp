/*
 * Gives tests the host's line ends and device paths, chosen when building and, on Windows, by a
 * check for wine at run time. The three public device functions rest on one folder lookup, so
 * without that folder each returns nullopt.
 */
#include "support/host_rules.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tq::test {

std::string hostText(std::string_view text) {
  std::string out;
  for (char c : text) {
    // A "\r" already in the text stays, so "\r\n" becomes "\r\r\n" on Windows.
    if (c == '\n') {
      out += kLineEnd;
    } else {
      out += c;
    }
  }
  return out;
}

bool onWine() {
#ifdef _WIN32
  const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  // Wine's ntdll exports this function; the one of Windows does not.
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

namespace {

// The Unix device folder, as this host names it.
std::optional<std::string> deviceFolder() {
#ifdef _WIN32
  if (onWine()) {
    return "Z:\\dev";
  }
  return std::nullopt;
#else
  return "/dev";
#endif
}

std::optional<std::string> device(std::string_view name) {
  const auto folder = deviceFolder();
  if (!folder) {
    return std::nullopt;
  }
#ifdef _WIN32
  return *folder + "\\" + std::string(name);
#else
  return *folder + "/" + std::string(name);
#endif
}

}  // namespace

std::optional<std::string> fullDevice() { return device("full"); }
std::optional<std::string> fullDeviceFolder() { return deviceFolder(); }
std::optional<std::string> zeroDevice() { return device("zero"); }

}  // namespace tq::test
