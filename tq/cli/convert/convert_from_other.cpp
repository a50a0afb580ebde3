// tq convert from another format to TQ: the source read once into a spool,
// the TQ file laid out from it.
#include "format/blueprint.h"
#include "format/code_page.h"
#include "tq/cli/convert/spool_words.h"
#include "tq/cli/convert/convert_job.h"
#include "tq/bridges/libarchive/spool.h"

namespace tq::cli {
namespace {

std::string shownFolder(const ConvertJob& job) {
  if (job.target.standardOutput) {
    return shownPath(host::temporaryFolder());
  }
  const std::string& target = job.options.target;
  const auto slash = target.find_last_of(host::kPathSeparators);
  return slash == std::string::npos ? "." : shownPath(target.substr(0, slash == 0 ? 1 : slash));
}

// The names renamed to fit, for the note of what the TQ file does not keep.
std::string renamedNote(std::size_t renamed, bool verbose) {
  if (renamed == 0) {
    return {};
  }
  return ", the names of " + counted(renamed, "member") + " (renamed to fit" + (verbose ? ")" : "; -v lists them)");
}

}  // namespace

// Another format to TQ, read once into a spool, then laid out from it.
int otherToTq(ConvertJob& job) {
  const format::NewLayout layout = job.options.framed ? format::NewLayout::framed : format::NewLayout::plain;
  const std::uint32_t limit = format::maxMembers(layout);
  // Beside the target, or in TMPDIR for standard output.
  host::Folder temporary;
  if (job.target.standardOutput) {
    auto opened = host::Folder::open(host::temporaryFolder());
    if (!opened.ok()) {
      Spool none;
      none.failure = SpoolFailure::noRoom;
      none.error = opened.error;
      return complain(job.context,
                      spoolFailureSentence(none, job.shownSource, shownFolder(job), job.options.framed, limit));
    }
    temporary = std::move(opened.value);
  }
  Spool spool = spoolMembers(job.lib, job.source, job.target.standardOutput ? temporary : job.target.folder,
                             std::span(&layout, 1), job.options.codePage);
  if (spool.failure != SpoolFailure::none) {
    return complain(job.context,
                    spoolFailureSentence(spool, job.shownSource, shownFolder(job), job.options.framed, limit));
  }
  for (const EntryWarning& warning : spool.warnings) {
    note(job.context, warningSentence(warning));
  }
  if (const std::string replaced = replacedNote(spool, true); !replaced.empty()) {
    note(job.context, replaced);
  }
  // The entries that may become members, renamed as asked; the problems of
  // those left out go with them. A file without a name is refused unless
  // member arguments pick by name, which none can be picked by.
  std::vector<const SpoolEntry*> entries;
  std::vector<std::string_view> names;
  std::vector<std::string> problems;
  for (const SpoolEntry& entry : spool.entries) {
    if ((entry.kind != EntryKind::file && entry.kind != EntryKind::hardLink) || entry.replaced) {
      continue;
    }
    if (entry.fault == EntryFault::noName) {
      if (job.options.members.empty()) {
        problems.push_back(cannotStoreSentence(entry, spool.codePage));
      }
      continue;
    }
    entries.push_back(&entry);
    names.push_back(entry.name);
  }
  Renamed renamed = renamedMembers(job, names, false);
  if (renamed.status != kSucceeded) {
    return renamed.status;
  }
  // A name may be megabytes long: the copies of it go as soon as the members
  // hold what they need.
  names = {};
  RangedMembers members(job.context.copier, spool.file, "the spool of " + job.shownSource);
  members.shownTarget = job.shownTarget;
  job.originals.clear();
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const SpoolEntry& entry = *entries[k];
    if (!renamed.names[k]) {
      continue;
    }
    const auto stored = format::encodeName(*renamed.names[k], spool.codePage);
    if (entry.fault == EntryFault::linkWithoutData || !stored) {
      // A name the rename gave that the code page cannot spell is said as
      // one the source gave.
      SpoolEntry unspelled;
      unspelled.fault = EntryFault::notInCodePage;
      problems.push_back("cannot store " + shownPath(stored ? entry.name : *renamed.names[k]) + ": " +
                         entryFaultReason(stored ? entry : unspelled, spool.codePage));
      continue;
    }
    members.add({std::move(*renamed.names[k]), std::move(*stored), entry.size},
                entry.member ? spool.starts[*entry.member] : entry.start);
    job.originals.push_back(std::move(renamed.before[k]));
  }
  const std::size_t renamedToFit = renamed.renamed;
  renamed = {};
  spool.members = {};
  const Destination destination = destinationOf(job);
  const int written = writeTqFile(job.context, tqFileWrite(job, destination), members, std::move(problems));
  if (const std::string notKept = notKeptText(spool.notKept); written == kSucceeded && !notKept.empty()) {
    note(job.context, "not kept: " + notKept + renamedNote(renamedToFit, job.options.verbose));
  }
  return written;
}

// The path a TQ member gets in another format: decoded, `\` as `/`.

}  // namespace tq::cli
