// The core libraries (format/, text/) linked into one program and run where
// they are built, em++ and node included: it reads an archive held in memory
// through the one reader, both ways, and prints it as `tq list -l` does. Its
// status says whether what it read is what the archive holds.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "format/archive_reader.h"
#include "format/code_page.h"
#include "text/shown.h"

namespace {

using namespace tq;

// Two members, "abc" and "defgh", framed as tqpak writes them; the second
// name is CAF\x90.TXT, an E acute in code page 437.
constexpr std::uint8_t kArchive[] = {
    0x33, 0x00, 0x35, 0x00, 0x00, 0x00, 0x52, 0x45, 0x41, 0x44, 0x4d, 0x45, 0x2e, 0x54, 0x58, 0x54, 0x00, 0x00,
    0x00, 0x3c, 0x00, 0x00, 0x00, 0x43, 0x41, 0x46, 0x90, 0x2e, 0x54, 0x58, 0x54, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,
    0x00, 0x00, 0x00, 0x61, 0x62, 0x63, 0x05, 0x00, 0x00, 0x00, 0x64, 0x65, 0x66, 0x67, 0x68,
};

constexpr const char* kExpected =
    "framed, 2 members, 69 bytes\n"
    "53 3 README.TXT\n"
    "60 5 CAF\xc3\x89.TXT\n";

std::size_t readAt(std::uint64_t position, format::Bytes into) {
  if (position >= sizeof kArchive) {
    return 0;
  }
  const std::size_t found = std::min<std::size_t>(into.size(), sizeof kArchive - static_cast<std::size_t>(position));
  std::copy_n(kArchive + position, found, into.begin());
  return found;
}

std::string listing() {
  std::vector<std::uint8_t> plainImage;
  std::vector<std::uint8_t> framedImage;
  const format::ArchiveReading plain =
      format::readArchive(readAt, sizeof kArchive, format::kPlainReader, [&](std::size_t bytes) {
        plainImage.resize(bytes);
        return format::Bytes(plainImage);
      });
  const format::ArchiveReading framed = format::readArchive(
      readAt, sizeof kArchive, format::kFramedReader,
      [&](std::size_t bytes) {
        framedImage.resize(bytes);
        return format::Bytes(framedImage);
      },
      &plain);
  if (format::unpackedByTqsplit(plain) || !format::unpackedByTqpak(framed)) {
    return "the archive does not read as framed\n";
  }
  const format::DirectoryReading& directory = framed.directory;
  std::string out =
      "framed, " + std::to_string(directory.members) + " members, " + std::to_string(sizeof kArchive) + " bytes\n";
  for (std::uint32_t k = 0; k < directory.members; ++k) {
    const format::MemberBytes bytes = format::framedMemberBytes(directory, framed.layout, sizeof kArchive, readAt, k);
    const format::DecodedName name = format::decodeName(*directory.image.name(k), format::CodePage::cp437);
    out += std::to_string(directory.image.offset(k)) + " " + std::to_string(bytes.size) + " " +
           text::shown(name.text, text::kTq) + "\n";
  }
  return out;
}

}  // namespace

int main() {
  const std::string out = listing();
  std::fputs(out.c_str(), stdout);
  if (out != kExpected) {
    std::fputs("core check: not what the archive holds\n", stderr);
    return 1;
  }
  return 0;
}
