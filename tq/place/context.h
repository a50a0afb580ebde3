// What every tq command shares: its streams, its statuses and the way it
// words a failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/clock.h"
#include "host/console.h"
#include "host/copy.h"
#include "tq/words/shown.h"

namespace tq::cli {

inline constexpr int kSucceeded = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;
// Standard output's reader has gone: the program ends by SIGPIPE, quietly,
// as a filter does (tq/main.cpp).
inline constexpr int kReaderGone = 128 + 13;

struct Context {
  host::Console& console;
  bool errorIsTerminal = false;  // where progress may be shown
  // Started without standard output: a command whose output is its result
  // fails before it reads anything.
  bool outputClosed = false;
  // One for the command, so that members read from one archive share its
  // mapped window instead of mapping one each.
  host::Copier copier{host::CopyWay::fastest};
  // Where an archive named - would come from or go: a terminal is refused.
  bool inputIsTerminal = false;
  bool inputClosed = false;  // an archive named - is then refused as closed
  bool outputIsTerminal = false;
  // Standard output carries an archive or a member's bytes: what say()
  // writes goes to standard error instead.
  bool outputCarriesData = false;
  // What progress is timed by (the steady clock in the program, one a test
  // steps in the tests); without one no progress is shown.
  host::Clock* clock = nullptr;
  // SIGPIPE was ignored when tq started: a reader gone is then a failed
  // write like any other, said and ending with kFailed.
  bool pipeSignalIgnored = true;
  // A write to standard output found its reader gone (and SIGPIPE was not
  // ignored at the start): nothing more is said, and the run ends with
  // kReaderGone.
  bool readerGone = false;
};

// Whether a write to standard output that failed with this error found its
// reader gone where that ends the run quietly; the caller then says
// nothing of it and fails.
bool readerHasGone(Context& context, int error);

// ": " and the host's reason for an error code.
std::string because(int error);

// Writes "tq: " and the sentence on standard error; returns kFailed.
int complain(Context& context, const std::string& sentence);
// Each sentence reported as complain does; kFailed when there was one.
int reportAll(Context& context, const std::vector<std::string>& problems);
// Writes "tq: note: " and the sentence on standard error.
void note(Context& context, const std::string& sentence);
// kFailed, reported, when standard output was closed at the start and the
// command's output is its result; kSucceeded otherwise.
int refuseClosedOutput(Context& context, bool outputIsResult);
// Writes text on standard output, or on standard error while standard
// output carries data. A failed write is reported and gives false: the
// command ends with kFailed.
bool say(Context& context, std::string_view text);

}  // namespace tq::cli
