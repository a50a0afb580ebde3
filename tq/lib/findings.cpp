/*
 * Turns an archive already read into a list of findings, without reading any file bytes. Names are
 * first brought to the form extract writes, then their refusals are worked out once and shared by
 * the problem pass and the note pass. Damage and name problems are looked for in every archive,
 * while notes on names and shared bytes need one without damage. The helpers append to one list,
 * so the order of the calls is the order of the report.
 */
#include "tq/lib/findings.h"

#include <algorithm>
#include <string_view>

#include "format/member_name.h"
#include "tq/lib/name_rules.h"

namespace tq::cli {
namespace {

using Refusals = std::vector<format::NameRefusals>;

// Each member's refusals on this host, looked for once for the problems and
// the notes: tq's of the decoded name, the DOS tools' of the bytes stored,
// which they take as the host gives them.
struct MemberRefusals {
  // One entry for each member, at the member's index.
  Refusals decoded;
  // Left empty when every stored name equals the name judged; readers then fall back to decoded.
  Refusals stored;
};
MemberRefusals refusalsOfMembers(const TqArchive& archive, const std::vector<std::string_view>& names,
                                 const HostNames& host) {
  MemberRefusals refusals;
  refusals.decoded.reserve(archive.members.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    refusals.decoded.push_back(memberRefusals(names[k], archive.members[k].whole, host));
  }
  // The names compared are those with leading dots dropped, so a single dropped dot or decoded
  // character is enough to fill stored. It is filled for all members, which keeps it indexable by
  // member number.
  const bool asStored = std::equal(archive.members.begin(), archive.members.end(), names.begin(), names.end(),
                                   [](const Member& member, std::string_view name) { return member.stored == name; });
  if (!asStored) {
    refusals.stored.reserve(archive.members.size());
    for (const Member& member : archive.members) {
      refusals.stored.push_back(format::nameRefusals(member.stored, host.deviceNamesReserved));
    }
  }
  return refusals;
}

// Judged as written, named as read.
void addNameProblems(const std::vector<std::string_view>& names, const Refusals& refusals, const HostNames& host,
                     Findings& found) {
  // A name refused for several reasons gives one finding, the first that counts for tq's extract.
  for (std::size_t k = 0; k < names.size(); ++k) {
    const format::NameRefusal refusal =
        format::firstRefused({refusals[k].begin(), refusals[k].end()}, format::NameJudge::tqExtract);
    if (refusal != format::NameRefusal::none) {
      found.push_back({.kind = FindingKind::unsafeName, .member = k, .refusal = refusal});
    }
  }
  // At most one clash is reported, however many the names hold.
  if (const auto clash = folderClash(names, host.ignoreCase)) {
    found.push_back({.kind = FindingKind::folderClash, .member = clash->file, .other = clash->below});
  }
}

void addNameNotes(const std::vector<std::string_view>& names, const MemberRefusals& refusals, Findings& found) {
  const std::vector<std::size_t> firstOfName = format::firstOfSameName(names, true);
  for (std::size_t k = 0; k < names.size(); ++k) {
    // A name seen for the first time is its own first and gives no note; each later one points
    // back to that first, not to the one just before it.
    if (firstOfName[k] != k) {
      found.push_back(
          {.kind = FindingKind::sameName, .member = k, .other = firstOfName[k], .name = std::string(names[k])});
    }
    const format::NameRefusals& dos = refusals.stored.empty() ? refusals.decoded[k] : refusals.stored[k];
    // A name tq itself refuses is already listed as a problem, so the difference between the DOS
    // tools is noted only for names tq takes.
    if (!dos.empty() && format::firstRefused({refusals.decoded[k].begin(), refusals.decoded[k].end()},
                                             format::NameJudge::tqExtract) == format::NameRefusal::none) {
      for (const format::NameRefusal refusal : dosToolsDiffer({dos.begin(), dos.end()})) {
        found.push_back(
            {.kind = FindingKind::dosToolRefuses, .member = k, .refusal = refusal, .name = std::string(names[k])});
      }
    }
  }
}

// What the layout rule leaves open: an archive that also reads the other way.
void addLayoutNotes(const TqArchive& archive, Findings& found) {
  const format::LayoutVerdict& verdict = archive.verdict;
  // A framed archive with no padding gets no note even if its offsets read as plain; one cut short
  // needs no padding to get it.
  const bool paddedFrames = verdict.layout == format::ArchiveLayout::framed && verdict.padding > 0;
  if ((paddedFrames || verdict.layout == format::ArchiveLayout::framedCut) && verdict.offsetsReadPlain) {
    found.push_back({.kind = FindingKind::alsoReadsPlain});
  } else if (verdict.layout == format::ArchiveLayout::plain && archive.members.size() == 1 &&
             verdict.lastFrameRunsPast) {
    found.push_back({.kind = FindingKind::mayBeCutFramed, .member = 0});
  }
}

// Members whose bytes overlap, as a directory pointing two or more at one
// frame or range has them: each group of them, by name, with the bytes of
// the file it spans and the bytes extract would write of it. Found from the
// directory alone, in one pass over the members by where they start.
void addSharedBytesNotes(const TqArchive& archive, Findings& found) {
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < archive.members.size(); ++k) {
    // An empty member holds no bytes, so it cannot share any and would only inflate a group's
    // count.
    if (archive.members[k].size > 0) {
      order.push_back(k);
    }
  }
  const auto startOf = [&](std::size_t k) { return archive.members[k].dataStart; };
  const auto endOf = [&](std::size_t k) { return archive.members[k].dataStart + archive.members[k].size; };
  const auto byStart = [&](std::size_t a, std::size_t b) { return startOf(a) < startOf(b); };
  // The sweep below needs ascending starts. Directories already in that order skip the sort.
  if (!std::is_sorted(order.begin(), order.end(), byStart)) {
    std::stable_sort(order.begin(), order.end(), byStart);
  }
  // Each round gathers one run of overlapping members. Ranges 0-10, 5-8, 9-12 and 12-20 give a
  // group of the first three, spanning 12 bytes and extracting 10 + 3 + 3 = 16; the fourth starts
  // exactly at the end, so it only touches and stays out.
  for (std::size_t first = 0; first < order.size();) {
    std::uint64_t end = endOf(order[first]);
    std::uint64_t expanded = archive.members[order[first]].size;
    std::size_t last = first + 1;
    for (; last < order.size() && startOf(order[last]) < end; ++last) {
      // The end may only grow: taking 8 from the range 5-8 inside 0-10 would wrongly leave out a
      // member starting at 9.
      end = std::max(end, endOf(order[last]));
      expanded += archive.members[order[last]].size;
    }
    const std::size_t count = last - first;
    if (count > 1) {
      std::vector<std::size_t> group(order.begin() + static_cast<std::ptrdiff_t>(first),
                                     order.begin() + static_cast<std::ptrdiff_t>(last));
      std::sort(group.begin(), group.end());  // named in archive order
      // Initializers run in the order written, so member and other are read from group before it
      // is moved away. The sort above makes them the two lowest member numbers.
      found.push_back({.kind = FindingKind::sharedBytes,
                       .member = group[0],
                       .other = group[1],
                       .group = std::move(group),
                       .count = end - startOf(order[first]),
                       .extracted = expanded});
    }
    // last is at least first + 1, so the sweep always advances, and no member lands in two groups.
    first = last;
  }
}

}  // namespace

bool anyProblem(const Findings& found) {
  return std::any_of(found.begin(), found.end(), [](const Finding& finding) { return finding.problem(); });
}

Findings findingsOf(const std::optional<TqArchive>& archive, AskedLayout asked, const HostNames& host) {
  Findings found;
  if (!archive) {
    found.push_back({.kind = FindingKind::notTqFile});
    return found;
  }
  if (archive->damage) {
    const Damage& damage = archive->damage;
    Finding finding{.kind = FindingKind::damaged, .damage = damage};
    // These three kinds concern the archive as a whole. Their damage.member may be just the
    // default 0, and passing it on would blame the first member.
    const bool ofMember = damage.kind != DamageKind::readsTwoWays && damage.kind != DamageKind::readsTwoWaysStrayTail &&
                          damage.kind != DamageKind::framedNotTqpaks;
    // The index is checked because the finding's member is later used to look up a name; out of
    // range, it stays unset.
    if (ofMember && damage.member < archive->members.size()) {
      finding.member = damage.member;
    }
    found.push_back(std::move(finding));
  }
  std::vector<std::string_view> read;
  read.reserve(archive->members.size());
  for (const Member& member : archive->members) {
    read.push_back(member.name);
  }
  // Judged as extract writes them, a leading dot part dropped.
  const DotsDropped written = withoutLeadingDots(read, host.ignoreCase);
  // These views point into written, which must stay alive and unchanged as long as names is used.
  const std::vector<std::string_view> names(written.names.begin(), written.names.end());
  if (written.dropped > 0) {
    found.push_back({.kind = FindingKind::leadingDotsDropped, .count = written.dropped});
  }
  const MemberRefusals refusals = refusalsOfMembers(*archive, names, host);
  addNameProblems(names, refusals.decoded, host, found);
  // Name problems above are reported for a damaged archive too; these notes are not.
  if (!archive->damage) {
    addNameNotes(names, refusals, found);
    addSharedBytesNotes(*archive, found);
  }
  for (const ReadingNote& note : archive->notes) {
    found.push_back({.kind = FindingKind::readingNote, .reading = note});
  }
  // With a layout asked for, the choice is the caller's, and what the rule left open is not noted.
  if (asked == AskedLayout::byRule) {
    addLayoutNotes(*archive, found);
  }
  return found;
}

}  // namespace tq::cli
