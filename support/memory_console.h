// The console's streams in memory, for the tests and the fuzz targets that
// run a program in process.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/console.h"

namespace tq::test {

class MemoryInput final : public host::ByteInput {
 public:
  explicit MemoryInput(std::string_view bytes) : bytes_(bytes) {}
  int get() override { return next_ < bytes_.size() ? static_cast<unsigned char>(bytes_[next_++]) : host::kEndOfInput; }
  int error() const override { return 0; }

 private:
  std::string bytes_;
  std::size_t next_ = 0;
};

class MemoryOutput final : public host::ByteOutput {
 public:
  host::Status write(std::span<const std::uint8_t> bytes) override {
    text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return {};
  }
  std::string text;
};

}  // namespace tq::test
