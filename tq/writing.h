// How tq puts a file in place: the existing target examined first, the new
// bytes written to a temporary file beside it and renamed over it when
// complete, so a failed or interrupted run leaves neither a half file under
// the target's name nor the temporary one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/copy.h"
#include "host/file.h"
#include "host/interrupt.h"
#include "host/paths.h"
#include "tq/messages.h"
#include "tq/progress.h"

namespace tq::cli {

// Why an existing path must not be replaced, "" when it may: a folder, a file
// without write permission, or any existing file when keepExisting. A
// symbolic link is replaced without looking at what it points to.
std::string replaceRefusal(const host::PathInfo& info, bool keepExisting);

struct FillOutcome {
  std::string failure;  // the sentence to report, "" on success
  bool interrupted = false;
};

struct PieceCopy {
  host::CopyResult result;
  bool interrupted = false;
};

// Copies count bytes in pieces small enough for the progress line and for a
// prompt end after SIGINT, SIGTERM or SIGHUP.
// The copy starts at the source's position; the position afterwards is not
// defined.
PieceCopy copyInPieces(host::Copier& copier, host::File& from, host::File& to, std::uint64_t count,
                       Progress& progress, const host::HeldInterrupts& held);

// The outcome of a copy from shownSource into shownTarget: the sentence for a
// failed read or write, or the interruption.
FillOutcome copyOutcome(const PieceCopy& copy, const std::string& shownSource, const std::string& shownTarget);

using Filler = std::function<FillOutcome(host::File& out, const host::HeldInterrupts& held)>;

// Writes target (shown as shownTarget) through a temporary file; returns
// kSucceeded or reports the failure and returns kFailed. After an interrupt
// the process ends of its signal once the temporary file is gone.
int writeThroughTemporary(Context& context, const std::string& target, const std::string& shownTarget,
                          const Filler& fill);

}  // namespace tq::cli
