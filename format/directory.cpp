#include "format/directory.h"

#include <algorithm>
#include <cstring>

namespace tq::format {

std::optional<std::string_view> DirectoryImage::name(std::size_t k) const {
  const auto field = bytes_.subspan(k * kEntrySize + kNameField, kNameFieldSize);
  const auto nul = std::find(field.begin(), field.end(), std::uint8_t{0});
  if (nul == field.end()) {
    return std::nullopt;
  }
  return std::string_view(reinterpret_cast<const char*>(field.data()), static_cast<std::size_t>(nul - field.begin()));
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
