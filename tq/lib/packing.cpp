#include "tq/lib/packing.h"

#include <algorithm>
#include <optional>

#include "format/archive_layout.h"
#include "format/blueprint.h"
#include "format/layout.h"
#include "tq/lib/name_rules.h"
#include "tq/words/names.h"
#include "tq/words/shown.h"

namespace tq::cli {
namespace {

// A plain archive that every reader would take for framed (its members'
// bytes chain as frames) or for framed and cut short, or that tq would read
// two ways (they chain through every member, stray bytes behind).
PackingFault misreading(MemberList& source, LaidOut& laid) {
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
  if (const auto clash = folderClash(names, true)) {
    problems.push_back({StoreFault::folderClash, clash->file, format::NameRefusal::none, clash->below});
  }
  return problems;
}

std::string storeSentence(const StoreProblem& problem, const std::vector<PackedMember>& members, bool framed,
                          const TooLongHint& hint) {
  const std::string shown = problem.member < members.size() ? shownName(members[problem.member].name) : "";
  switch (problem.fault) {
    case StoreFault::tooMany:
      return "too many members: the " + std::string(framed ? "framed" : "plain") + " layout holds " +
             std::to_string(format::maxMembers(framed ? format::NewLayout::framed : format::NewLayout::plain));
    case StoreFault::name:
      return "cannot store " + shown + ": " + refusalSentence(problem.refusal, format::NameJudge::tqStore) +
             (problem.refusal == format::NameRefusal::tooLong && hint ? hint(problem.member) : std::string());
    case StoreFault::twice:
      return "cannot store " + shown + " twice: names must differ in more than case";
    case StoreFault::folderClash:
      return "cannot store " + shown + ": member " + shownName(members[problem.other].name) + " needs it as a folder";
  }
  return {};
}

std::vector<std::string> packingProblems(const std::vector<PackedMember>& members, bool framed,
                                         const TooLongHint& hint) {
  std::vector<std::string> sentences;
  for (const StoreProblem& problem : storeProblems(members, framed)) {
    sentences.push_back(storeSentence(problem, members, framed, hint));
  }
  return sentences;
}

LaidOut layOut(MemberList& source, bool framed) {
  const std::vector<PackedMember>& members = source.members();
  const auto count = static_cast<std::uint32_t>(members.size());
  format::Blueprint blueprint(count, framed ? format::NewLayout::framed : format::NewLayout::plain);
  LaidOut laid;
  std::vector<std::string_view> names;
  for (std::uint32_t k = 0; k < count; ++k) {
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
    laid.fault = misreading(source, laid);
  }
  return laid;
}

std::string limitSentence(PackingFault fault, const std::string& shownMember) {
  return fault == PackingFault::memberTooBig
             ? "cannot store " + shownMember + ": the framed layout holds members under " +
                   std::to_string(format::kMaxFramedMemberGiB) + " GiB"
             : "cannot store " + shownMember + ": the archive would pass " + std::to_string(format::kMaxArchiveGiB) +
                   " GiB";
}

std::string layoutRefusal(const LaidOut& laid, const std::vector<PackedMember>& members) {
  const std::string shown = laid.member < members.size() ? shownName(members[laid.member].name) : "";
  switch (laid.fault) {
    case PackingFault::none:
      break;
    case PackingFault::memberTooBig:
    case PackingFault::pastEnd:
      return limitSentence(laid.fault, shown);
    case PackingFault::readsFramed:
      return "cannot write a plain archive of these files: from member " + shownName(members.front().name) +
             " on, their bytes chain as frames and it would read as framed (use --framed)";
    case PackingFault::readsTwoWays:
      return "cannot write a plain archive of these files: their bytes chain as frames through every member, with " +
             counted(laid.strayTail, "byte") + " behind the last, and tq would read it two ways (use --framed)";
  }
  return {};
}

FrameHead frameHead(const PackedMember& member, bool framed) {
  FrameHead head;
  if (framed) {
    format::writeU32(head.bytes, 0, static_cast<std::uint32_t>(member.size));
    head.size = format::kFrameLengthSize;
  }
  return head;
}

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
    for (std::uint64_t done = 0; done < members[k].size;) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kSinkPiece, members[k].size - done));
      const std::size_t got = list.readAt(k, done, format::Bytes(piece.data(), want));
      if (got != want || !sink(std::span<const std::uint8_t>(piece.data(), got))) {
        return false;
      }
      done += got;
    }
  }
  return true;
}

}  // namespace tq::cli
