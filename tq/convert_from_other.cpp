// tq convert from another format to TQ: the source read once into a spool,
// the TQ file laid out from it.
#include "format/blueprint.h"
#include "format/code_page.h"
#include "tq/convert_job.h"
#include "tq/spool.h"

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

}  // namespace

// Another format to TQ, read once into a spool, then laid out from it.
int otherToTq(ConvertJob& job) {
  const std::uint32_t limit =
      format::maxMembers(job.options.framed ? format::NewLayout::framed : format::NewLayout::plain);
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
  Spool spool = spoolMembers(job.lib, job.source, job.target.standardOutput ? temporary : job.target.folder, limit,
                             job.options.codePage);
  if (spool.failure != SpoolFailure::none) {
    return complain(job.context,
                    spoolFailureSentence(spool, job.shownSource, shownFolder(job), job.options.framed, limit));
  }
  for (const std::string& said : spool.notes) {
    note(job.context, said);
  }
  // The entries that may become members, renamed as asked; the problems of
  // those left out go with them. A file without a name is refused unless
  // member arguments pick by name, which none can be picked by.
  std::vector<const SpoolEntry*> entries;
  std::vector<std::string> names;
  std::vector<std::string> problems;
  for (const SpoolEntry& entry : spool.entries) {
    if (entry.kind != EntryKind::file && entry.kind != EntryKind::hardLink) {
      continue;
    }
    if (entry.fault == EntryFault::noName) {
      if (job.options.members.empty()) {
        problems.push_back("cannot store " + shownPath(entry.name) + ": " + entryFaultReason(entry, spool.codePage));
      }
      continue;
    }
    entries.push_back(&entry);
    names.push_back(entry.name);
  }
  const Renamed renamed = renamedMembers(job, names, false);
  if (renamed.status != kSucceeded) {
    return renamed.status;
  }
  RangedMembers members(job.context.copier, spool.file, "the spool of " + job.shownSource);
  members.shownTarget = job.shownTarget;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const SpoolEntry& entry = *entries[k];
    if (!renamed.names[k]) {
      continue;
    }
    const auto stored = format::encodeName(*renamed.names[k], spool.codePage);
    if (entry.fault == EntryFault::linkWithoutData || !stored) {
      problems.push_back("cannot store " + shownPath(stored ? entry.name : *renamed.names[k]) + ": " +
                         entryFaultReason(entry, spool.codePage));
      continue;
    }
    members.add({*renamed.names[k], *stored, entry.size}, entry.member ? spool.starts[*entry.member] : entry.start);
  }
  const Destination destination = destinationOf(job);
  const int written = writeTqFile(job.context, tqFileWrite(job, destination), members, std::move(problems));
  if (written == kSucceeded && !spool.notKept.empty()) {
    note(job.context, spool.notKept);
  }
  return written;
}

// The path a TQ member gets in another format: decoded, `\` as `/`.

}  // namespace tq::cli
