#include "tq/lib/which_format.h"

#include <array>
#include <cstdint>

#include "format/layout.h"

namespace tq::cli {
namespace {

struct Signature {
  std::uint64_t at;
  std::string_view bytes;
  OtherFormat format;
};

using namespace std::string_view_literals;

// The signatures of the formats and compression filters libarchive reads
// for convert, each where its format puts it. The binary cpio magic is also
// a size word, 29127 or 51057, that no TQ packer writes: neither is a
// multiple of 17.
constexpr Signature kSignatures[] = {
    {0, "PK\x03\x04"sv, OtherFormat::zip},
    {0, "PK\x05\x06"sv, OtherFormat::zip},  // a zip without entries
    {0, "7z\xbc\xaf\x27\x1c"sv, OtherFormat::sevenZip},
    {0, "070701"sv, OtherFormat::cpio},
    {0, "070702"sv, OtherFormat::cpio},
    {0, "070707"sv, OtherFormat::cpio},
    {0, "\xc7\x71"sv, OtherFormat::cpio},
    {0, "\x71\xc7"sv, OtherFormat::cpio},
    {0, "!<arch>\n"sv, OtherFormat::ar},
    {0, "Rar!\x1a\x07\x00"sv, OtherFormat::rar},
    {0, "Rar!\x1a\x07\x01\x00"sv, OtherFormat::rar},
    {0, "xar!"sv, OtherFormat::xar},
    {0, "MSCF\0\0\0\0"sv, OtherFormat::cab},
    {0, "WARC/"sv, OtherFormat::warc},
    {32768, "\001CD001\001"sv, OtherFormat::iso9660},
    {0, "\x1f\x8b\x08"sv, OtherFormat::gzip},
    {0, "BZh"sv, OtherFormat::bzip2},  // and a block size, checked below
    {0, "\xfd\x37zXZ\x00"sv, OtherFormat::xz},
    {0, "\x28\xb5\x2f\xfd"sv, OtherFormat::zstd},
    {0, "LZIP"sv, OtherFormat::lzip},
    {0, "\x04\x22\x4d\x18"sv, OtherFormat::lz4},
    {0, "\x02\x21\x4c\x18"sv, OtherFormat::lz4},
    {0, "\x1f\x9d"sv, OtherFormat::compress},
    {0, "\x89LZO\x00\x0d\x0a\x1a\x0a"sv, OtherFormat::lzop},
    {0, "LRZI"sv, OtherFormat::lrzip},
    {0, "GRZipII\x00\x02\x04:)"sv, OtherFormat::grzip},
};

constexpr std::size_t kTarHeader = 512;
constexpr std::size_t kTarMagicAt = 257;
constexpr std::size_t kTarChecksumAt = 148;
constexpr std::size_t kTarChecksumSize = 8;

using Head = std::array<std::uint8_t, kTarHeader>;

bool holds(format::ConstBytes found, std::uint64_t at, std::string_view bytes) {
  return found.size() >= at + bytes.size() &&
         std::equal(bytes.begin(), bytes.end(), found.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char expected, std::uint8_t got) { return static_cast<std::uint8_t>(expected) == got; });
}

// A ustar header (POSIX's "ustar\0" or GNU's "ustar ") whose checksum, the
// sum of its bytes with the checksum's own counted as blanks, is right.
bool isTar(format::ConstBytes header) {
  if (header.size() < kTarHeader ||
      (!holds(header, kTarMagicAt, "ustar\0"sv) && !holds(header, kTarMagicAt, "ustar "sv))) {
    return false;
  }
  std::uint64_t stored = 0;
  std::size_t k = kTarChecksumAt;
  const std::size_t end = kTarChecksumAt + kTarChecksumSize;
  while (k < end && header[k] == ' ') {
    ++k;
  }
  const std::size_t digits = k;
  for (; k < end && header[k] >= '0' && header[k] <= '7'; ++k) {
    stored = stored * 8 + (header[k] - '0');
  }
  if (k == digits) {
    return false;
  }
  std::uint64_t unsignedSum = 0;
  std::int64_t signedSum = 0;  // what some old tars wrote
  for (std::size_t i = 0; i < kTarHeader; ++i) {
    const std::uint8_t byte = i >= kTarChecksumAt && i < end ? ' ' : header[i];
    unsignedSum += byte;
    signedSum += static_cast<std::int8_t>(byte);
  }
  return stored == unsignedSum || static_cast<std::int64_t>(stored) == signedSum;
}

// Whether the first two bytes could be a TQ file's size word: a whole number
// of entries. A signature far into the file could lie in a TQ member's data,
// so it names the file only where its head cannot be a TQ file's.
bool couldBeTqHead(format::ConstBytes head) {
  if (head.size() < format::kSizeWordBytes) {
    return false;
  }
  return format::plausibleSizeWord(format::readU16(head, 0));
}

}  // namespace

std::optional<OtherFormat> otherFormatOf(const format::ReadAt& readAt) {
  // One read of the head, and one where an ISO 9660 image names itself.
  Head head{};
  const format::ConstBytes found = format::ConstBytes(head).first(readAt(0, head));
  for (const Signature& signature : kSignatures) {
    if (signature.at >= kTarHeader) {
      if (couldBeTqHead(found)) {
        continue;
      }
      std::array<std::uint8_t, 16> far{};
      const format::Bytes wanted = format::Bytes(far).first(signature.bytes.size());
      if (readAt(signature.at, wanted) == wanted.size() && holds(wanted, 0, signature.bytes)) {
        return signature.format;
      }
    } else if (holds(found, signature.at, signature.bytes)) {
      // bzip2's magic goes on with a block size, 1 to 9.
      if (signature.format == OtherFormat::bzip2 && (found.size() < 4 || found[3] < '1' || found[3] > '9')) {
        continue;
      }
      return signature.format;
    }
  }
  if (isTar(found)) {
    return OtherFormat::tar;
  }
  return std::nullopt;
}

std::string_view formatName(OtherFormat format) {
  switch (format) {
    case OtherFormat::zip:
      return "zip";
    case OtherFormat::sevenZip:
      return "7z";
    case OtherFormat::cpio:
      return "cpio";
    case OtherFormat::tar:
      return "tar";
    case OtherFormat::ar:
      return "ar";
    case OtherFormat::rar:
      return "RAR";
    case OtherFormat::xar:
      return "xar";
    case OtherFormat::cab:
      return "cab";
    case OtherFormat::warc:
      return "WARC";
    case OtherFormat::iso9660:
      return "ISO 9660";
    case OtherFormat::gzip:
      return "gzip";
    case OtherFormat::bzip2:
      return "bzip2";
    case OtherFormat::xz:
      return "xz";
    case OtherFormat::zstd:
      return "zstd";
    case OtherFormat::lzip:
      return "lzip";
    case OtherFormat::lz4:
      return "lz4";
    case OtherFormat::compress:
      return "compress";
    case OtherFormat::lzop:
      return "lzop";
    case OtherFormat::lrzip:
      return "lrzip";
    case OtherFormat::grzip:
      return "grzip";
  }
  return "zip";
}

}  // namespace tq::cli
