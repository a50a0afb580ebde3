// The directory image: the directory's exact on-disk bytes, entry k at 17 * k,
// read and edited in place. The storage belongs to the caller (a vector in the
// interactive tools, a static table in tqpak).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "format/layout.h"

namespace tq::format {

class DirectoryImage {
 public:
  explicit DirectoryImage(Bytes bytes) : bytes_(bytes) {}

  // Whole entries the storage holds.
  std::size_t entries() const { return bytes_.size() / kEntrySize; }
  Bytes bytes() const { return bytes_; }
  Bytes entry(std::size_t k) const { return bytes_.subspan(k * kEntrySize, kEntrySize); }

  std::uint32_t offset(std::size_t k) const { return readU32(bytes_, k * kEntrySize + kOffsetField); }
  void setOffset(std::size_t k, std::uint32_t value) { writeU32(bytes_, k * kEntrySize + kOffsetField, value); }

  // The name up to its NUL; nullopt when the 13 bytes hold no NUL.
  std::optional<std::string_view> name(std::size_t k) const;
  bool hasName(std::size_t k) const { return bytes_[k * kEntrySize + kNameField] != 0; }

  // Stores the name and zero-fills the rest of the field. The name must be at
  // most 12 bytes and hold no NUL; returns false (field untouched) otherwise.
  bool setName(std::size_t k, std::string_view value);

 private:
  Bytes bytes_;
};

}  // namespace tq::format
