/*
 * Lets commands use the standard streams where they would use files, working on a duplicate of the
 * console's handle. For input, openArchiveInput() turns away closed and terminal streams before
 * holdStandardInput() takes the stream itself or copies it to a scratch file. For output,
 * standardOutputTarget() describes the stream before any packing, and writeToStandardOutput()
 * later runs the filler on it; membersToStandardOutput() copies stretches of an open archive
 * instead. Failures are reported here as they are met, and callers get a status.
 */
#include "tq/place/standard_streams.h"

#include <limits>

#include "host/copy.h"
#include "host/paths.h"
#include "tq/place/progress.h"

namespace tq::cli {
namespace {

host::Result<host::File> standardStream(int handle) {
  return handle >= 0 ? host::File::duplicate(handle) : host::Result<host::File>{host::File{}, EBADF};
}

int holdStandardInput(Context& context, ArchiveInput& input) {
  auto in = standardStream(context.console.in.handle());
  if (!in.ok()) {
    return complain(context, "cannot read standard input" + because(in.error));
  }
  // A regular file at its start is read where it lies.
  const auto at = in.value.isRegular() ? in.value.tell() : host::Result<std::uint64_t>{0, EINVAL};
  // Only offset zero will do, since archive offsets count from the start of the file. A stream
  // that is not regular carries EINVAL here and so goes on to the copy.
  if (at.ok() && at.value == 0) {
    input.file = std::move(in.value);
    return kSucceeded;
  }
  const std::string folderPath = host::temporaryFolder();
  const std::string shownFolder = shownPath(folderPath);
  auto folder = host::Folder::open(folderPath);
  if (!folder.ok()) {
    return complain(context, "cannot hold standard input in " + shownFolder + because(folder.error));
  }
  auto held = folder.value.createScratch();
  if (!held.ok()) {
    return complain(context, "cannot hold standard input in " + shownFolder + because(held.error));
  }
  const host::SourceFacts facts = context.copier.look(in.value);
  // A regular file already read up to byte 100 is copied from byte 100, so that the held file
  // begins where the archive does.
  const host::CopyResult copied = context.copier.copyToEnd({in.value, facts}, at.ok() ? at.value : 0, held.value,
                                                           std::numeric_limits<std::uint64_t>::max());
  // A write failure concerns the scratch file, so the sentence names its folder; other failures
  // are put down to the input.
  if (copied.failure == host::CopyFailure::write) {
    return complain(context, "cannot hold standard input in " + shownFolder + because(copied.error));
  }
  if (!copied.ok()) {
    // A copy may fail without an error code, and EIO then gives the sentence a reason.
    return complain(context, "cannot read standard input" + because(copied.error != 0 ? copied.error : EIO));
  }
  input.file = std::move(held.value);
  return kSucceeded;
}

}  // namespace

ArchiveInput openArchiveInput(Context& context, const std::string& path) {
  ArchiveInput input;
  if (!isStandardStream(path)) {
    auto file = host::File::openForReading(path);
    if (!file.ok()) {
      input.status = complain(context, "cannot open " + shownPath(path) + because(file.error));
    } else {
      input.file = std::move(file.value);
    }
    return input;
  }
  if (context.inputClosed) {
    input.status = complain(context, "standard input is closed");
    return input;
  }
  if (context.inputIsTerminal) {
    // The status complain() returns is dropped, because a terminal counts as wrong usage and not
    // as a failed run.
    complain(context, "will not read an archive from a terminal (standard input is one)");
    input.status = kUsage;
    return input;
  }
  input.status = holdStandardInput(context, input);
  return input;
}

Target standardOutputTarget(Context& context) {
  Target target;
  target.name.assign(1, '-');       // (not = "-": GCC 12 at -O3 warns of an overlap that is not there)
  target.path = "standard output";  // shown as it stands
  target.shown = target.path;
  target.standardOutput = true;
  if (context.outputIsTerminal) {
    complain(context, "will not write an archive to a terminal (redirect standard output or name a file)");
    target.status = kUsage;
    return target;
  }
  // A failure here is not reported: the target just lacks an existing identity, and
  // writeToStandardOutput() duplicates the handle again and reports it then.
  auto out = standardStream(context.console.out.handle());
  if (out.ok() && out.value.isRegular()) {
    const auto identity = out.value.identity();
    if (identity.ok()) {
      target.existing.kind = host::PathKind::regular;
      target.existing.identity = identity.value;
    }
  }
  return target;
}

int writeToStandardOutput(Context& context, const host::HeldInterrupts& held, const Destination& destination,
                          const Filler& fill) {
  auto out = standardStream(context.console.out.handle());
  if (!out.ok()) {
    return complain(context, "cannot write to standard output" + because(out.error));
  }
  FillOutcome outcome = fill(out.value, held);
  if (outcome.done()) {
    // Closing can bring out a write error that the system held back, so success is returned only
    // after it.
    const host::Status closed = out.value.close();
    if (closed.ok()) {
      return kSucceeded;
    }
    outcome = {Fill::cannotWrite, shownPath(destination.path), closed.error, {}};
  }
  // Whatever subject the filler gave, an interruption is reported against the output, which is
  // what was left unfinished.
  if (outcome.fill == Fill::interrupted) {
    outcome.subject = shownPath(destination.path);
  }
  // This comes before reportFill() so that a reader gone gets neither the error nor the note.
  if (outcome.fill == Fill::cannotWrite && readerHasGone(context, outcome.error)) {
    return kFailed;
  }
  reportFill(context, outcome);
  if (outcome.fill != Fill::readerGone) {
    note(context, "what went to standard output is not a whole archive");
  }
  return kFailed;
}

int membersToStandardOutput(Context& context, host::File& archive, const std::vector<const Member*>& members,
                            bool verbose, bool quiet) {
  auto out = standardStream(context.console.out.handle());
  if (!out.ok()) {
    return complain(context, "cannot write to standard output" + because(out.error));
  }
  std::uint64_t total = 0;
  for (const Member* member : members) {
    total += member->size;
  }
  Progress progress(context, !quiet, total);
  const host::HeldInterrupts held;
  // Looked at once, since all the members are copied from this one file.
  const host::SourceFacts facts = context.copier.look(archive);
  for (const Member* member : members) {
    // A member with dataStart 512 and size 10 is copied from bytes 512 to 521 of the archive.
    const Span span{member->dataStart, member->size, facts.sparse};
    const PieceCopy copy = copyInPieces(context.copier, {archive, facts}, span, out.value, progress, held);
    FillOutcome outcome =
        copyOutcome(copy, "member " + shownName(member->name) + " from the archive", "standard output");
    if (outcome.fill == Fill::interrupted) {
      outcome.subject = "standard output";
    }
    // The first failure ends the loop; the members already copied stay on the output.
    if (!outcome.done()) {
      progress.finish();
      if (outcome.fill == Fill::cannotWrite && readerHasGone(context, outcome.error)) {
        return kFailed;
      }
      return reportFill(context, outcome);
    }
    if (verbose) {
      // The progress line is erased first, as the name may land on the same terminal; the next
      // member's copy can draw it again.
      progress.finish();
      if (!say(context, shownName(member->name) + "\n")) {
        return kFailed;
      }
    }
  }
  return kSucceeded;
}

}  // namespace tq::cli
