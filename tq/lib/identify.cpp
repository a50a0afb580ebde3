#include "tq/lib/identify.h"

#include "tq/findings.h"

namespace tq::cli {

Identity identify(const format::ReadAt& readAt, std::uint64_t size) {
  Identity identity;
  const ReadOutcome read = readTqArchive(readAt, size, AskedLayout::byRule);
  if (read.other) {
    identity.what = Identified::other;
    identity.format = read.other;
    return identity;
  }
  if (!read.archive) {
    return identity;
  }
  identity.what = Identified::tq;
  const TqArchive& archive = *read.archive;
  if (archive.damage.empty()) {
    identity.layout = archive.layout;
  } else if (archive.salvageLayout) {
    identity.layout = *archive.salvageLayout == format::DataLayout::plain ? Layout::plain : Layout::framed;
  }
  identity.members = read.archive->members.size();
  // What check finds short of the members' bytes: damage, two readings,
  // names tq refuses.
  const Findings found = findingsOf(read.archive, AskedLayout::byRule);
  if (!found.problems.empty()) {
    identity.certainty = Certainty::likely;
    identity.problem = found.problems.front();
  }
  return identity;
}

std::string_view certaintyName(Certainty certainty) { return certainty == Certainty::certain ? "certain" : "likely"; }

}  // namespace tq::cli
