// tq convert from another format to TQ: the source read once into a spool,
// the TQ file laid out from it.
#include "format/blueprint.h"
#include "tq/convert_job.h"
#include "tq/spool.h"

namespace tq::cli {
namespace {

std::string shownFolder(const ConvertJob& job) {
  const std::string& target = job.options.target;
  const auto slash = target.find_last_of(host::kPathSeparators);
  return slash == std::string::npos ? "." : shownPath(target.substr(0, slash == 0 ? 1 : slash));
}

}  // namespace

// Another format to TQ, read once into a spool, then laid out from it.
int otherToTq(ConvertJob& job) {
  const std::uint32_t limit =
      format::maxMembers(job.options.framed ? format::NewLayout::framed : format::NewLayout::plain);
  Spool spool = spoolMembers(job.lib, job.source, job.target.folder, limit);
  if (spool.failure != SpoolFailure::none) {
    return complain(job.context,
                    spoolFailureSentence(spool, job.shownSource, shownFolder(job), job.options.framed, limit));
  }
  for (const std::string& said : spool.notes) {
    note(job.context, said);
  }
  RangedMembers members(job.context.copier, spool.file, "the spool of " + job.shownSource);
  members.shownTarget = job.shownTarget;
  for (std::size_t k = 0; k < spool.members.size(); ++k) {
    members.add(std::move(spool.members[k]), spool.starts[k]);
  }
  const Destination destination = destinationOf(job);
  const int written = writeTqFile(job.context, tqFileWrite(job, destination), members, std::move(spool.problems));
  if (written == kSucceeded && !spool.notKept.empty()) {
    note(job.context, spool.notKept);
  }
  return written;
}

// The path a TQ member gets in another format: decoded, `\` as `/`.

}  // namespace tq::cli
