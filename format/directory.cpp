#include "format/directory.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tq::format {

namespace {

std::uint64_t littleEndian64(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, bytes, sizeof word);
  } else {
    for (std::size_t i = 0; i < sizeof word; ++i) {
      word |= std::uint64_t{bytes[i]} << (8 * i);
    }
  }
  return word;
}

// A bit at the top of each zero byte of the word; above the first zero byte
// a byte of 0x01 may be marked too, so only the lowest mark is exact.
std::uint64_t zeroBytes(std::uint64_t word) { return (word - 0x0101010101010101u) & ~word & 0x8080808080808080u; }

}  // namespace

// Read for every entry by every reading, so the 13 bytes are looked at as two
// words rather than byte by byte.
std::optional<std::string_view> DirectoryImage::name(std::size_t k) const {
  static_assert(kNameFieldSize > 8 && kNameFieldSize <= 16);
  const auto field = bytes_.subspan(k * kEntrySize + kNameField, kNameFieldSize);
  const std::uint64_t front = zeroBytes(littleEndian64(field.data()));
  const std::uint64_t back = zeroBytes(littleEndian64(field.data() + kNameFieldSize - 8));
  std::size_t length = 0;
  if (front != 0) {
    length = static_cast<std::size_t>(std::countr_zero(front)) / 8;
  } else if (back != 0) {
    length = kNameFieldSize - 8 + static_cast<std::size_t>(std::countr_zero(back)) / 8;
  } else {
    return std::nullopt;
  }
  return std::string_view(reinterpret_cast<const char*>(field.data()), length);
}

bool DirectoryImage::setName(std::size_t k, std::string_view value) {
  if (value.size() > kMaxNameLength || value.find('\0') != std::string_view::npos) {
    return false;
  }
  const auto field = bytes_.subspan(k * kEntrySize + kNameField, kNameFieldSize);
  std::fill(field.begin(), field.end(), std::uint8_t{0});
  std::memcpy(field.data(), value.data(), value.size());
  return true;
}

}  // namespace tq::format
