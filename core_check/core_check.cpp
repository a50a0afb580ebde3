// The core libraries (format/, text/, tq's library and its words) linked
// into one program and run where they are built, em++ and node included: it
// reads an archive held in memory through the one reader, both ways, and
// prints it as `tq list -l` does; reads it again through tq's library, and
// a cut copy of it, worded as tq check words it; and writes it anew through
// the library's layout. Its status says whether each is what it should be.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "format/archive_reader.h"
#include "format/code_page.h"
#include "text/shown.h"
#include "tq/lib/archive.h"
#include "tq/lib/findings.h"
#include "tq/lib/packing.h"
#include "tq/words/findings.h"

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

// What tq check says of the archive cut short before its last byte.
constexpr const char* kCutFinding =
    "the framed archive is cut short: the file ends at byte 68, inside the frame of member CAF\xc3\x89.TXT at offset "
    "60, whose length, 5, runs it to byte 69";

std::string checked() {
  constexpr std::uint64_t cut = sizeof kArchive - 1;
  const format::ReadAt cutAt = [](std::uint64_t position, format::Bytes into) {
    return position >= cut
               ? 0
               : readAt(position,
                        into.first(static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), cut - position))));
  };
  const cli::ReadOutcome whole = cli::readTqArchive(readAt, sizeof kArchive, cli::AskedLayout::byRule);
  if (!whole.archive || whole.archive->layout != cli::Layout::framed || whole.archive->members.size() != 2) {
    return "tq's library does not read the archive as framed";
  }
  const cli::ReadOutcome read = cli::readTqArchive(cutAt, cut, cli::AskedLayout::byRule);
  for (const cli::Finding& finding : cli::findingsOf(read.archive, cli::AskedLayout::byRule, cli::HostNames{})) {
    if (finding.problem()) {
      return cli::findingSentence(finding, read.archive);
    }
  }
  return "tq's library finds nothing wrong with the cut archive";
}

// The two members again, from memory.
class MembersInMemory : public cli::MemberList {
 public:
  MembersInMemory() : members_{{"README.TXT", "README.TXT", 3}, {"CAF\xc3\x89.TXT", "CAF\x90.TXT", 5}} {}
  const std::vector<cli::PackedMember>& members() const override { return members_; }
  std::size_t readAt(std::size_t k, std::uint64_t offset, format::Bytes into) override {
    const std::string& bytes = k == 0 ? first_ : second_;
    const std::uint64_t left = offset >= bytes.size() ? 0 : bytes.size() - offset;
    const auto found = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), left));
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), found, into.begin());
    return found;
  }

 private:
  std::vector<cli::PackedMember> members_;
  std::string first_ = "abc";
  std::string second_ = "defgh";
};

bool writtenAnew() {
  MembersInMemory members;
  const cli::LaidOut laid = cli::layOut(members, true);
  std::vector<std::uint8_t> written;
  const bool done = laid.fault == cli::PackingFault::none &&
                    cli::writeLaidOut(laid, members, true, [&](std::span<const std::uint8_t> bytes) {
                      written.insert(written.end(), bytes.begin(), bytes.end());
                      return true;
                    });
  return done && std::equal(written.begin(), written.end(), std::begin(kArchive), std::end(kArchive));
}

}  // namespace

int main() {
  const std::string out = listing();
  std::fputs(out.c_str(), stdout);
  const std::string finding = checked();
  std::fputs((finding + "\n").c_str(), stdout);
  int status = 0;
  if (out != kExpected) {
    std::fputs("core check: not what the archive holds\n", stderr);
    status = 1;
  }
  if (finding != kCutFinding) {
    std::fputs("core check: not what tq check says of the cut archive\n", stderr);
    status = 1;
  }
  if (!writtenAnew()) {
    std::fputs("core check: the archive written anew differs\n", stderr);
    status = 1;
  }
  return status;
}
