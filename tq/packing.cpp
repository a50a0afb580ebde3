/*
 * Checks, lays out and writes a TQ file in its plain or framed layout. packingProblems judges
 * names and member count, layOut computes the directory and every member's offset into a
 * Blueprint, and writePacked writes that image and then the members in the same order. The offsets
 * are fixed before any member is copied, so the sizes must be final when layOut runs, and
 * writePacked must get the same members and the same framed choice. For a plain archive, layOut
 * also asks whether readers would mistake it for a framed one.
 */
#include "tq/packing.h"

#include <optional>

#include "format/archive_layout.h"
#include "format/layout.h"
#include "tq/name_rules.h"

namespace tq::cli {
namespace {

// The largest framed size, one byte under 2 GiB; it also fits the 32-bit length written before
// each framed member.
constexpr std::uint64_t kMaxFramedMember = 0x7FFFFFFFu;

// Member k's bytes as far as they were read when it was measured: its head
// and its tail. Of the tail the layout rule asks only where the last frame
// would end within kMaxPadding bytes of the end; where the tail was not read,
// each of its bytes is taken for padding, so that the archive is refused
// rather than written as one that may read as framed.
std::size_t readMeasured(const PackedMember& member, std::uint64_t offset, format::Bytes into) {
  std::size_t found = 0;
  // The min covers a member shorter than its recorded tail. With a size of 10 and a tail of 3 the
  // tail starts at 7, so offset 8 reads tail[1].
  const std::uint64_t tailStart = member.size - std::min<std::uint64_t>(member.size, member.tail.size());
  for (; found < into.size(); ++found) {
    const std::uint64_t at = offset + found;
    if (at < member.head.size()) {
      into[found] = static_cast<std::uint8_t>(member.head[at]);
    } else if (member.tailKnown && at >= tailStart) {
      into[found] = static_cast<std::uint8_t>(member.tail[at - tailStart]);
    } else if (!member.tailKnown && member.size - at <= format::kMaxPadding) {
      into[found] = format::kCtrlZ;
    } else {
      // Stops at the first byte that was not measured, so the count returned may be short of what
      // was asked.
      break;
    }
  }
  return found;
}

// A plain archive that every reader would take for framed (its members'
// bytes chain as frames) or for framed and cut short.
std::string chainProblem(const std::vector<PackedMember>& members, Blueprint& blueprint) {
  const auto count = static_cast<std::uint32_t>(members.size());
  const format::DirectoryImage directory(format::Bytes(blueprint.image).subspan(format::kSizeWordBytes));
  // Runs the reader's own layout test on the planned archive, with readMeasured standing in for
  // the file, so the answer comes before anything is written.
  const auto verdict = format::classifyLayout(
      directory, count, format::directorySize(count), blueprint.size,
      format::plannedArchive(directory, count, blueprint.size, [&](std::uint32_t k, std::uint64_t offset, format::Bytes into) {
        return readMeasured(members[k], offset, into);
      }));
  if (verdict.layout == format::ArchiveLayout::plain || verdict.layout == format::ArchiveLayout::empty) {
    return {};
  }
  return "cannot write a plain archive of these files: from member " + shownName(members.front().stored) +
         " on, their bytes chain as frames and it would read as framed (use --framed)";
}

}  // namespace

std::vector<std::string> packingProblems(const std::vector<PackedMember>& members, bool framed) {
  std::vector<std::string> problems;
  const std::uint32_t limit = framed ? kMaxFramedMembers : format::kMaxPlainMembers;
  // Only adds a problem and goes on, so that the user sees every reason at once.
  if (members.size() > limit) {
    problems.push_back("too many members: the " + std::string(framed ? "framed" : "plain") + " layout holds " +
                       std::to_string(limit));
  }
  std::vector<std::string_view> names;
  for (const PackedMember& member : members) {
    names.push_back(member.stored);
  }
  const auto twins = earlierTwins(names);
  for (std::size_t k = 0; k < members.size(); ++k) {
    const std::string shown = shownName(members[k].stored);
    const std::string refusal = storeRefusal(members[k].stored);
    if (!refusal.empty()) {
      problems.push_back("cannot store " + shown + ": " + refusal);
      // A refused name is reported once, for its own fault, and not again as a twin.
      continue;
    }
    if (twins[k]) {
      problems.push_back("cannot store " + shown + " twice: names must differ in more than case");
    }
  }
  // Any host may unpack the archive, so case is folded.
  if (const auto clash = folderClash(names, true)) {
    problems.push_back("cannot store " + shownName(members[clash->file].stored) + ": member " +
                       shownName(members[clash->below].stored) + " needs it as a folder");
  }
  return problems;
}

// Returns the reason for a refusal, or an empty string. Expects names that passed packingProblems,
// because the result of setName is dropped. The blueprint's size is set only once every member
// fits.
std::string layOut(const std::vector<PackedMember>& members, bool framed, Blueprint& blueprint) {
  const auto count = static_cast<std::uint32_t>(members.size());
  const std::uint32_t directoryBytes = format::directorySize(count);
  // The image is the size word followed by the directory, zeroed first. The size word counts the
  // directory alone, without its own bytes.
  blueprint.image.assign(format::kSizeWordBytes + directoryBytes, 0);
  format::writeU16(blueprint.image, 0, static_cast<std::uint16_t>(directoryBytes));
  format::DirectoryImage directory(format::Bytes(blueprint.image).subspan(format::kSizeWordBytes));
  std::uint64_t at = format::kSizeWordBytes + directoryBytes;
  for (std::uint32_t k = 0; k < count; ++k) {
    const PackedMember& member = members[k];
    if (framed && member.size > kMaxFramedMember) {
      return "cannot store " + shownName(member.stored) + ": the framed layout holds members under 2 GiB";
    }
    // Must come before the cast to 32 bits below, which would otherwise wrap to a wrong offset.
    if (at > format::kMaxPosition) {
      return "cannot store " + shownName(member.stored) + ": the archive would pass 4 GiB";
    }
    // Points at the frame length in a framed archive and at the member's first byte in a plain
    // one.
    directory.setOffset(k, static_cast<std::uint32_t>(at));
    (void)directory.setName(k, member.stored);
    // A framed member takes kFrameLengthSize more than its bytes, so after a member of 10 bytes
    // the next offset is 10 plus that size further on.
    at += (framed ? format::kFrameLengthSize : 0) + member.size;
    // In a plain archive the member's end is held to the limit as well, which covers the last
    // member, with no later start to test.
    if (!framed && at > format::kMaxPosition) {
      return "cannot store " + shownName(member.stored) + ": the archive would pass 4 GiB";
    }
  }
  blueprint.size = at;
  return framed ? std::string() : chainProblem(members, blueprint);
}

// Stops at the first failure and leaves what was already written in out; dealing with the partial
// file is up to the caller.
FillOutcome writePacked(host::File& out, const std::string& shownArchive, const Blueprint& blueprint,
                        const std::vector<PackedMember>& members, bool framed, const MemberCopier& copy) {
  const host::Status head = out.writeAll(blueprint.image);
  if (!head.ok()) {
    return {"cannot write " + shownArchive + because(head.error), false};
  }
  for (std::size_t k = 0; k < members.size(); ++k) {
    if (framed) {
      std::uint8_t length[format::kFrameLengthSize];
      // The cast loses nothing, since layOut refused framed members above kMaxFramedMember.
      format::writeU32(length, 0, static_cast<std::uint32_t>(members[k].size));
      const host::Status written = out.writeAll(length);
      if (!written.ok()) {
        return {"cannot write " + shownArchive + because(written.error), false};
      }
    }
    // The copier must write exactly the member's size: a byte more or less would shift every later
    // member off its directory offset.
    FillOutcome copied = copy(k, out);
    // An interrupt may come without a failure text, so both are tested; the copier's outcome is
    // passed on unchanged.
    if (!copied.failure.empty() || copied.interrupted) {
      return copied;
    }
  }
  return {};
}

}  // namespace tq::cli
