/*
 * Opening is split in two: openAndRead sorts what the file turned out to be into success, refusal
 * or a case the policy hands back, and openTqArchive then settles the code page where there is an
 * archive to settle it for. The file is moved into the result only on the paths that succeed
 * there, so a refusal from openAndRead carries no open file.
 */
#include "tq/cli/opening.h"

#include "tq/lib/salvage.h"
#include "tq/place/archive_file.h"

#include "tq/cli/code_page_choice.h"
#include "tq/place/context.h"
#include "tq/place/standard_streams.h"
#include "tq/words/damage.h"
#include "tq/words/formats.h"

namespace tq::cli {

std::string otherFormatRefusal(const std::string& path, OtherFormat format) {
  return shownArchive(path) + " is " + anArchiveOf(format) + ": convert it first (tq convert " + shownPath(path) +
         " X.TQ), or use a " + std::string(formatName(format)) + " tool";
}

std::string neitherSentence(const std::string& shown) { return shown + " is not a TQ file nor an archive tq reads"; }

namespace {

// The order of the tests matters: a read error first, then another format, then no TQ file at all,
// and only then damage, which needs an archive to speak of.
OpenedArchive openAndRead(Context& context, const std::string& path, AskedLayout asked, OpenPolicy opening) {
  OpenedArchive opened;
  ArchiveInput input = openArchiveInput(context, path);
  if (input.status != kSucceeded) {
    opened.status = input.status;
    return opened;
  }
  const std::string shown = shownArchive(path);
  ReadOutcome read = readTqArchive(input.file, asked, opening.codePage);
  if (read.error != 0) {
    opened.status = complain(context, "cannot read " + shown + because(read.error));
    return opened;
  }
  if (read.other) {
    if (!opening.otherFormats) {
      opened.status = complain(context, otherFormatRefusal(path, *read.other));
      return opened;
    }
    opened.file = std::move(input.file);
    opened.other = read.other;
    return opened;
  }
  if (!read.archive) {
    if (opening.judged) {
      opened.file = std::move(input.file);
      opened.notTq = true;
      return opened;
    }
    opened.status = complain(context, neitherSentence(shown));
    return opened;
  }
  // Comes before the damage test, which would otherwise refuse the very archives salvage is meant
  // for. Salvage fails when the layout cannot be told, and the message then names the option that
  // settles it.
  if (opening.salvage && read.archive->salvageable()) {
    opened.archive = std::move(*read.archive);
    if (!salvage(opened.archive, opened.leftOut)) {
      opened.status =
          complain(context, "cannot tell the layout of " + shown + " to salvage it: " + damageSentence(opened.archive) +
                                " (--layout plain or --layout framed says which to read)");
      return opened;
    }
    opened.file = std::move(input.file);
    return opened;
  }
  // With judged set, a damaged archive passes on with its damage still recorded in it, for the
  // caller to look at.
  if (read.archive->damage && !opening.judged) {
    opened.status = complain(context, damagedArchiveSentence(*read.archive, shown));
    return opened;
  }
  opened.file = std::move(input.file);
  opened.archive = std::move(*read.archive);
  return opened;
}

}  // namespace

OpenedArchive openTqArchive(Context& context, const std::string& path, AskedLayout asked, OpenPolicy opening) {
  OpenedArchive opened = openAndRead(context, path, asked, opening);
  // For another format or a file that is no TQ file, archive is empty and has no names to settle.
  // A failure here changes the status though file and archive are already filled, so callers must
  // go by the status.
  if (opened.status == kSucceeded && !opened.other && !opened.notTq) {
    opened.status = settleCodePage(context, opened.archive, shownArchive(path), opening.pageChoice, opening.writes);
  }
  return opened;
}

}  // namespace tq::cli
