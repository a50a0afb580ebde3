// tq convert from TQ to another format: every name checked first, then one
// libarchive entry a member.
#include <cerrno>

#include "format/member_name.h"
#include "tq/bridges/libarchive/convert_job.h"
#include "tq/lib/name_rules.h"
#include "tq/words/names.h"

namespace tq::cli {
namespace {

constexpr std::size_t kPiece = 64 * 1024;

std::string pathInOther(const std::string& name) { return format::foldedName(name, false); }

struct EntryFree {
  const LibArchive* lib = nullptr;
  void operator()(archive_entry* entry) const { lib->archive_entry_free(entry); }
};

// What a failed write of the other format says: libarchive's 7z writer
// spools through a file of its own, whose failure is not the target's.
FillOutcome writerFailure(const ConvertJob& job, archive* writer, int errorAfter) {
  if (job.format == Format::sevenZip) {
    return {Fill::cannotWrite, job.shownTarget, 0,
            "the 7z writer spools through " + shownPath(host::temporaryFolder()) + ", which failed" +
                (errorAfter > 0 ? because(errorAfter) : ": " + reasonOf(job.lib, writer))};
  }
  return {Fill::cannotWrite, job.shownTarget, 0, reasonOf(job.lib, writer)};
}

FillOutcome writeMemberEntry(ConvertJob& job, archive* writer, const Member& member, std::int64_t modified,
                             const host::HeldInterrupts& held, Progress& progress) {
  const std::unique_ptr<archive_entry, EntryFree> entry(job.lib.archive_entry_new(), EntryFree{&job.lib});
  job.lib.archive_entry_set_pathname_utf8(entry.get(), pathInOther(member.name).c_str());
  job.lib.archive_entry_set_filetype(entry.get(), AE_IFREG);
  job.lib.archive_entry_set_perm(entry.get(), 0644);
  job.lib.archive_entry_set_size(entry.get(), static_cast<la_int64_t>(member.size));
  job.lib.archive_entry_set_mtime(entry.get(), modified, 0);
  errno = 0;  // the 7z writer's spool leaves its reason here
  const int headed = job.lib.archive_write_header(writer, entry.get());
  if (headed < ARCHIVE_WARN) {
    return writerFailure(job, writer, errno);
  }
  if (headed == ARCHIVE_WARN) {
    note(job.context, shownName(member.name) + ": " + reasonOf(job.lib, writer));
  }
  std::vector<std::uint8_t> piece(kPiece);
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
    errno = 0;
    if (job.lib.archive_write_data(writer, piece.data(), want) != static_cast<la_ssize_t>(want)) {
      return writerFailure(job, writer, errno);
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
  FillOutcome outcome;
  if (!openWriter(job.lib, writer.get(), sink)) {
    outcome = {Fill::cannotWrite, job.shownTarget, 0, reasonOf(job.lib, writer.get())};
  }
  for (std::size_t k = 0; outcome.done() && k < archive.members.size(); ++k) {
    outcome = writeMemberEntry(job, writer.get(), archive.members[k], modified, held, progress);
    if (outcome.done() && job.options.verbose) {
      outcome = sayWritten(job.context, progress, shownName(archive.members[k].name));
    }
  }
  // What the compressor holds goes through it at the close, which may take
  // a while after the last byte is in.
  if (outcome.done() && job.format != Format::tar && job.format != Format::zip && job.format != Format::cpio) {
    progress.finishing("compressing");
  }
  errno = 0;
  if (outcome.done() && job.lib.archive_write_close(writer.get()) != ARCHIVE_OK) {
    outcome = writerFailure(job, writer.get(), errno);
  }
  if (sink.error != 0 && outcome.fill != Fill::interrupted) {
    outcome = {Fill::cannotWrite, job.shownTarget, sink.error, {}};
  }
  // A writer that failed is closed all the same: libarchive frees its block
  // buffer only there. Not after an interrupt: the close drives what the
  // compressor holds through it (seconds of xz or 7z), and the process ends
  // of its signal as soon as the temporary file is gone.
  if (outcome.fill == Fill::interrupted) {
    (void)job.lib.archive_write_fail(writer.get());
  } else if (!outcome.done()) {
    (void)job.lib.archive_write_close(writer.get());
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
    const format::NameRefusal refusal = extractRefusal(member.name, member.whole);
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
