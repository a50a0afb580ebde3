#include "interactive/split_plan.h"

namespace tq::interactive {
namespace {

// The plain layout only: a framed archive read as plain would unpack every
// member with its length glued to its front, and an archive no packer wrote
// would be cut by whatever its offsets say.
SplitVerdict layoutVerdict(const format::LayoutVerdict& verdict) {
  if (format::unpackedByTqsplit(verdict.layout)) {
    return SplitVerdict::unpacks;
  }
  return format::chainsAsFramed(verdict) ? SplitVerdict::framed : SplitVerdict::damaged;
}

}  // namespace

SplitPlan planSplit(const format::ReadAt& readAt, std::uint64_t archiveSize, std::vector<std::uint8_t>& image,
                    bool deviceNamesReserved) {
  SplitPlan plan;
  const format::ArchiveReading reading =
      format::readArchive(readAt, archiveSize, format::kPlainReader, [&](std::size_t bytes) {
        image.resize(bytes);
        return format::Bytes(image);
      });
  if (reading.directory.fault != format::DirectoryFault::none) {
    return plan;
  }
  plan.verdict = layoutVerdict(reading.layout);
  if (plan.verdict != SplitVerdict::unpacks) {
    return plan;
  }
  for (std::uint32_t k = 0; k < reading.directory.members; ++k) {
    const format::MemberBytes bytes = format::plainMemberBytes(reading.directory, archiveSize, k);
    plan.members.push_back({std::string(*reading.directory.image.name(k)), bytes.start, bytes.size});
  }
  for (std::uint32_t k = 0; k < plan.members.size(); ++k) {
    const format::NameRefusal refusal =
        format::judgeName(plan.members[k].name, format::NameJudge::tqsplit, deviceNamesReserved);
    if (refusal != format::NameRefusal::none) {
      plan.verdict = SplitVerdict::unsafeName;
      plan.member = k;
      plan.refusal = refusal;
      break;
    }
  }
  return plan;
}

}  // namespace tq::interactive
