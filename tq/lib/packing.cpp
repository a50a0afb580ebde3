/*
 * Checks a set of members, computes the head of the archive and streams the result to a sink.
 * storeProblems judges names and count, layOut places the members and builds the head, and
 * writeLaidOut sends that head followed by the members' bytes. The same framed value has to go to
 * all three, since it decides the limits, the offsets and whether a length precedes each member.
 */
#include "tq/lib/packing.h"

#include <algorithm>
#include <optional>

#include "format/archive_layout.h"
#include "format/blueprint.h"
#include "format/layout.h"
#include "tq/lib/name_rules.h"

namespace tq::cli {
namespace {

// A plain archive that every reader would take for framed (its members'
// bytes chain as frames) or for framed and cut short, or that tq would read
// two ways (they chain through every member, stray bytes behind).
PackingFault misreading(MemberList& source, LaidOut& laid) {
  // Needs laid.head and laid.size already filled in: the directory is read back out of the head,
  // past the size word, and judged as a reader would see it. Member bytes come through source only
  // where the classifier asks for them.
  const auto count = static_cast<std::uint32_t>(source.members().size());
  const format::DirectoryImage directory(format::Bytes(laid.head).subspan(format::kSizeWordBytes));
  const auto verdict = format::classifyLayout(
      directory, count, format::directorySize(count), laid.size,
      format::plannedArchive(
          directory, count, laid.size,
          [&](std::uint32_t k, std::uint64_t offset, format::Bytes into) { return source.readAt(k, offset, into); }));
  if (!format::plainArchiveMisreads(verdict, count, format::kTqStrayTail)) {
    return PackingFault::none;
  }
  if (!format::readsTwoWays(verdict, count, format::kTqStrayTail)) {
    return PackingFault::readsFramed;
  }
  laid.strayTail = verdict.strayTail;
  return PackingFault::readsTwoWays;
}

}  // namespace

std::vector<StoreProblem> storeProblems(const std::vector<PackedMember>& members, bool framed) {
  std::vector<StoreProblem> problems;
  // Too many members does not end the checks, so name problems are reported along with it.
  if (members.size() > format::maxMembers(framed ? format::NewLayout::framed : format::NewLayout::plain)) {
    problems.push_back({StoreFault::tooMany});
  }
  std::vector<format::NameRefusal> refusals(members.size());
  std::vector<std::string_view> accepted;  // the names refused none, and where each stands
  std::vector<std::size_t> at;
  for (std::size_t k = 0; k < members.size(); ++k) {
    refusals[k] = storeRefusal(members[k].name, members[k].stored);
    if (refusals[k] == format::NameRefusal::none) {
      accepted.push_back(members[k].name);
      at.push_back(k);
    }
  }
  // Any host may unpack the archive, so case is folded.
  const std::vector<std::size_t> first = format::firstOfSameName(accepted, true);
  // Positions in first count accepted names only, so a moves on just for those, and at[] leads
  // back to the member. For X, a refused name and x, accepted is {X, x}, at is {0, 2} and first is
  // {0, 0}: at k = 2, a is 1, first[1] differs from it, and member 2 is reported as a repeat of
  // member 0.
  std::size_t a = 0;  // the place of member k among the accepted
  for (std::size_t k = 0; k < members.size(); ++k) {
    if (refusals[k] != format::NameRefusal::none) {
      problems.push_back({StoreFault::name, k, refusals[k]});
      continue;
    }
    if (first[a] != a) {
      problems.push_back({StoreFault::twice, k, format::NameRefusal::none, at[first[a]]});
    }
    ++a;
  }
  std::vector<std::string_view> names;
  for (const PackedMember& member : members) {
    names.push_back(member.name);
  }
  // Compares the names of all members, refused ones included, and reports one pair at most.
  if (const auto clash = folderClash(names, true)) {
    problems.push_back({StoreFault::folderClash, clash->file, format::NameRefusal::none, clash->below});
  }
  return problems;
}

LaidOut layOut(MemberList& source, bool framed) {
  const std::vector<PackedMember>& members = source.members();
  const auto count = static_cast<std::uint32_t>(members.size());
  format::Blueprint blueprint(count, framed ? format::NewLayout::framed : format::NewLayout::plain);
  LaidOut laid;
  std::vector<std::string_view> names;
  for (std::uint32_t k = 0; k < count; ++k) {
    // Stops at the first member past a limit; head is then still empty and size 0, so only fault
    // and member mean anything.
    const format::PlacementFault fault = blueprint.place(members[k].size);
    if (fault != format::PlacementFault::none) {
      laid.fault = fault == format::PlacementFault::tooBig ? PackingFault::memberTooBig : PackingFault::pastEnd;
      laid.member = k;
      return laid;
    }
    names.push_back(members[k].stored);
  }
  laid.head = blueprint.head(names);
  laid.size = blueprint.archiveSize();
  if (!framed) {
    // Runs last because it reads the finished head and size. A framed archive is meant to read as
    // framed, so it has nothing to check.
    laid.fault = misreading(source, laid);
  }
  return laid;
}

FrameHead frameHead(const PackedMember& member, bool framed) {
  FrameHead head;
  if (framed) {
    // The cast loses nothing for a member that layOut accepted, as a framed one of 2 GiB or more
    // is turned down there.
    format::writeU32(head.bytes, 0, static_cast<std::uint32_t>(member.size));
    head.size = format::kFrameLengthSize;
  }
  return head;
}

// Does not look at laid.fault, so the caller checks it first. After a false return the sink may
// already hold part of the archive.
bool writeLaidOut(const LaidOut& laid, MemberList& list, bool framed, const ByteSink& sink) {
  if (!sink(laid.head)) {
    return false;
  }
  constexpr std::size_t kSinkPiece = 64 * 1024;
  std::vector<std::uint8_t> piece(kSinkPiece);
  const std::vector<PackedMember>& members = list.members();
  for (std::size_t k = 0; k < members.size(); ++k) {
    const FrameHead head = frameHead(members[k], framed);
    if (head.size > 0 && !sink(head.span())) {
      return false;
    }
    // A member of 150000 bytes goes out as 65536, 65536 and 18928. An empty one skips the loop,
    // though in the framed layout its length has still been written.
    for (std::uint64_t done = 0; done < members[k].size;) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kSinkPiece, members[k].size - done));
      const std::size_t got = list.readAt(k, done, format::Bytes(piece.data(), want));
      // A short read ends the writing, because later members would otherwise land before the
      // offsets the directory gives them.
      if (got != want || !sink(std::span<const std::uint8_t>(piece.data(), got))) {
        return false;
      }
      done += got;
    }
  }
  return true;
}

}  // namespace tq::cli
