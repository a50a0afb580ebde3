// tq convert: from TQ to the format the target's extension names, or from
// any archive libarchive reads to TQ. Names are checked before anything is
// written; member data is streamed, never held whole; the target is put in
// place through a temporary file.
#include <cerrno>
#include <optional>
#include <string_view>

#include "format/archive_layout.h"
#include "format/blueprint.h"
#include "format/code_page.h"
#include "format/member_name.h"
#include "tq/commands.h"
#include "tq/libarchive_io.h"
#include "tq/name_rules.h"
#include "tq/packing.h"
#include "tq/spool.h"

namespace tq::cli {
namespace {

// How much of a member writeMemberEntry holds at once, so its memory does not grow with the
// member's size.
constexpr std::size_t kPiece = 64 * 1024;

// What one conversion carries from step to step. runConvert builds it once the source is open and
// fills lib and target later, in that order. The context and options are references and must
// outlive it.
struct Job {
  Context& context;
  const ConvertOptions& options;
  Format format;
  host::File source;
  std::string shownSource;
  std::string shownTarget;
  Target target;
  LibArchive lib;  // loaded only for another format
};

// The target's folder and what its name holds, judged as create judges its
// archive, another format also replacing an archive of its own; never the
// source itself.
Target openConvertTarget(Context& context, const ConvertOptions& options, Format format, host::File& source,
                         const LibArchive& lib) {
  // For a TQ target the test is left empty, as lib may not be loaded then. Another format's test
  // calls into lib, which has to be loaded before this point.
  Target target = openTarget(context, options.target, options.force,
                             format == Format::tq ? std::function<bool(host::File&)>()
                                                  : [format, &lib](host::File& file) { return readsAs(lib, file, format); });
  // Compared by file identity and not by spelling, so a source reached through a differently
  // written path is still recognised. When the identity cannot be read, this test is passed over.
  const auto identity = source.identity();
  if (target.status == kSucceeded && identity.ok() && target.existing.kind != host::PathKind::missing &&
      target.existing.identity == identity.value) {
    target.status = complain(context, "will not replace " + target.shown + ": " + replaceText(Replace::isSource));
  }
  return target;
}

// Reads what openConvertTarget stored, so it is called only after job.target is filled. The fourth
// value tells whether something stood at the target's path when it was looked at.
Destination destinationOf(const Job& job) {
  return {job.target.folder, job.target.name, job.target.shown, job.target.existing.kind != host::PathKind::missing,
          true};
}

// Each sentence reported; kFailed when there was one.
int reportAll(Context& context, const std::vector<std::string>& problems) {
  for (const std::string& problem : problems) {
    complain(context, problem);
  }
  return problems.empty() ? kSucceeded : kFailed;
}

// Called once the target is written. Output that cannot take the list makes the run fail, although
// the conversion itself has succeeded.
int sayNames(Job& job, const std::vector<std::string>& storedNames) {
  if (!job.options.verbose) {
    return kSucceeded;
  }
  std::string text;
  for (const std::string& stored : storedNames) {
    text += shownName(stored) + "\n";
  }
  return say(job.context, text) ? kSucceeded : kFailed;
}

// The number of data bytes that Progress is told to expect, taken from the members' own sizes.
std::uint64_t totalOf(const std::vector<PackedMember>& members) {
  std::uint64_t total = 0;
  for (const PackedMember& member : members) {
    total += member.size;
  }
  return total;
}

std::vector<std::string> storedNames(const std::vector<PackedMember>& members) {
  std::vector<std::string> names;
  for (const PackedMember& member : members) {
    names.push_back(member.stored);
  }
  return names;
}

// The TQ target, whatever the source: the checks of create, then the
// archive, each member's bytes from copy. prepare runs inside the temporary
// file's scope, before the first member.
// problems holds what the source's reading found already; all are reported
// together.
int writeTq(Job& job, const std::vector<PackedMember>& members, std::vector<std::string> problems,
            const std::function<std::string()>& prepare,
            const std::function<FillOutcome(std::size_t, host::File&, const host::HeldInterrupts&, Progress&)>& copy) {
  // Added behind the source's own problems, so those found while reading are said first.
  for (std::string& problem : packingProblems(members, job.options.framed)) {
    problems.push_back(std::move(problem));
  }
  if (reportAll(job.context, problems) != kSucceeded) {
    return kFailed;
  }
  // Laid out before the temporary file exists: a list that does not fit the layout is refused with
  // nothing written. The checks above have to pass first.
  const LaidOut blueprint = layOut(members, job.options.framed);
  if (blueprint.fault != PackingFault::none) {
    return complain(job.context, layoutRefusal(blueprint, members));
  }
  Progress progress(job.context, !job.options.quiet, totalOf(members));
  // Made before the temporary file and kept until it is dealt with; copy receives it too, so that
  // a long member can stop partway.
  const host::HeldInterrupts held;
  const int written = writeThroughTemporary(
      job.context, held, destinationOf(job), [&](host::File& out, const host::HeldInterrupts&) {
        // An empty string means ready. Anything else is the sentence the write fails with, before
        // a byte of the archive is written.
        const std::string unready = prepare();
        if (!unready.empty()) {
          return FillOutcome{unready, false};
        }
        // k counts in the order of members, so each caller's copy must find its data by that same
        // order.
        return writePacked(out, job.shownTarget, blueprint, members, job.options.framed,
                           [&](std::size_t k, host::File& to) { return copy(k, to, held, progress); });
      });
  progress.finish();
  // Names are listed only for an archive that was written whole; a failed or interrupted write
  // passes its status on.
  return written != kSucceeded ? written : sayNames(job, storedNames(members));
}

// TQ to TQ: the layout --framed asks for.
int tqToTq(Job& job, const TqArchive& archive) {
  std::vector<PackedMember> members;
  for (const Member& member : archive.members) {
    std::uint8_t head[4] = {};
    // The layout is worked out from these first bytes before any copying, at most four: a member
    // of 2 bytes is asked for 2. An empty member is not read at all and gets an empty head.
    const auto got = member.size == 0 ? host::Result<std::size_t>{}
                                      : job.source.readAt(member.dataStart, std::span(head).first(
                                                                                std::min<std::uint64_t>(4, member.size)));
    if (!got.ok()) {
      return complain(job.context, "cannot read " + job.shownSource + because(got.error));
    }
    members.push_back({member.name, member.size, std::string(reinterpret_cast<const char*>(head), got.value), {}, false});
  }
  if (!members.empty()) {
    PackedMember& last = members.back();
    // Only the last member's end is needed, at most kMaxPadding bytes of it. With dataStart 100,
    // size 50 and a tail of 8, the read starts at 142.
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(std::min<std::uint64_t>(last.size, format::kMaxPadding)));
    const auto got = job.source.readAt(archive.members.back().dataStart + last.size - tail.size(), tail);
    if (!got.ok()) {
      return complain(job.context, "cannot read " + job.shownSource + because(got.error));
    }
    last.tail.assign(reinterpret_cast<const char*>(tail.data()), got.value);
    // A read that came back short leaves the tail marked as not known, so that layOut does not
    // take a part for the whole.
    last.tailKnown = got.value == tail.size();
  }
  const bool sparse = job.context.copier.hold(job.source).sparse;
  return writeTq(
      job, members, {}, [] { return std::string(); },
      [&](std::size_t k, host::File& out, const host::HeldInterrupts& held, Progress& progress) {
        // members was filled in the archive's order, one for one, so k finds the same member in
        // both lists.
        const Span span{archive.members[k].dataStart, archive.members[k].size, sparse};
        return copyOutcome(copyInPieces(job.context.copier, job.source, span, out, progress, held), job.shownSource,
                           job.shownTarget);
      });
}

// Where the spool goes, as messages name it: the target's folder.
std::string shownFolder(const Job& job) {
  const std::string& target = job.options.target;
  const auto slash = target.find_last_of(host::kPathSeparators);
  // `out/a.tq` gives `out` and `a.tq` gives `.`. For `/a.tq` the slash is at 0, and one character
  // is kept so that the root is named and not an empty path.
  return slash == std::string::npos ? "." : shownPath(target.substr(0, slash == 0 ? 1 : slash));
}

// limit has to be the number spoolMembers was given, as the message for too many members quotes
// it. Without a failure the result is empty.
std::string spoolFailure(const Job& job, const Spool& spool, std::uint32_t limit) {
  switch (spool.failure) {
    case SpoolFailure::none:
      break;
    case SpoolFailure::notAnArchive:
      return job.shownSource + " is not an archive tq converts";
    case SpoolFailure::unreadable:
      // A system error number is preferred; the reason in words serves where there is none.
      return "cannot read " + job.shownSource + ": " + (spool.error != 0 ? host::errorText(spool.error) : spool.reason);
    case SpoolFailure::noRoom:
      return "cannot hold the members of " + job.shownSource + " in " + shownFolder(job) + " for the copy" +
             because(spool.error) + " (it needs room for about twice their size)";
    case SpoolFailure::tooMany:
      return "too many members: more than " + std::to_string(limit) + " (the " +
             (job.options.framed ? "framed" : "plain") + " layout's limit)";
  }
  return {};
}

// Another format to TQ, read once into a spool, then laid out from it.
int otherToTq(Job& job) {
  // The limit belongs to the layout being written, whatever the source's format allows.
  const std::uint32_t limit =
      format::maxMembers(job.options.framed ? format::NewLayout::framed : format::NewLayout::plain);
  // The spool goes into the target's folder, so the target must have been opened. It has to live
  // until writeTq returns, since the copy below reads the members' bytes back from it.
  Spool spool = spoolMembers(job.lib, job.source, job.target.folder, limit);
  if (spool.failure != SpoolFailure::none) {
    return complain(job.context, spoolFailure(job, spool, limit));
  }
  for (const std::string& said : spool.notes) {
    note(job.context, said);
  }
  const bool sparse = job.context.copier.hold(spool.file).sparse;
  const int written = writeTq(
      job, spool.members, spool.problems, [] { return std::string(); },
      [&](std::size_t k, host::File& out, const host::HeldInterrupts& held, Progress& progress) {
        // starts and members are parallel: starts[k] is where the bytes of member k begin in the
        // spool.
        const Span span{spool.starts[k], spool.members[k].size, sparse};
        return copyOutcome(copyInPieces(job.context.copier, spool.file, span, out, progress, held),
                           "the spool of " + job.shownSource, job.shownTarget);
      });
  // Said only after success, when there is a new archive for the remark to be about.
  if (written == kSucceeded && !spool.notKept.empty()) {
    note(job.context, spool.notKept);
  }
  return written;
}

// The path a TQ member gets in another format: decoded, `\` as `/`.
std::string pathInOther(const std::string& stored) {
  // Decoding comes first because archive_entry_set_pathname_utf8 wants UTF-8. A stored `DIR\A.TXT`
  // becomes `DIR/A.TXT`.
  return format::foldedName(format::decodeCodePage437(stored), false);
}

// Frees an entry through the loaded library's own function, so the LibArchive must outlive the
// entry. The null default does no harm in an empty unique_ptr, which never calls its deleter.
struct EntryFree {
  const LibArchive* lib = nullptr;
  void operator()(archive_entry* entry) const { lib->archive_entry_free(entry); }
};

// What a failed write of the other format says: libarchive's 7z writer
// spools through a file of its own, whose failure is not the target's.
std::string writerFailure(const Job& job, archive* writer, int errorAfter) {
  if (job.format == Format::sevenZip) {
    // errorAfter is errno as the failed call left it, cleared by the caller beforehand. When it is
    // 0, libarchive's own message is used.
    return "cannot write " + job.shownTarget + ": the 7z writer spools through " +
           shownPath(host::temporaryFolder()) + ", which failed" +
           (errorAfter > 0 ? because(errorAfter) : ": " + reasonOf(job.lib, writer));
  }
  return "cannot write " + job.shownTarget + ": " + reasonOf(job.lib, writer);
}

// Writes one member as a header and then its data in pieces. An empty outcome means the whole
// member was taken; an interrupt is returned without a sentence, as it is no failure to explain.
FillOutcome writeMemberEntry(Job& job, archive* writer, const Member& member, std::int64_t modified,
                             const host::HeldInterrupts& held, Progress& progress) {
  const std::unique_ptr<archive_entry, EntryFree> entry(job.lib.archive_entry_new(), EntryFree{&job.lib});
  job.lib.archive_entry_set_pathname_utf8(entry.get(), pathInOther(member.name).c_str());
  job.lib.archive_entry_set_filetype(entry.get(), AE_IFREG);
  job.lib.archive_entry_set_perm(entry.get(), 0644);
  // The size is promised in the header before any data, so the loop below must deliver exactly
  // that many bytes or fail.
  job.lib.archive_entry_set_size(entry.get(), static_cast<la_int64_t>(member.size));
  // A member gets the modification time the caller passes, which writeOther keeps the same for the
  // whole archive.
  job.lib.archive_entry_set_mtime(entry.get(), modified, 0);
  errno = 0;  // the 7z writer's spool leaves its reason here
  const int headed = job.lib.archive_write_header(writer, entry.get());
  // libarchive's codes fall as they get worse, so anything below ARCHIVE_WARN means the entry was
  // not taken. A warning itself is passed on as a note and the data still follows.
  if (headed < ARCHIVE_WARN) {
    return {writerFailure(job, writer, errno), false};
  }
  if (headed == ARCHIVE_WARN) {
    note(job.context, shownName(member.name) + ": " + reasonOf(job.lib, writer));
  }
  std::vector<std::uint8_t> piece(kPiece);
  std::uint64_t done = 0;
  while (done < member.size) {
    // Looked at before each piece, so an interrupt waits for one piece at most and not for the
    // rest of a large member.
    if (held.arrived()) {
      return {"", true};
    }
    // A member of 150000 bytes goes in pieces of 65536, 65536 and 18928.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), member.size - done));
    const auto got = job.source.readAt(member.dataStart + done, std::span(piece).first(want));
    // A read short of want means the source has shrunk since its members were listed; going on
    // would leave the entry shorter than its header says.
    if (!got.ok() || got.value != want) {
      return {"cannot read " + job.shownSource + (got.ok() ? ": it is shorter than it was" : because(got.error)),
              false};
    }
    // Cleared again because the read just made may have left a value that writerFailure would
    // blame on the writer.
    errno = 0;
    if (job.lib.archive_write_data(writer, piece.data(), want) != static_cast<la_ssize_t>(want)) {
      return {writerFailure(job, writer, errno), false};
    }
    done += want;
    progress.advance(want);
  }
  return {};
}

// The other format's archive of every member onto out; the writer is
// closed and freed here, while the sink it writes to lives.
FillOutcome writeOther(Job& job, ArchivePtr& writer, const TqArchive& archive, std::int64_t modified,
                       host::File& out, const host::HeldInterrupts& held, Progress& progress) {
  Sink sink{&out, 0};
  FillOutcome outcome;
  // A writer that does not open sets the failure, which keeps the loop below from starting, and
  // the closing steps still run.
  if (!openWriter(job.lib, writer.get(), sink)) {
    outcome.failure = "cannot write " + job.shownTarget + ": " + reasonOf(job.lib, writer.get());
  }
  for (std::size_t k = 0; outcome.failure.empty() && !outcome.interrupted && k < archive.members.size(); ++k) {
    outcome = writeMemberEntry(job, writer.get(), archive.members[k], modified, held, progress);
  }
  errno = 0;
  // Closing writes out what libarchive still holds and the archive's end, so the archive is not
  // complete until this succeeds.
  if (outcome.failure.empty() && !outcome.interrupted && job.lib.archive_write_close(writer.get()) != ARCHIVE_OK) {
    outcome.failure = writerFailure(job, writer.get(), errno);
  }
  // The sink's error is the target's own and replaces any vaguer sentence, such as the one naming
  // the 7z writer's folder. It is read after the close, which may write to the sink too.
  if (sink.error != 0 && !outcome.interrupted) {
    outcome.failure = "cannot write " + job.shownTarget + because(sink.error);
  }
  // A writer that failed is closed all the same: libarchive frees its block
  // buffer only there.
  if (!outcome.failure.empty() || outcome.interrupted) {
    (void)job.lib.archive_write_close(writer.get());
  }
  // The caller's writer is empty from here on, so any message that reads its error must be made
  // before this.
  writer.reset();
  return outcome;
}

// TQ to another format: every name checked first, then one entry a member.
int tqToOther(Job& job, const TqArchive& archive) {
  std::vector<std::string> problems;
  for (const Member& member : archive.members) {
    // Every member is judged before anything is reported, so one run names all the names that
    // stand in the way.
    const format::NameRefusal refusal = extractRefusal(member.name);
    if (refusal != format::NameRefusal::none) {
      problems.push_back("cannot convert member " + shownName(member.name) + ": " +
                         std::string(format::refusalReason(refusal)));
    }
  }
  std::vector<std::string_view> stored;
  for (const Member& member : archive.members) {
    stored.push_back(member.name);
  }
  // The other format may be unpacked on any host, so case is folded.
  if (const auto clash = folderClash(stored, true)) {
    // With members `a` and `a\b`, file is the index of `a` and below that of `a\b`: no host can
    // unpack `a` as both a file and a folder.
    problems.push_back("cannot convert member " + shownName(archive.members[clash->file].name) + ": member " +
                       shownName(archive.members[clash->below].name) + " needs it as a folder");
  }
  if (reportAll(job.context, problems) != kSucceeded) {
    return kFailed;
  }
  ArchivePtr writer;
  // The writer is made before the temporary file, so a format this libarchive cannot write is
  // refused with the target untouched.
  switch (makeWriter(job.lib, writer, job.format)) {
    case WriterMade::made:
      break;
    case WriterMade::refused:
      // The refused writer is still held here because its error text is read from it.
      return complain(job.context, "cannot write " + job.shownTarget + ": " + reasonOf(job.lib, writer.get()));
    case WriterMade::needsAProgram:
      return complain(job.context, "cannot write " + job.shownTarget +
                                       ": this libarchive compresses it only through an outside program");
  }
  const auto modified = host::modificationTime(job.source);
  std::uint64_t total = 0;
  std::vector<std::string> names;
  for (const Member& member : archive.members) {
    total += member.size;
    names.push_back(member.name);
  }
  Progress progress(job.context, !job.options.quiet, total);
  const host::HeldInterrupts held;
  const int written = writeThroughTemporary(
      job.context, held, destinationOf(job), [&](host::File& out, const host::HeldInterrupts&) {
        // writeOther closes and frees the writer inside this call, while out is still open.
        return writeOther(job, writer, archive, modified.value, out, held, progress);
      });
  progress.finish();
  return written != kSucceeded ? written : sayNames(job, names);
}

}  // namespace

// Goes from the cheapest refusal to the costliest: the extension, the source, libarchive, then the
// target. A request that makes no sense returns kUsage; a source that cannot be used fails through
// complain.
int runConvert(Context& context, const ConvertOptions& options) {
  const auto format = formatByExtension(options.target);
  if (!format) {
    complain(context, "cannot tell the format of " + shownPath(options.target) + " by its extension (" +
                          std::string(kExtensionList) + ")");
    return kUsage;
  }
  auto file = host::File::openForReading(options.source);
  if (!file.ok()) {
    return complain(context, "cannot open " + shownPath(options.source) + because(file.error));
  }
  // The open file moves into the job, so from here on the source is reached through job.source.
  // The target and the library start empty.
  Job job{context, options, *format, std::move(file.value), shownPath(options.source), shownPath(options.target), {}, {}};
  const ReadOutcome read = readTqArchive(job.source, AskedLayout::byRule);
  if (read.error != 0) {
    return complain(context, "cannot read " + job.shownSource + because(read.error));
  }
  // A damaged TQ file is refused here and not offered to libarchive as some other format.
  if (read.archive && !read.archive->damage.empty()) {
    return complain(context, job.shownSource + " is damaged: " + read.archive->damage);
  }
  // One side has to be TQ. Past this point, a source that is not TQ implies a TQ target.
  if (!read.archive && *format != Format::tq) {
    complain(context, "neither " + job.shownSource + " nor " + job.shownTarget + " is a TQ file");
    return kUsage;
  }
  // libarchive only where another format is read or written.
  if (!read.archive || *format != Format::tq) {
    // This comes before the target is opened, whose test of an existing file may need the library.
    // TQ to TQ skips it and so works where libarchive is absent.
    const std::string unloaded = loadLibArchive(job.lib);
    if (!unloaded.empty()) {
      return complain(context, "cannot convert " + (read.archive ? "to " + job.shownTarget : job.shownSource) +
                                   ": libarchive is not available (" + unloaded + ")");
    }
  }
  job.target = openConvertTarget(context, options, *format, job.source, job.lib);
  if (job.target.status != kSucceeded) {
    return job.target.status;
  }
  if (!read.archive) {
    return otherToTq(job);
  }
  return *format == Format::tq ? tqToTq(job, *read.archive) : tqToOther(job, *read.archive);
}

}  // namespace tq::cli
