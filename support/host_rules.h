// What the tools' output looks like on the host the tests run on, and the
// devices a test can use to make a read or a write fail.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tq::test {

// The line end of the host's text streams: standard output and the list file
// tqsplit writes. Stated here on its own, not taken from the code under test.
#ifdef _WIN32
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

// The text as the host's text streams carry it: each "\n" as kLineEnd.
std::string hostText(std::string_view text);

// Whether the tests run under wine, which shows the Unix files on drive Z:.
bool onWine();

// A device that accepts no byte, so every write to it fails (disk full), and
// the folder that holds it under its plain name "full"; nullopt on a host
// without one (Windows proper).
std::optional<std::string> fullDevice();
std::optional<std::string> fullDeviceFolder();
// A device that reads as an endless run of zero bytes.
std::optional<std::string> zeroDevice();

}  // namespace tq::test
