/*
 * Tries the reading by the layout rule and sorts its outcome: another format's signature first,
 * then no archive, then a TQ file whose certainty drops to likely at the first problem found.
 */
#include "tq/lib/identify.h"

namespace tq::cli {

Identity identify(const format::ReadAt& readAt, std::uint64_t size, const HostNames& host) {
  Identity identity;
  ReadOutcome read = readTqArchive(readAt, size, AskedLayout::byRule);
  if (read.other) {
    identity.what = Identified::other;
    identity.format = read.other;
    return identity;
  }
  if (!read.archive) {
    // Returned as built, which means neither.
    return identity;
  }
  identity.what = Identified::tq;
  const TqArchive& archive = *read.archive;
  identity.layout = readingLayout(archive);
  identity.members = read.archive->members.size();
  // What check finds short of the members' bytes: damage, two readings,
  // names tq refuses.
  for (const Finding& finding : findingsOf(read.archive, AskedLayout::byRule, host)) {
    // Notes leave the certainty alone; only a problem lowers it, and later problems are not kept.
    if (finding.problem()) {
      identity.certainty = Certainty::likely;
      identity.problem = finding;
      break;
    }
  }
  // Moved last, since archive above refers to it and the findings are drawn from it.
  identity.archive = std::move(read.archive);
  return identity;
}

std::string_view certaintyName(Certainty certainty) { return certainty == Certainty::certain ? "certain" : "likely"; }

}  // namespace tq::cli
