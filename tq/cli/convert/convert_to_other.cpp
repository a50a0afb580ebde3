// tq convert from TQ to another format: every name checked first, then one
// libarchive entry a member.
#include "format/member_name.h"
#include "tq/place/host_names.h"
#include "tq/bridges/libarchive/entry_writer.h"
#include "tq/cli/convert/convert_job.h"
#include "tq/lib/name_rules.h"
#include "tq/words/names.h"

namespace tq::cli {
namespace {

// What one write of an entry's data to libarchive takes.
constexpr std::size_t kEntryBuffer = 64 * 1024;

std::string pathInOther(const std::string& name) { return format::foldedName(name, false); }

// What a failed write of the other format says: libarchive's 7z writer
// spools through a file of its own, whose failure is not the target's.
FillOutcome writerFailure(const ConvertJob& job, const EntryWriter& writer, int errorAfter) {
  if (job.format == Format::sevenZip) {
    return {Fill::cannotWrite, job.shownTarget, 0,
            "the 7z writer spools through " + shownPath(host::temporaryFolder()) + ", which failed" +
                (errorAfter > 0 ? because(errorAfter) : ": " + writer.reason())};
  }
  return {Fill::cannotWrite, job.shownTarget, 0, writer.reason()};
}

FillOutcome writeMemberEntry(ConvertJob& job, EntryWriter& writer, const Member& member, std::int64_t modified,
                             const host::HeldInterrupts& held, Progress& progress) {
  const EntryWriter::Start start = writer.startEntry(pathInOther(member.name), member.size, modified);
  if (start.started == EntryWriter::Started::failed) {
    return writerFailure(job, writer, start.errorAfter);
  }
  if (start.started == EntryWriter::Started::warned) {
    note(job.context, shownName(member.name) + ": " + writer.reason());
  }
  std::vector<std::uint8_t> piece(kEntryBuffer);
  std::uint64_t done = 0;
  while (done < member.size) {
    if (held.arrived()) {
      return {Fill::interrupted, {}, 0, {}};
    }
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), member.size - done));
    const auto got = job.source.readAt(member.dataStart + done, std::span(piece).first(want));
    if (!got.ok() || got.value != want) {
      return {got.ok() ? Fill::shrank : Fill::cannotRead, job.shownSource, got.ok() ? 0 : got.error, {}};
    }
    int errorAfter = 0;
    if (!writer.writeData(std::span(piece).first(want), errorAfter)) {
      return writerFailure(job, writer, errorAfter);
    }
    done += want;
    progress.advance(want);
  }
  return {};
}

// The other format's archive of every member onto out; the writer is
// closed and freed here, while the sink it writes to lives.
FillOutcome writeOther(ConvertJob& job, ArchivePtr& writer, const TqArchive& archive, std::int64_t modified,
                       host::File& out, const host::HeldInterrupts& held, Progress& progress) {
  Sink sink{&out, 0};
  EntryWriter entries(job.lib, writer, sink);
  FillOutcome outcome;
  if (!entries.open()) {
    outcome = {Fill::cannotWrite, job.shownTarget, 0, entries.reason()};
  }
  for (std::size_t k = 0; outcome.done() && k < archive.members.size(); ++k) {
    outcome = writeMemberEntry(job, entries, archive.members[k], modified, held, progress);
    if (outcome.done() && job.options.verbose) {
      outcome = sayWritten(job.context, progress, shownName(archive.members[k].name));
    }
  }
  // What the compressor holds goes through it at the close, which may take
  // a while after the last byte is in.
  if (outcome.done() && job.format != Format::tar && job.format != Format::zip && job.format != Format::cpio) {
    progress.finishing("compressing");
  }
  if (int errorAfter = 0; outcome.done() && !entries.close(errorAfter)) {
    outcome = writerFailure(job, entries, errorAfter);
  }
  if (sink.error != 0 && outcome.fill != Fill::interrupted) {
    outcome = {Fill::cannotWrite, job.shownTarget, sink.error, {}};
  }
  // After an interrupt the process ends of its signal as soon as the
  // temporary file is gone.
  if (!outcome.done()) {
    entries.abandon(outcome.fill == Fill::interrupted);
  }
  writer.reset();
  return outcome;
}

}  // namespace

// TQ to another format: every name checked first, then one entry a member.
int tqToOther(ConvertJob& job, const TqArchive& whole) {
  const auto converted = convertedMembers(job, whole.members);
  if (!converted) {
    return kFailed;
  }
  // The members converted, each under the name it gets.
  TqArchive archive;
  archive.members = *converted;
  std::vector<std::string> problems;
  for (const Member& member : archive.members) {
    const format::NameRefusal refusal = extractRefusal(member.name, member.whole, kHostNames);
    if (refusal != format::NameRefusal::none) {
      problems.push_back("cannot convert member " + shownName(member.name) + ": " +
                         (refusal == format::NameRefusal::undecodable
                              ? refusalSentence(refusal, format::NameJudge::tqExtract, whole.codePage)
                              : std::string(format::refusalReason(refusal))));
    }
  }
  std::vector<std::string_view> stored;
  for (const Member& member : archive.members) {
    stored.push_back(member.name);
  }
  // The other format may be unpacked on any host, so case is folded.
  if (const auto clash = folderClash(stored, true)) {
    problems.push_back("cannot convert member " + shownName(archive.members[clash->file].name) + ": member " +
                       shownName(archive.members[clash->below].name) + " needs it as a folder");
  }
  if (reportAll(job.context, problems) != kSucceeded) {
    return kFailed;
  }
  ArchivePtr writer;
  switch (makeWriter(job.lib, writer, job.format)) {
    case WriterMade::made:
      break;
    case WriterMade::refused:
      return complain(job.context, "cannot write " + job.shownTarget + ": " + reasonOf(job.lib, writer.get()));
    case WriterMade::needsAProgram:
      return complain(job.context, "cannot write " + job.shownTarget +
                                       ": this libarchive compresses it only through an outside program");
  }
  const auto modified = host::modificationTime(job.source);
  std::uint64_t total = 0;
  for (const Member& member : archive.members) {
    total += member.size;
  }
  Progress progress(job.context, !job.options.quiet, total);
  const host::HeldInterrupts held;
  const int written =
      writeThroughTemporary(job.context, held, destinationOf(job), [&](host::File& out, const host::HeldInterrupts&) {
        return writeOther(job, writer, archive, modified.value, out, held, progress);
      });
  progress.finish();
  return written;
}

}  // namespace tq::cli
