// What File does alike on every host, built on the calls that
// file_posix.cpp and file_windows.cpp make.
#include <cerrno>

#include "host/file.h"

namespace tq::host {

Result<std::size_t> File::readFull(std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const auto got = read(buffer.subspan(done));
    if (!got.ok()) {
      return {done, got.error};
    }
    if (got.value == 0) {
      break;
    }
    done += got.value;
  }
  return {done, 0};
}

Result<std::size_t> File::readAt(std::uint64_t position, std::span<std::uint8_t> buffer) {
  const auto at = seek(static_cast<std::int64_t>(position), Whence::start);
  if (!at.ok()) {
    return {0, at.error};
  }
  return readFull(buffer);
}

Status File::writeAll(std::span<const std::uint8_t> buffer) {
  while (!buffer.empty()) {
    const auto put = write(buffer);
    if (!put.ok()) {
      return {put.error};
    }
    if (put.value == 0) {
      return {ENOSPC};
    }
    buffer = buffer.subspan(put.value);
  }
  return {};
}

Status opensForReading(const std::string& name) {
  auto file = File::openForReading(name);
  return {file.error};
}

Result<std::uint64_t> File::tell() { return seek(0, Whence::current); }

Result<std::uint64_t> File::endBySeeking() {
  const auto here = tell();
  if (!here.ok()) {
    return here;
  }
  const auto end = seek(0, Whence::end);
  const auto back = seek(static_cast<std::int64_t>(here.value), Whence::start);
  if (!end.ok()) {
    return end;
  }
  if (!back.ok()) {
    return back;
  }
  return end;
}

}  // namespace tq::host
