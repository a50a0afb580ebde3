#include "tq/lib/findings.h"

#include <algorithm>
#include <string_view>

#include "format/member_name.h"
#include "tq/place/context.h"
#include "tq/lib/name_rules.h"

namespace tq::cli {
namespace {

using Refusals = std::vector<format::NameRefusals>;

// Each member's refusals on this host, looked for once for the problems and
// the notes: tq's of the decoded name, the DOS tools' of the bytes stored,
// which they take as the host gives them.
struct MemberRefusals {
  Refusals decoded;
  Refusals stored;
};
MemberRefusals refusalsOfMembers(const TqArchive& archive, const std::vector<std::string_view>& names,
                                 const HostNames& host) {
  MemberRefusals refusals;
  refusals.decoded.reserve(archive.members.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    refusals.decoded.push_back(memberRefusals(names[k], archive.members[k].whole, host));
  }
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
void addNameProblems(const std::vector<std::string_view>& names, const std::vector<std::string_view>& read,
                     const Refusals& refusals, format::CodePage page, const HostNames& host, Findings& found) {
  for (std::size_t k = 0; k < names.size(); ++k) {
    const format::NameRefusal refusal = format::firstRefused(refusals[k], format::NameJudge::tqExtract);
    if (refusal != format::NameRefusal::none) {
      found.problems.push_back("member " + shownName(read[k]) +
                               " has an unsafe name: " + refusalSentence(refusal, format::NameJudge::tqExtract, page));
      found.refusedNames.push_back(k);
    }
  }
  if (const auto clash = folderClash(names, host.ignoreCase)) {
    found.problems.push_back("member " + shownName(read[clash->file]) + " is a file where member " +
                             shownName(read[clash->below]) + " needs a folder");
    found.folderClash = true;
  }
}

void addNameNotes(const std::vector<std::string_view>& names, const MemberRefusals& refusals, Findings& found) {
  const std::vector<std::size_t> firstOfName = format::firstOfSameName(names, true);
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (firstOfName[k] != k) {
      found.notes.push_back("members " + std::to_string(firstOfName[k] + 1) + " and " + std::to_string(k + 1) +
                            " share the name " + shownName(names[k]));
    }
    const format::NameRefusals& dos = refusals.stored.empty() ? refusals.decoded[k] : refusals.stored[k];
    if (!dos.empty() &&
        format::firstRefused(refusals.decoded[k], format::NameJudge::tqExtract) == format::NameRefusal::none) {
      for (const std::string& note : dosToolNotes({dos.begin(), dos.end()})) {
        found.notes.push_back("member " + shownName(names[k]) + " " + note);
      }
      if (format::firstRefused(dos, format::NameJudge::tqsplit) != format::NameRefusal::none) {
        found.tqsplitRefuses.push_back(k);
      }
    }
  }
}

// What the layout rule leaves open: an archive that also reads the other way.
void addLayoutNotes(const TqArchive& archive, Findings& found) {
  const format::LayoutVerdict& verdict = archive.verdict;
  const bool paddedFrames = verdict.layout == format::ArchiveLayout::framed && verdict.padding > 0;
  if ((paddedFrames || verdict.layout == format::ArchiveLayout::framedCut) && verdict.offsetsReadPlain) {
    std::string sizes;
    for (std::size_t k = 0; k < archive.members.size(); ++k) {
      if (k > 0) {
        sizes += ", ";
      }
      sizes += shownName(archive.members[k].name) + " " + counted(archive.plainSizes[k], "byte");
    }
    found.notes.push_back("also reads as plain: " + sizes + " (--layout plain reads it so)");
  } else if (verdict.layout == format::ArchiveLayout::plain && archive.members.size() == 1 &&
             verdict.lastFrameRunsPast) {
    found.notes.push_back("may be a framed archive cut short: the first four bytes of " +
                          shownName(archive.members[0].name) + " give a length past the end");
  }
}

// Members whose bytes overlap, as a directory pointing two or more at one
// frame or range has them: each group of them, by name, with the bytes of
// the file it spans and the bytes extract would write of it. Found from the
// directory alone, in one pass over the members by where they start.
void addSharedBytesNotes(const TqArchive& archive, Findings& found) {
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < archive.members.size(); ++k) {
    if (archive.members[k].size > 0) {
      order.push_back(k);
    }
  }
  const auto startOf = [&](std::size_t k) { return archive.members[k].dataStart; };
  const auto endOf = [&](std::size_t k) { return archive.members[k].dataStart + archive.members[k].size; };
  const auto byStart = [&](std::size_t a, std::size_t b) { return startOf(a) < startOf(b); };
  if (!std::is_sorted(order.begin(), order.end(), byStart)) {
    std::stable_sort(order.begin(), order.end(), byStart);
  }
  constexpr std::size_t kNamesShown = 3;
  for (std::size_t first = 0; first < order.size();) {
    std::uint64_t end = endOf(order[first]);
    std::uint64_t expanded = archive.members[order[first]].size;
    std::size_t last = first + 1;
    for (; last < order.size() && startOf(order[last]) < end; ++last) {
      end = std::max(end, endOf(order[last]));
      expanded += archive.members[order[last]].size;
    }
    const std::size_t count = last - first;
    if (count > 1) {
      std::vector<std::size_t> group(order.begin() + static_cast<std::ptrdiff_t>(first),
                                     order.begin() + static_cast<std::ptrdiff_t>(last));
      std::sort(group.begin(), group.end());  // named in archive order
      std::string names;
      const std::size_t shown = count > kNamesShown + 1 ? kNamesShown : count;
      for (std::size_t g = 0; g < shown; ++g) {
        names += (g == 0 ? "" : g + 1 == count ? " and " : ", ") + shownName(archive.members[group[g]].name);
      }
      if (shown < count) {
        names += " and " + std::to_string(count - shown) + " more";
      }
      found.notes.push_back("members " + names + " share bytes: " + counted(end - startOf(order[first]), "byte") +
                            " of the file extract as " + std::to_string(expanded));
    }
    first = last;
  }
}

}  // namespace

Findings findingsOf(const std::optional<TqArchive>& archive, AskedLayout asked, const HostNames& host) {
  Findings found;
  if (!archive) {
    found.problems.push_back("not a TQ file nor an archive tq reads");
    return found;
  }
  if (!archive->damage.empty()) {
    found.problems.push_back(archive->damage);
  }
  std::vector<std::string_view> read;
  read.reserve(archive->members.size());
  for (const Member& member : archive->members) {
    read.push_back(member.name);
  }
  // Judged as extract writes them, a leading dot part dropped.
  const DotsDropped written = withoutLeadingDots(read, host.ignoreCase);
  const std::vector<std::string_view> names(written.names.begin(), written.names.end());
  if (written.dropped > 0) {
    found.notes.push_back(leadingDotsNote(written.dropped) + " (extract, mount and convert drop it)");
  }
  const MemberRefusals refusals = refusalsOfMembers(*archive, names, host);
  addNameProblems(names, read, refusals.decoded, archive->codePage, host, found);
  if (archive->damage.empty()) {
    addNameNotes(names, refusals, found);
    addSharedBytesNotes(*archive, found);
  }
  found.notes.insert(found.notes.end(), archive->notes.begin(), archive->notes.end());
  if (asked == AskedLayout::byRule) {
    addLayoutNotes(*archive, found);
  }
  return found;
}

}  // namespace tq::cli
