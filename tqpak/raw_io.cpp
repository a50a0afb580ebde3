#include "tqpak/raw_io.h"

#include <array>

namespace tq::tqpak {
namespace {

std::array<std::uint8_t, kTableEntries * format::kEntrySize> tableBytes;

}  // namespace

void clearState() { tableBytes.fill(0); }

format::DirectoryImage table() { return format::DirectoryImage(tableBytes); }

void say(host::ByteOutput& stream, std::string_view text) { (void)host::writeText(stream, text); }

int fail(host::Console& console, std::string_view message, int status) {
  say(console.err, message);
  return status;
}

bool writeBytes(host::File& output, format::ConstBytes bytes) { return output.writeAll(bytes).ok(); }

bool writeU16(host::File& output, std::uint16_t value) {
  std::array<std::uint8_t, 2> bytes{};
  format::writeU16(bytes, 0, value);
  return writeBytes(output, bytes);
}

int giveUp(host::Console& console, host::File& input, host::File& output) {
  say(console.err, "Choking...  Need space...\n");
  // Either may be closed already (a failed close brought us here); what the
  // closes report changes nothing now.
  (void)input.close();
  (void)output.close();
  (void)host::writeRaw(console.err, "Panic.\r\n");
  return kGaveUp;
}

int copy(host::Console& console, host::Copier& copier, host::File& input, std::uint64_t at, host::File& output,
         std::int32_t n, format::ConstBytes head) {
  // Every byte of a partly accepted write is written again until it is taken,
  // so nothing is skipped and the data never shifts.
  const auto count = static_cast<std::uint64_t>(n > 0 ? n : 0);
  if (!copier.copy(input, at, output, count, head).ok()) {
    return giveUp(console, input, output);
  }
  return kDone;
}

}  // namespace tq::tqpak
