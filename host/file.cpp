// What File does alike on every host, built on the calls that
// file_posix.cpp and file_windows.cpp make.
#include <cerrno>

#include "host/file.h"

namespace tq::host {

Status File::writeAllAt(std::uint64_t offset, std::span<const std::uint8_t> buffer) {
  const auto moved = seek(static_cast<std::int64_t>(offset), Whence::start);
  if (!moved.ok()) {
    return {moved.error};
  }
  return writeAll(buffer);
}

namespace {

// Reads until the buffer is full or a read gives 0; readSome(rest, done)
// reads into what is left of it.
template <class ReadSome>
Result<std::size_t> fill(std::span<std::uint8_t> buffer, ReadSome&& readSome) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const auto got = readSome(buffer.subspan(done), done);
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

}  // namespace

Result<std::size_t> File::readFull(std::span<std::uint8_t> buffer) {
  return fill(buffer, [this](std::span<std::uint8_t> rest, std::size_t) { return read(rest); });
}

Result<std::size_t> File::readAt(std::uint64_t position, std::span<std::uint8_t> buffer) {
  return fill(buffer,
              [&](std::span<std::uint8_t> rest, std::size_t done) { return readSomeAt(position + done, rest); });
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
