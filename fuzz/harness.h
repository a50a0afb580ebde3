// What every fuzz target shares: a fresh scratch folder for each input, and a
// guard on every file the tools open while they run.
#pragma once

#include "fuzz/drivers.h"

namespace tq::fuzz {

// Where a fuzzed name may lead while a tool runs. Inside the scratch folder
// anything goes; a file created anywhere else ends the run as a finding.
enum class Reach {
  // An extractor reads only its archive: any other open outside is a finding.
  archiveOnly,
  // A list names the files to read. Outside the scratch folder only the
  // harmless devices (/dev/null, /dev/zero, ...) open; every other file fails
  // to open as if it were unreadable, so that no fuzzed name reaches a
  // terminal, a disk or a device that blocks.
  listNames,
};

// Runs the driver on the input inside a fresh scratch folder with the guard
// on, and aborts (a finding for libFuzzer) when the run broke a rule.
void runInScratch(Input input, Run (*driver)(Input), Reach reach);

}  // namespace tq::fuzz
