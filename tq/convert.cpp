// tq convert: from TQ to the format the target's extension names, or from
// any archive libarchive reads to TQ. Names are checked before anything is
// written; member data is streamed, never held whole; the target is put in
// place through a temporary file.
#include <optional>
#include <string_view>

#include "format/archive_layout.h"
#include "host/names.h"
#include "tq/code_page.h"
#include "tq/commands.h"
#include "tq/libarchive_io.h"
#include "tq/name_rules.h"
#include "tq/packing.h"

namespace tq::cli {
namespace {

constexpr std::size_t kPiece = 64 * 1024;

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
  Target target = openTarget(context, options.target, options.force,
                             format == Format::tq ? std::function<bool(host::File&)>()
                                                  : [format, &lib](host::File& file) { return readsAs(lib, file, format); });
  const auto identity = source.identity();
  if (target.status == kSucceeded && identity.ok() && target.existing.kind != host::PathKind::missing &&
      target.existing.identity == identity.value) {
    target.status = complain(context, "will not replace " + target.shown + ": " + replaceText(Replace::isSource));
  }
  return target;
}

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
  for (std::string& problem : packingProblems(members, job.options.framed)) {
    problems.push_back(std::move(problem));
  }
  if (reportAll(job.context, problems) != kSucceeded) {
    return kFailed;
  }
  Blueprint blueprint;
  const std::string unfit = layOut(members, job.options.framed, blueprint);
  if (!unfit.empty()) {
    return complain(job.context, unfit);
  }
  Progress progress(job.context, !job.options.quiet, totalOf(members));
  const host::HeldInterrupts held;
  const int written = writeThroughTemporary(
      job.context, held, destinationOf(job), [&](host::File& out, const host::HeldInterrupts&) {
        const std::string unready = prepare();
        if (!unready.empty()) {
          return FillOutcome{unready, false};
        }
        return writePacked(out, job.shownTarget, blueprint, members, job.options.framed,
                           [&](std::size_t k, host::File& to) { return copy(k, to, held, progress); });
      });
  progress.finish();
  return written != kSucceeded ? written : sayNames(job, storedNames(members));
}

// TQ to TQ: the layout --framed asks for.
int tqToTq(Job& job, const TqArchive& archive) {
  std::vector<PackedMember> members;
  for (const Member& member : archive.members) {
    std::uint8_t head[4] = {};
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
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(std::min<std::uint64_t>(last.size, format::kMaxPadding)));
    const auto got = job.source.readAt(archive.members.back().dataStart + last.size - tail.size(), tail);
    if (!got.ok()) {
      return complain(job.context, "cannot read " + job.shownSource + because(got.error));
    }
    last.tail.assign(reinterpret_cast<const char*>(tail.data()), got.value);
    last.tailKnown = got.value == tail.size();
  }
  const bool sparse = job.context.copier.hold(job.source).sparse;
  return writeTq(
      job, members, {}, [] { return std::string(); },
      [&](std::size_t k, host::File& out, const host::HeldInterrupts& held, Progress& progress) {
        const Span span{archive.members[k].dataStart, archive.members[k].size, sparse};
        return copyOutcome(copyInPieces(job.context.copier, job.source, span, out, progress, held), job.shownSource,
                           job.shownTarget);
      });
}

std::string readFailure(const Job& job, const Reader& reader) {
  return "cannot read " + job.shownSource + ": " +
         (reader.error != 0 ? host::errorText(reader.error) : reasonOf(job.lib, reader.handle.get()));
}

std::string openSource(Job& job, Reader& reader) {
  return openReader(job.lib, reader, job.source).empty() ? std::string() : readFailure(job, reader);
}

// The next entry that is a regular file, nullptr at the end; failure says why
// the archive could not be read further.
archive_entry* nextRegular(Job& job, Reader& reader, std::string& failure, bool noteOthers) {
  for (;;) {
    archive_entry* entry = nullptr;
    const int got = job.lib.archive_read_next_header(reader.handle.get(), &entry);
    if (got == ARCHIVE_EOF) {
      return nullptr;
    }
    if (got < ARCHIVE_WARN) {
      failure = readFailure(job, reader);
      return nullptr;
    }
    if (job.lib.archive_entry_filetype(entry) == AE_IFREG) {
      return entry;
    }
    if (noteOthers) {
      const char* path = job.lib.archive_entry_pathname_utf8(entry);
      note(job.context, "skipping " + shownPath(path != nullptr ? path : "") + ": not a regular file");
    }
  }
}

// Reads the current entry's data through, piece by piece, handing each on;
// "" or why it failed. A false from take stops early.
std::string readData(const Job& job, Reader& reader, const std::function<bool(std::span<const std::uint8_t>)>& take) {
  std::vector<std::uint8_t> piece(kPiece);
  for (;;) {
    const la_ssize_t got = job.lib.archive_read_data(reader.handle.get(), piece.data(), piece.size());
    if (got < 0) {
      return readFailure(job, reader);
    }
    if (got == 0 || !take(std::span(piece).first(static_cast<std::size_t>(got)))) {
      return {};
    }
  }
}

// The last kMaxPadding bytes of what has been read so far.
void keepTail(std::string& tail, std::span<const std::uint8_t> bytes) {
  const std::size_t keep = std::min<std::size_t>(bytes.size(), format::kMaxPadding);
  tail.append(reinterpret_cast<const char*>(bytes.data() + bytes.size() - keep), keep);
  if (tail.size() > format::kMaxPadding) {
    tail.erase(0, tail.size() - format::kMaxPadding);
  }
}

// The first reading of another format: every regular file's name, size and
// first bytes, and the names code page 437 cannot spell.
int measureOther(Job& job, std::vector<PackedMember>& members, std::vector<std::string>& problems) {
  Reader reader;
  std::string failure = openSource(job, reader);
  while (failure.empty()) {
    archive_entry* entry = nextRegular(job, reader, failure, true);
    if (entry == nullptr) {
      break;
    }
    const char* utf8 = job.lib.archive_entry_pathname_utf8(entry);
    const std::string name = utf8 != nullptr ? utf8 : job.lib.archive_entry_pathname(entry) ? job.lib.archive_entry_pathname(entry) : "";
    const auto encoded = encodeCodePage437(name);
    if (!encoded) {
      problems.push_back("cannot store " + shownPath(name) + ": not a name code page 437 can spell");
    }
    // A size the header gives spares reading the data through: libarchive
    // skips it, by seeking where the format allows. The copy checks it.
    const bool sized = job.lib.archive_entry_size_is_set(entry) != 0 && job.lib.archive_entry_size(entry) >= 0;
    PackedMember member{encoded.value_or(""), sized ? static_cast<std::uint64_t>(job.lib.archive_entry_size(entry)) : 0, {}, {}, false};
    // Read through, the data also gives the tail the layout rule may ask for.
    member.tailKnown = !sized;
    failure = readData(job, reader, [&](std::span<const std::uint8_t> bytes) {
      const std::size_t wanted = std::min<std::size_t>(4 - member.head.size(), bytes.size());
      member.head.append(reinterpret_cast<const char*>(bytes.data()), wanted);
      member.size += sized ? 0 : bytes.size();
      if (!sized) {
        keepTail(member.tail, bytes);
      }
      return !sized || member.head.size() < 4;
    });
    if (encoded) {
      members.push_back(member);
    }
  }
  return failure.empty() ? kSucceeded : complain(job.context, failure);
}

// Copies the next regular file's data, which must be member's size.
FillOutcome copyEntry(Job& job, Reader& reader, const PackedMember& member, host::File& out,
                      const host::HeldInterrupts& held, Progress& progress) {
  std::string failure;
  if (nextRegular(job, reader, failure, false) == nullptr) {
    return {failure.empty() ? job.shownSource + " changed while it was converted" : failure, false};
  }
  std::uint64_t copied = 0;
  FillOutcome outcome;
  failure = readData(job, reader, [&](std::span<const std::uint8_t> bytes) {
    copied += bytes.size();
    if (copied > member.size) {
      return false;
    }
    const host::Status written = out.writeAll(bytes);
    if (!written.ok()) {
      outcome.failure = "cannot write " + job.shownTarget + because(written.error);
      return false;
    }
    progress.advance(bytes.size());
    outcome.interrupted = held.arrived();
    return !outcome.interrupted;
  });
  if (!outcome.failure.empty() || outcome.interrupted) {
    return outcome;
  }
  if (!failure.empty()) {
    return {failure, false};
  }
  if (copied != member.size) {
    return {job.shownSource + " changed while it was converted, or member " + shownName(member.stored) +
                " is not the size its header gives",
            false};
  }
  return {};
}

// Another format to TQ, read twice: once to measure, once to copy.
int otherToTq(Job& job) {
  std::vector<PackedMember> members;
  std::vector<std::string> problems;
  if (measureOther(job, members, problems) != kSucceeded) {
    return kFailed;
  }
  Reader reader;
  return writeTq(
      job, members, problems, [&] { return openSource(job, reader); },
      [&](std::size_t k, host::File& out, const host::HeldInterrupts& held, Progress& progress) {
        return copyEntry(job, reader, members[k], out, held, progress);
      });
}

// The path a TQ member gets in another format: decoded, `\` as `/`.
std::string pathInOther(const std::string& stored) {
  std::string path = decodeCodePage437(stored);
  for (char& c : path) {
    if (c == '\\') {
      c = '/';
    }
  }
  return path;
}

struct EntryFree {
  const LibArchive* lib = nullptr;
  void operator()(archive_entry* entry) const { lib->archive_entry_free(entry); }
};

FillOutcome writeMemberEntry(Job& job, archive* writer, const Member& member, std::int64_t modified,
                             const host::HeldInterrupts& held, Progress& progress) {
  const std::unique_ptr<archive_entry, EntryFree> entry(job.lib.archive_entry_new(), EntryFree{&job.lib});
  job.lib.archive_entry_set_pathname_utf8(entry.get(), pathInOther(member.name).c_str());
  job.lib.archive_entry_set_filetype(entry.get(), AE_IFREG);
  job.lib.archive_entry_set_perm(entry.get(), 0644);
  job.lib.archive_entry_set_size(entry.get(), static_cast<la_int64_t>(member.size));
  job.lib.archive_entry_set_mtime(entry.get(), modified, 0);
  if (job.lib.archive_write_header(writer, entry.get()) != ARCHIVE_OK) {
    return {"cannot write " + job.shownTarget + ": " + reasonOf(job.lib, writer), false};
  }
  std::vector<std::uint8_t> piece(kPiece);
  std::uint64_t done = 0;
  while (done < member.size) {
    if (held.arrived()) {
      return {"", true};
    }
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), member.size - done));
    const auto got = job.source.readAt(member.dataStart + done, std::span(piece).first(want));
    if (!got.ok() || got.value != want) {
      return {"cannot read " + job.shownSource + (got.ok() ? ": it is shorter than it was" : because(got.error)),
              false};
    }
    if (job.lib.archive_write_data(writer, piece.data(), want) != static_cast<la_ssize_t>(want)) {
      return {"cannot write " + job.shownTarget + ": " + reasonOf(job.lib, writer), false};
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
  const std::string unopened = openWriter(job.lib, writer.get(), sink);
  if (!unopened.empty()) {
    outcome.failure = "cannot write " + job.shownTarget + ": " + unopened;
  }
  for (std::size_t k = 0; outcome.failure.empty() && !outcome.interrupted && k < archive.members.size(); ++k) {
    outcome = writeMemberEntry(job, writer.get(), archive.members[k], modified, held, progress);
  }
  if (outcome.failure.empty() && !outcome.interrupted && job.lib.archive_write_close(writer.get()) != ARCHIVE_OK) {
    outcome.failure = "cannot write " + job.shownTarget + ": " + reasonOf(job.lib, writer.get());
  }
  if (sink.error != 0 && !outcome.interrupted) {
    outcome.failure = "cannot write " + job.shownTarget + because(sink.error);
  }
  // A writer that failed is closed all the same: libarchive frees its block
  // buffer only there.
  if (!outcome.failure.empty() || outcome.interrupted) {
    (void)job.lib.archive_write_close(writer.get());
  }
  writer.reset();
  return outcome;
}

// TQ to another format: every name checked first, then one entry a member.
int tqToOther(Job& job, const TqArchive& archive) {
  std::vector<std::string> problems;
  for (const Member& member : archive.members) {
    const std::string refusal = extractRefusal(member.name);
    if (!refusal.empty()) {
      problems.push_back("cannot convert member " + shownName(member.name) + ": " + refusal);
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
  const std::string unwritable = makeWriter(job.lib, writer, job.format);
  if (!unwritable.empty()) {
    return complain(job.context, "cannot write " + job.shownTarget + ": " + unwritable);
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
        return writeOther(job, writer, archive, modified.value, out, held, progress);
      });
  progress.finish();
  return written != kSucceeded ? written : sayNames(job, names);
}

}  // namespace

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
  Job job{context, options, *format, std::move(file.value), shownPath(options.source), shownPath(options.target), {}, {}};
  const ReadOutcome read = readTqArchive(job.source, AskedLayout::byRule);
  if (read.error != 0) {
    return complain(context, "cannot read " + job.shownSource + because(read.error));
  }
  if (read.archive && !read.archive->damage.empty()) {
    return complain(context, job.shownSource + " is damaged: " + read.archive->damage);
  }
  if (!read.archive && *format != Format::tq) {
    complain(context, "neither " + job.shownSource + " nor " + job.shownTarget + " is a TQ file");
    return kUsage;
  }
  // libarchive only where another format is read or written.
  if (!read.archive || *format != Format::tq) {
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
