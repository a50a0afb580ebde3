// How tq puts a file in place: the existing target examined first, the new
// bytes written to a temporary file in the target's own folder, reached
// through a folder handle, and put in place when complete, so a failed or
// interrupted run leaves neither a half file under the target's name nor the
// temporary one, and a path changed meanwhile cannot send the file elsewhere.
// A new file is written unnamed where the file system allows it and linked
// in once whole: the file system then creates it once, not twice, and a
// process killed meanwhile leaves nothing; a file that replaces another goes
// through a temporary name and a rename over it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/copy.h"
#include "host/file.h"
#include "host/folder.h"
#include "host/interrupt.h"
#include "host/paths.h"
#include "tq/place/context.h"
#include "tq/place/progress.h"

namespace tq::cli {

// Whether an existing name may be replaced, and why not.
enum class Replace {
  allowed,
  keptAsAsked,  // -k
  folder,
  readOnly,
  symbolicLink,  // a target create or convert was given
  notRegular,
  notTq,              // neither empty nor read as a TQ file
  notTqNorOwnFormat,  // nor, for convert, as the format its extension names
  isSource,           // convert's source
};

// The end of "will not replace NAME: ...".
std::string replaceText(Replace refusal);

// extract's rule for what a member's name holds: a folder, a file without
// write permission, or anything when keepExisting is refused; a symbolic
// link is replaced without looking at what it points to.
Replace memberReplace(const host::PathInfo& info, bool keepExisting);

// How filling a file went, said once by fillSentence.
enum class Fill {
  done,
  interrupted,
  cannotOpen,      // "cannot open SUBJECT: reason"
  cannotRead,      // "cannot read SUBJECT: reason"
  shrank,          // "cannot read SUBJECT: it shrank"
  cannotWrite,     // "cannot write SUBJECT: reason"
  cannotPlace,     // "cannot put SUBJECT in place: reason"
  cannotTakeMode,  // "cannot give SUBJECT the mode of the file it replaces: reason"
  changed,         // "SUBJECT changed while the archive was written"
  readerGone,      // standard output's reader has gone: nothing is said
};

struct FillOutcome {
  Fill fill = Fill::done;
  std::string subject;  // what it names, as shown
  int error = 0;        // the host's reason
  std::string reason;   // a library's, where there is no host error
  bool done() const { return fill == Fill::done; }
};

std::string fillSentence(const FillOutcome& outcome);

// Says a failed fill (unless standard output's reader has gone, which ends
// the run quietly) and returns kFailed.
int reportFill(Context& context, const FillOutcome& outcome);

struct PieceCopy {
  host::CopyResult result;
  bool interrupted = false;
};

// What copyInPieces copies: count bytes from the source offset at, of a
// source that may hold holes when sparse.
struct Span {
  std::uint64_t at = 0;
  std::uint64_t count = 0;
  bool sparse = false;
  // Written first, in one write with the first bytes where the route
  // allows: a frame's length.
  std::span<const std::uint8_t> head = {};
  // The last piece's copy also tells whether the source goes on past the
  // span (PieceCopy's result.goesOn), a source read at offsets only.
  host::PastCount past = host::PastCount::ignored;
};

// Copies the span in pieces small enough for the progress line and for a
// prompt end after a signal that asks the process to stop; each hole of a
// sparse source is one piece. The source's position afterwards is not
// defined.
PieceCopy copyInPieces(host::Copier& copier, host::CopySource from, const Span& span, host::File& to,
                       Progress& progress, const host::HeldInterrupts& held);

// The outcome of a copy from shownSource into shownTarget: the sentence for a
// failed read or write, or the interruption.
FillOutcome copyOutcome(const PieceCopy& copy, const std::string& shownSource, const std::string& shownTarget);

// -v's line for a member once its bytes are written: its name on standard
// output, the progress line erased first. A failed write ends the fill.
FillOutcome sayWritten(Context& context, Progress& progress, const std::string& shown);

using Filler = std::function<FillOutcome(host::File& out, const host::HeldInterrupts& held)>;

// Where a file is written: a name in a folder held open.
struct Destination {
  const host::Folder& folder;
  std::string name;
  // The path messages name, shown only when one does: every member of an
  // extract has a destination, and hardly any a message.
  std::string_view path;
  // The name held a file at the last look: the new one takes its mode (and
  // as root its owner and group), and other links to it are noted.
  bool replacing = false;
  // Synced to the disk before it replaces a file.
  bool syncBeforeReplacing = false;
  // The file the name held when it was judged, where it was one: a file
  // put in its place since is never replaced unjudged.
  std::optional<host::FileIdentity> judged = {};
  // Standard output, for the target -: folder and name are not used.
  bool standardOutput = false;
  // -k: the file goes in place only where the name holds nothing, even
  // where something took it since the look.
  bool keepExisting = false;
  // Called once the file is filled, before it goes in place: what it was
  // filled from lets go of the name it replaces (Windows replaces no file
  // that is open, and add, delete and rename fill from the archive itself).
  std::function<void()> beforePlacing = {};
};

// Writes the destination through a temporary file in its folder (unnamed
// when nothing is replaced and the file system has such files), or straight
// onto standard output (writeToStandardOutput); returns
// kSucceeded or reports the failure and returns kFailed. The caller holds
// the interrupts across it, and across every file it writes in a row: once
// the held ones are let go after an interrupt, the process ends of its
// signal, the temporary file gone.
int writeThroughTemporary(Context& context, const host::HeldInterrupts& held, const Destination& destination,
                          const Filler& fill);

// The archive create or convert writes: its folder, opened as the user named
// it, and what its name holds, judged before anything is written.
struct Target {
  host::Folder folder;
  std::string name;
  std::string path;  // as given
  std::string shown;
  host::PathInfo existing;
  int status = kSucceeded;      // kFailed (or kUsage) once reported
  bool standardOutput = false;  // the target -: folder and name are not used
  bool keepExisting = false;    // -k
};

// Where the target's archive is written: replacing what its name holds, synced first.
Destination targetDestination(const Target& target);

// Opens the target's folder and refuses what its name holds unless it is
// missing, empty or read as a TQ file, or when ownFormat reads it (convert's
// other formats); force replaces any regular file, keepExisting (-k) none.
// A symbolic link and a folder are always refused.
Target openTarget(Context& context, const std::string& path, bool force,
                  const std::function<bool(host::File&)>& ownFormat, bool keepExisting = false);

}  // namespace tq::cli
