#include "tq/place/archive_file.h"
#include "tq/place/writing.h"

#include <algorithm>

#include "tq/lib/archive.h"
#include "tq/place/standard_streams.h"

namespace tq::cli {
namespace {

// What one call copies: small enough that the progress line moves and a
// signal ends the copy promptly.
constexpr std::uint64_t kCopyPiece = 1024 * 1024;

// The file the bytes go to until they are whole: unnamed where the host
// and the file system have such files, else under a name beside the target.
struct Temporary {
  std::string name;  // "" while unnamed
  host::File file;
  int error = 0;
};

// A name beside the target that no file holds, taken by make.
template <class Make>
int takeFreeName(const std::string& target, std::string& name, Make&& make) {
  int error = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    name = target + ".tq" + std::to_string(attempt) + ".tmp";
    error = make(name);
    if (error != EEXIST) {
      break;
    }
  }
  if (error != 0) {
    name.clear();
  }
  return error;
}

// A new file for the target's bytes, in its folder. Only a file that will
// not replace one may be unnamed: a replaced file's looks are taken over
// from the one the rename replaces, and an unnamed one cannot be renamed.
Temporary createTemporary(const host::Folder& folder, const std::string& target, bool unnamed) {
  Temporary temporary;
  if (unnamed) {
    auto created = folder.createUnnamed();
    if (created.ok()) {
      temporary.file = std::move(created.value);
      return temporary;
    }
  }
  temporary.error = takeFreeName(target, temporary.name, [&](const std::string& name) {
    auto created = folder.createNew(name);
    temporary.file = std::move(created.value);
    return created.error;
  });
  return temporary;
}

// Puts the whole temporary file in place of the target. An unnamed one is
// linked in under the target's name; when a file took that name since the
// look, it is linked in under a temporary name and renamed over it instead,
// as a named one always is. Kept, nothing is replaced: EEXIST.
host::Status putInPlace(const host::Folder& folder, Temporary& temporary, const std::string& target, bool keep) {
  if (temporary.name.empty()) {
    const host::Status linked = folder.linkIn(temporary.file, target);
    if (linked.error != EEXIST || keep) {
      return linked;
    }
    const int named = takeFreeName(target, temporary.name,
                                   [&](const std::string& name) { return folder.linkIn(temporary.file, name).error; });
    if (named != 0) {
      return {named};
    }
  }
  return keep ? folder.renameNoReplace(temporary.name, target) : folder.rename(temporary.name, target);
}

std::string otherLinks(const std::string& shown, std::uint64_t links) {
  const std::uint64_t others = links - 1;
  return shown + " had " + std::to_string(others) +
         (others == 1 ? " other link, which keeps" : " other links, which keep") + " the old data";
}

// Gives the finished temporary file what the replaced one had.
FillOutcome takeOver(const Destination& destination, host::File& file, std::uint64_t& links) {
  const auto replaced = destination.folder.look(destination.name);
  if (!replaced.ok() || replaced.value.kind != host::PathKind::regular) {
    return {};
  }
  if (destination.judged && replaced.value.identity != *destination.judged) {
    return {Fill::changed, shownPath(destination.path), 0, {}};
  }
  links = replaced.value.links;
  const host::Status looks = host::takeLooksOf(file, replaced.value);
  if (!looks.ok()) {
    return {Fill::cannotTakeMode, shownPath(destination.path), looks.error, {}};
  }
  if (destination.syncBeforeReplacing) {
    const host::Status synced = host::syncToDisk(file);
    if (!synced.ok()) {
      return {Fill::cannotWrite, shownPath(destination.path), synced.error, {}};
    }
  }
  return {};
}

}  // namespace

std::string replaceText(Replace refusal) {
  switch (refusal) {
    case Replace::allowed:
      return {};
    case Replace::keptAsAsked:
      return "it exists (-k)";
    case Replace::folder:
      return "it is a folder";
    case Replace::readOnly:
      return "it is read-only";
    case Replace::symbolicLink:
      return "it is a symbolic link";
    case Replace::notRegular:
      return "it is not a regular file";
    case Replace::notTq:
      return "it is not a TQ file (--force replaces it)";
    case Replace::notTqNorOwnFormat:
      return "it is neither a TQ file nor an archive of the format its extension names (--force replaces it)";
    case Replace::isSource:
      return "it is the source";
  }
  return {};
}

Replace memberReplace(const host::PathInfo& info, bool keepExisting) {
  if (info.kind == host::PathKind::missing) {
    return Replace::allowed;
  }
  if (keepExisting) {
    return Replace::keptAsAsked;
  }
  if (info.kind == host::PathKind::folder) {
    return Replace::folder;
  }
  if (info.kind != host::PathKind::symbolicLink && !info.writable) {
    return Replace::readOnly;
  }
  return Replace::allowed;
}

PieceCopy copyInPieces(host::Copier& copier, host::CopySource from, const Span& span, host::File& to,
                       Progress& progress, const host::HeldInterrupts& held) {
  PieceCopy copy;
  std::span<const std::uint8_t> head = span.head;
  do {
    const std::uint64_t at = span.at + copy.result.copied;
    const std::uint64_t left = span.count - copy.result.copied;
    std::uint64_t piece = std::min(kCopyPiece, left);
    if (span.sparse && left > 0) {
      // A hole in one piece, so its length costs one call; data up to the
      // end of its extent or a piece, whichever comes first.
      const host::File::Extent extent = from.file.extentAt(at);
      const std::uint64_t extentLeft = extent.end > at ? extent.end - at : left;
      piece = extent.hole ? std::min(left, extentLeft) : std::min(piece, extentLeft);
    }
    const bool last = piece == left;
    host::CopyResult moved;
    if (piece > 0 || (last && span.past == host::PastCount::told)) {
      moved = copier.copy(from, at, to, piece, head, last ? span.past : host::PastCount::ignored);
    } else if (!head.empty()) {
      const host::Status written = to.writeAll(head);
      moved.failure = written.ok() ? host::CopyFailure::none : host::CopyFailure::write;
      moved.error = written.error;
    }
    head = {};
    copy.result.copied += moved.copied;
    copy.result.goesOn = moved.goesOn;
    progress.advance(moved.copied);
    if (!moved.ok()) {
      copy.result.failure = moved.failure;
      copy.result.error = moved.error;
      return copy;
    }
    copy.interrupted = held.arrivedAfter(moved.copied);
  } while (!copy.interrupted && copy.result.copied < span.count);
  return copy;
}

FillOutcome copyOutcome(const PieceCopy& copy, const std::string& shownSource, const std::string& shownTarget) {
  if (copy.interrupted) {
    return {Fill::interrupted, {}, 0, {}};
  }
  if (copy.result.failure == host::CopyFailure::write) {
    return {Fill::cannotWrite, shownTarget, copy.result.error, {}};
  }
  if (!copy.result.ok()) {
    return {copy.result.error != 0 ? Fill::cannotRead : Fill::shrank, shownSource, copy.result.error, {}};
  }
  return {};
}

std::string fillSentence(const FillOutcome& outcome) {
  const std::string why = outcome.error != 0       ? because(outcome.error)
                          : outcome.reason.empty() ? ""
                                                   : ": " + outcome.reason;
  switch (outcome.fill) {
    case Fill::done:
      break;
    case Fill::interrupted:
      return "interrupted while writing " + outcome.subject;
    case Fill::cannotOpen:
      return "cannot open " + outcome.subject + why;
    case Fill::cannotRead:
      return "cannot read " + outcome.subject + why;
    case Fill::shrank:
      return "cannot read " + outcome.subject + ": it shrank";
    case Fill::cannotWrite:
      return "cannot write " + outcome.subject + why;
    case Fill::cannotPlace:
      return "cannot put " + outcome.subject + " in place" + why;
    case Fill::cannotTakeMode:
      return "cannot give " + outcome.subject + " the mode of the file it replaces" + why;
    case Fill::changed:
      return outcome.subject + " changed while the archive was written";
    case Fill::readerGone:
      break;
  }
  return {};
}

int reportFill(Context& context, const FillOutcome& outcome) {
  return outcome.fill == Fill::readerGone ? kFailed : complain(context, fillSentence(outcome));
}

FillOutcome sayWritten(Context& context, Progress& progress, const std::string& shown) {
  progress.finish();
  // Beside data on standard output, the names go to standard error.
  const bool beside = context.outputCarriesData;
  const host::Status said = host::writeText(beside ? context.console.err : context.console.out, shown + "\n");
  if (!said.ok() && !beside && readerHasGone(context, said.error)) {
    return {Fill::readerGone, {}, 0, {}};
  }
  if (!said.ok()) {
    return {Fill::cannotWrite, beside ? "to standard error" : "to standard output", said.error, {}};
  }
  return {};
}

int writeThroughTemporary(Context& context, const host::HeldInterrupts& held, const Destination& destination,
                          const Filler& fill) {
  if (destination.standardOutput) {
    return writeToStandardOutput(context, held, destination, fill);
  }
  Temporary temporary = createTemporary(destination.folder, destination.name, !destination.replacing);
  if (!temporary.file.isOpen()) {
    // The temporary file is tq's affair: the user asked for the target.
    return complain(context, "cannot create " + shownPath(destination.path) + because(temporary.error));
  }
  FillOutcome outcome = fill(temporary.file, held);
  std::uint64_t links = 1;
  if (outcome.done() && destination.replacing) {
    outcome = takeOver(destination, temporary.file, links);
  }
  // A named file is closed before the rename, so that a failed close leaves
  // the target as it was; an unnamed one needs its handle to be linked in.
  const bool unnamed = temporary.name.empty();
  if (outcome.done() && !unnamed) {
    const host::Status closed = temporary.file.close();
    if (!closed.ok()) {
      outcome = {Fill::cannotWrite, shownPath(destination.path), closed.error, {}};
    }
  }
  if (outcome.done() && destination.beforePlacing) {
    destination.beforePlacing();
  }
  // A signal that came while the file was synced or closed still leaves
  // the target as it was: nothing is put in place after it.
  if (outcome.done() && held.arrived()) {
    outcome = {Fill::interrupted, {}, 0, {}};
  }
  if (outcome.done()) {
    const host::Status placed = putInPlace(destination.folder, temporary, destination.name, destination.keepExisting);
    const host::Status closed = placed.ok() && unnamed ? temporary.file.close() : host::Status{};
    if (placed.ok() && closed.ok()) {
      if (links > 1) {
        note(context, otherLinks(shownPath(destination.path), links));
      }
      return kSucceeded;
    }
    if (placed.ok()) {
      // Linked in but not written whole: the name goes again.
      outcome = {Fill::cannotWrite, shownPath(destination.path), closed.error, {}};
      (void)destination.folder.remove(destination.name);
    } else {
      outcome = {Fill::cannotPlace, shownPath(destination.path), placed.error, {}};
    }
  }
  temporary.file = host::File{};
  if (!temporary.name.empty()) {
    (void)destination.folder.remove(temporary.name);
  }
  if (outcome.fill == Fill::interrupted) {
    outcome.subject = shownPath(destination.path);
  }
  return reportFill(context, outcome);
}

namespace {

// What the name holds, judged by the rule of openTarget.
Replace judge(Context& context, Target& target, bool force, const std::function<bool(host::File&)>& ownFormat) {
  switch (target.existing.kind) {
    case host::PathKind::missing:
      return Replace::allowed;
    case host::PathKind::symbolicLink:
      return Replace::symbolicLink;
    case host::PathKind::folder:
      return Replace::folder;
    case host::PathKind::other:
      return Replace::notRegular;
    case host::PathKind::regular:
      break;
  }
  if (force) {
    return Replace::allowed;
  }
  if (!target.existing.writable) {
    return Replace::readOnly;
  }
  if (target.existing.size == 0) {
    return Replace::allowed;
  }
  auto file = target.folder.openForReading(target.name);
  if (!file.ok()) {
    target.status = complain(context, "cannot open " + target.shown + because(file.error));
    return Replace::allowed;
  }
  const ReadOutcome read = readTqArchive(file.value, AskedLayout::byRule);
  if (read.error != 0) {
    target.status = complain(context, "cannot read " + target.shown + because(read.error));
    return Replace::allowed;
  }
  if (read.archive || (ownFormat && ownFormat(file.value))) {
    return Replace::allowed;
  }
  return ownFormat ? Replace::notTqNorOwnFormat : Replace::notTq;
}

}  // namespace

Destination targetDestination(const Target& target) {
  return {.folder = target.folder,
          .name = target.name,
          .path = target.path,
          .replacing = target.existing.kind != host::PathKind::missing,
          .syncBeforeReplacing = true,
          .judged =
              target.existing.kind == host::PathKind::regular ? std::optional(target.existing.identity) : std::nullopt,
          .standardOutput = target.standardOutput,
          .keepExisting = target.keepExisting};
}

Target openTarget(Context& context, const std::string& path, bool force,
                  const std::function<bool(host::File&)>& ownFormat, bool keepExisting) {
  Target target;
  target.keepExisting = keepExisting;
  target.path = path;
  target.shown = shownPath(path);
  const std::size_t cut = path.find_last_of(host::kPathSeparators);
  const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  target.name = cut == std::string::npos ? path : path.substr(cut + 1);
  auto opened = host::Folder::open(folder);
  if (!opened.ok()) {
    target.status = complain(context, "cannot open the folder of " + target.shown + because(opened.error));
    return target;
  }
  target.folder = std::move(opened.value);
  if (target.name.empty() || target.name == "." || target.name == "..") {
    target.status = complain(context, "will not replace " + target.shown + ": " + replaceText(Replace::folder));
    return target;
  }
  const auto existing = target.folder.look(target.name);
  if (!existing.ok()) {
    target.status = complain(context, "cannot examine " + target.shown + because(existing.error));
    return target;
  }
  target.existing = existing.value;
  const Replace verdict = keepExisting && target.existing.kind != host::PathKind::missing
                              ? Replace::keptAsAsked
                              : judge(context, target, force, ownFormat);
  if (target.status == kSucceeded && verdict != Replace::allowed) {
    target.status = complain(context, "will not replace " + target.shown + ": " + replaceText(verdict));
  }
  return target;
}

}  // namespace tq::cli
