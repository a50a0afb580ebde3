#include "tqpak/run.h"

namespace tq::tqpak {

void PakRun::say(std::string_view text) { (void)host::writeText(console_.out, text); }

int PakRun::fail(std::string_view message, int status) {
  (void)host::writeText(console_.err, message);
  return status;
}

int PakRun::giveUp(host::File& input, host::File& output) {
  (void)host::writeText(console_.err, "Choking...  Need space...\n");
  // Either may be closed already (a failed close brought us here); what the
  // closes report changes nothing now.
  (void)input.close();
  (void)output.close();
  (void)host::writeRaw(console_.err, "Panic.\r\n");
  return kGaveUp;
}

int PakRun::copy(host::CopySource input, std::uint64_t at, host::File& output, std::int32_t n,
                 format::ConstBytes head) {
  // Every byte of a partly accepted write is written again until it is taken,
  // so nothing is skipped and the data never shifts.
  const auto count = static_cast<std::uint64_t>(n > 0 ? n : 0);
  if (!copier_.copy(input, at, output, count, head).ok()) {
    return giveUp(input.file, output);
  }
  return kDone;
}

}  // namespace tq::tqpak
