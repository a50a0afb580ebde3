#include "tqpak/extract_plan.h"

#include "format/member_name.h"

namespace tq::tqpak {
namespace {

PakPlan verdictOnly(PakVerdict verdict, std::uint32_t member = 0) {
  PakPlan plan;
  plan.verdict = verdict;
  plan.member = member;
  return plan;
}

// The framed layout only, by the rule every reader shares: a failed build's
// placeholder, a plain archive (whose data would be read as lengths) and
// frames that run past the end are refused.
PakVerdict layoutVerdict(format::ArchiveLayout layout) {
  if (format::unpackedByTqpak(layout)) {
    return PakVerdict::unpacks;
  }
  switch (layout) {
    case format::ArchiveLayout::empty:
    case format::ArchiveLayout::framed:
      return PakVerdict::unpacks;
    case format::ArchiveLayout::insideDirectory:
      return PakVerdict::insideDirectory;
    case format::ArchiveLayout::framedCut:
    case format::ArchiveLayout::damaged:
      return PakVerdict::damagedFrame;
    case format::ArchiveLayout::plain:
      break;
  }
  return PakVerdict::plain;
}

}  // namespace

PakPlan planExtract(const format::ReadAt& readAt, std::uint64_t archiveSize, format::Bytes table,
                    bool deviceNamesReserved) {
  const format::ArchiveReading reading =
      format::readArchive(readAt, archiveSize, format::kFramedReader, [&](std::size_t) { return table; });
  switch (reading.directory.fault) {
    case format::DirectoryFault::none:
      break;
    case format::DirectoryFault::tooManyEntries:
      return verdictOnly(PakVerdict::tooManyFiles);
    case format::DirectoryFault::nameWithoutEnd:
      return verdictOnly(PakVerdict::nameWithoutEnd, reading.directory.entry);
    case format::DirectoryFault::noEnd:
      return verdictOnly(PakVerdict::noEnd);
    case format::DirectoryFault::noSizeWord:
    case format::DirectoryFault::sizeWordTooSmall:  // not a fault when the count comes from the entries
    case format::DirectoryFault::cutShort:
    case format::DirectoryFault::unnamedMember:
      return verdictOnly(PakVerdict::unreadableDirectory);
  }
  const PakVerdict layout = layoutVerdict(reading.layout.layout);
  if (layout != PakVerdict::unpacks) {
    return verdictOnly(layout, reading.layout.member);
  }
  PakPlan plan;
  plan.verdict = PakVerdict::unpacks;
  for (std::uint32_t k = 0; k < reading.directory.members; ++k) {
    const format::MemberBytes bytes = format::framedMemberBytes(reading.directory, readAt, k);
    plan.members.push_back({std::string(*reading.directory.image.name(k)), bytes.start, bytes.size});
  }
  // A stored name must stay inside the folder and hold no control character
  // (DOS never allowed one, and it would reach the terminal).
  for (std::uint32_t k = 0; k < plan.members.size(); ++k) {
    if (format::judgeName(plan.members[k].name, format::NameJudge::tqpak, deviceNamesReserved) !=
        format::NameRefusal::none) {
      plan.verdict = PakVerdict::unsafeName;
      plan.member = k;
      break;
    }
  }
  return plan;
}

}  // namespace tq::tqpak
