/*
 * Puts a finished file in place of a target by way of a temporary one. The caller's filler writes
 * the bytes, for which the piecewise copy and its outcome are the building blocks; only a filled
 * and closed file is renamed over the target. Signals are held throughout, so the filler has to
 * ask whether one arrived and report it, and the temporary file is removed on every failure after
 * its creation.
 */
#include "tq/writing.h"

#include <algorithm>

namespace tq::cli {
namespace {

constexpr std::uint64_t kPiece = 1024 * 1024;

struct Temporary {
  std::string name;
  host::File file;
  int error = 0;
};

// A new file beside the target, under a name no other file holds.
Temporary createTemporary(const std::string& target) {
  Temporary temporary;
  // Tries the endings .tq0.tmp to .tq999.tmp; only a name already taken is worth another try. The
  // last error is kept for the caller's message.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    temporary.name = target + ".tq" + std::to_string(attempt) + ".tmp";
    auto created = host::File::createNew(temporary.name);
    if (created.ok()) {
      temporary.file = std::move(created.value);
      temporary.error = 0;
      return temporary;
    }
    temporary.error = created.error;
    if (created.error != EEXIST) {
      break;
    }
  }
  return temporary;
}

}  // namespace

std::string replaceRefusal(const host::PathInfo& info, bool keepExisting) {
  if (info.kind == host::PathKind::missing) {
    return {};
  }
  // Tested before the kind, so with -k a folder too is reported as existing.
  if (keepExisting) {
    return "it exists (-k)";
  }
  if (info.kind == host::PathKind::folder) {
    return "it is a folder";
  }
  if (info.kind != host::PathKind::symbolicLink && !info.writable) {
    return "it is read-only";
  }
  return {};
}

PieceCopy copyInPieces(host::Copier& copier, host::File& from, host::File& to, std::uint64_t count,
                       Progress& progress, const host::HeldInterrupts& held) {
  PieceCopy copy;
  // A pipe has no position: the copier reads it from where it stands.
  const auto start = from.tell();
  const std::uint64_t at = start.ok() ? start.value : 0;
  while (copy.result.copied < count) {
    if (held.arrived()) {
      copy.interrupted = true;
      return copy;
    }
    // A count of 2.5 MiB goes as pieces of 1, 1 and 0.5 MiB, with a look for a signal before each.
    const std::uint64_t piece = std::min(kPiece, count - copy.result.copied);
    const host::CopyResult moved = copier.copy(from, at + copy.result.copied, to, piece);
    // Bytes moved before a failure still count, in the result and in the progress.
    copy.result.copied += moved.copied;
    progress.advance(moved.copied);
    if (!moved.ok()) {
      copy.result.failure = moved.failure;
      copy.result.error = moved.error;
      return copy;
    }
  }
  // A signal during the last piece still marks the copy as interrupted, though all bytes were
  // copied.
  copy.interrupted = held.arrived();
  return copy;
}

FillOutcome copyOutcome(const PieceCopy& copy, const std::string& shownSource, const std::string& shownTarget) {
  if (copy.interrupted) {
    return {"", true};
  }
  if (copy.result.failure == host::CopyFailure::write) {
    return {"cannot write " + shownTarget + because(copy.result.error), false};
  }
  if (!copy.result.ok()) {
    // A failure without an error number means that the source ended before the expected count.
    return {"cannot read " + shownSource + (copy.result.error != 0 ? because(copy.result.error) : ": it shrank"),
            false};
  }
  return {};
}

int writeThroughTemporary(Context& context, const std::string& target, const std::string& shownTarget,
                          const Filler& fill) {
  // Declared before the temporary file is created, so a signal cannot end the process while that
  // file still exists.
  const host::HeldInterrupts held;
  Temporary temporary = createTemporary(target);
  if (!temporary.file.isOpen()) {
    return complain(context, "cannot create a temporary file beside " + shownTarget + because(temporary.error));
  }
  FillOutcome outcome = fill(temporary.file, held);
  if (outcome.failure.empty() && !outcome.interrupted) {
    // Closing may report a write that failed late, so it comes before the rename; otherwise a
    // damaged file could replace the target.
    const host::Status closed = temporary.file.close();
    if (!closed.ok()) {
      outcome.failure = "cannot write " + shownTarget + because(closed.error);
    }
  }
  if (outcome.failure.empty() && !outcome.interrupted) {
    // A signal that arrives after the filler has returned is not looked at here, and the complete
    // file still goes in place.
    const host::Status renamed = host::replaceByRename(temporary.name, target);
    if (renamed.ok()) {
      return kSucceeded;
    }
    outcome.failure = "cannot put " + shownTarget + " in place" + because(renamed.error);
  }
  // The handle is given up before the name is removed, since some systems refuse to delete an open
  // file.
  temporary.file = host::File{};
  (void)host::removeFile(temporary.name);
  if (outcome.interrupted) {
    return complain(context, "interrupted while writing " + shownTarget);
  }
  return complain(context, outcome.failure);
}

}  // namespace tq::cli
