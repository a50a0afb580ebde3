// The byte layout of a TQ file: constants and little-endian accessors.
// Everything that knows where a byte sits in an archive lives in format/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tq::format {

inline constexpr std::size_t kSizeWordBytes = 2;
inline constexpr std::size_t kEntrySize = 17;
inline constexpr std::size_t kOffsetField = 0;  // offset of the 32-bit offset inside an entry
inline constexpr std::size_t kOffsetFieldSize = 4;
inline constexpr std::size_t kNameField = 4;  // offset of the name inside an entry
inline constexpr std::size_t kNameFieldSize = 13;
inline constexpr std::size_t kMaxNameLength = kNameFieldSize - 1;  // the NUL takes one byte
inline constexpr std::size_t kFrameLengthSize = 4;                 // framed layout's length field

// The byte that ends a text as DOS editors write it, and that DOS `copy` and
// old transfers leave behind a file.
inline constexpr std::uint8_t kCtrlZ = 0x1A;

// Largest position a 32-bit offset can hold.
inline constexpr std::uint64_t kMaxPosition = 0xFFFFFFFFu;

using Bytes = std::span<std::uint8_t>;
using ConstBytes = std::span<const std::uint8_t>;

// Little-endian by shifts, so the host's byte order never matters.
constexpr std::uint16_t readU16(ConstBytes block, std::size_t at) {
  return static_cast<std::uint16_t>(block[at] | (block[at + 1] << 8));
}

constexpr std::uint32_t readU32(ConstBytes block, std::size_t at) {
  return static_cast<std::uint32_t>(block[at]) | (static_cast<std::uint32_t>(block[at + 1]) << 8) |
         (static_cast<std::uint32_t>(block[at + 2]) << 16) | (static_cast<std::uint32_t>(block[at + 3]) << 24);
}

constexpr void writeU16(Bytes block, std::size_t at, std::uint16_t value) {
  block[at] = static_cast<std::uint8_t>(value & 0xFFu);
  block[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

constexpr void writeU32(Bytes block, std::size_t at, std::uint32_t value) {
  block[at] = static_cast<std::uint8_t>(value & 0xFFu);
  block[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFFu);
  block[at + 2] = static_cast<std::uint8_t>((value >> 16) & 0xFFu);
  block[at + 3] = static_cast<std::uint8_t>(value >> 24);
}

// Directory size D for n members: n entries and the terminator.
constexpr std::uint32_t directorySize(std::uint32_t members) {
  return static_cast<std::uint32_t>(kEntrySize) * (members + 1);
}

// Members in a directory of D bytes (D >= 17): D / 17 - 1, integer division.
constexpr std::uint32_t memberCount(std::uint32_t directoryBytes) {
  return directoryBytes / static_cast<std::uint32_t>(kEntrySize) - 1;
}

// A size word some packer of TQ files writes: whole entries, at least the
// terminator's.
constexpr bool plausibleSizeWord(std::uint16_t sizeWord) {
  return sizeWord >= kEntrySize && sizeWord % kEntrySize == 0;
}

// Limits that follow from the size word: D fits 16 bits, and the plain-layout
// tools keep D within a signed 16-bit value.
inline constexpr std::uint32_t kMaxPlainDirectory = 32767;
inline constexpr std::uint32_t kMaxPlainMembers = memberCount(kMaxPlainDirectory);  // 1926

}  // namespace tq::format
