#include "tq/lib/packing.h"

#include <algorithm>
#include <optional>

#include "format/archive_layout.h"
#include "format/blueprint.h"
#include "format/layout.h"
#include "tq/lib/name_rules.h"
#include "tq/words/names.h"

namespace tq::cli {
namespace {

// A plain archive that every reader would take for framed (its members'
// bytes chain as frames) or for framed and cut short, or that tq would read
// two ways (they chain through every member, stray bytes behind).
PackingFault misreading(MemberSource& source, LaidOut& laid) {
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

FittedNames fitNames(Context& context, const std::vector<std::string>& names, const Renaming& renaming,
                     const Encoder& encode, bool verbose) {
  FittedNames fitted;
  if (!renaming.any()) {
    for (const std::string& name : names) {
      fitted.outcome.names.push_back({name});
    }
    return fitted;
  }
  fitted.outcome = renameAll(names, renaming, encode);
  std::vector<std::string> problems;
  for (const RenameClash& clash : fitted.outcome.clashes) {
    problems.push_back(clashSentence(clash, names, fitted.outcome));
  }
  if (reportAll(context, problems) != kSucceeded) {
    fitted.status = kFailed;
    return fitted;
  }
  std::string said;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const RenamedName& name = fitted.outcome.names[k];
    if (name.renamed && !name.dropped) {
      ++fitted.renamed;
      if (verbose || name.print) {
        said += shownPath(names[k]) + " -> " + shownPath(name.name) + "\n";
      }
    }
  }
  if (!said.empty() && !say(context, said)) {
    fitted.status = kFailed;
  }
  return fitted;
}

LaidOut layOut(MemberSource& source, bool framed) {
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

namespace {

// The directory, then each member, framed or not, its bytes from the source,
// its name said once they are written with -v.
FillOutcome writePacked(Context& context, host::File& out, const TqFileWrite& write, const LaidOut& blueprint,
                        MemberSource& source, const host::HeldInterrupts& held, Progress& progress) {
  const bool framed = write.framed;
  const host::Status head = out.writeAll(blueprint.head);
  if (!head.ok()) {
    return {Fill::cannotWrite, shownPath(write.destination.path), head.error, {}};
  }
  const std::vector<PackedMember>& members = source.members();
  for (std::size_t k = 0; k < members.size(); ++k) {
    std::uint8_t length[format::kFrameLengthSize];
    format::writeU32(length, 0, static_cast<std::uint32_t>(members[k].size));
    const std::span<const std::uint8_t> frame =
        framed ? std::span<const std::uint8_t>(length) : std::span<const std::uint8_t>();
    FillOutcome copied = source.copy(k, out, frame, held, progress);
    if (copied.done() && write.verbose) {
      copied = sayWritten(context, progress, shownName(members[k].name));
    }
    if (!copied.done()) {
      return copied;
    }
  }
  return {};
}

}  // namespace

RangedMembers::RangedMembers(host::Copier& copier, host::File& file, std::string shownFile)
    : copier_(copier), file_(file), shownFile_(std::move(shownFile)), facts_(copier.look(file)) {}

void RangedMembers::add(PackedMember member, std::uint64_t at) {
  members_.push_back(std::move(member));
  starts_.push_back(at);
}

std::size_t RangedMembers::readAt(std::size_t k, std::uint64_t offset, format::Bytes into) {
  const std::uint64_t left = members_[k].size > offset ? members_[k].size - offset : 0;
  const auto got = file_.readAt(starts_[k] + offset,
                                into.first(static_cast<std::size_t>(std::min<std::uint64_t>(left, into.size()))));
  if (!got.ok() && readFailure_.done()) {
    readFailure_ = {Fill::cannotRead, shownFile_, got.error, {}};
  }
  return got.value;
}

FillOutcome RangedMembers::copy(std::size_t k, host::File& out, std::span<const std::uint8_t> head,
                                const host::HeldInterrupts& held, Progress& progress) {
  const Span span{starts_[k], members_[k].size, facts_.sparse, head};
  return copyOutcome(copyInPieces(copier_, {file_, facts_}, span, out, progress, held), shownFile_, shownTarget);
}

Preflight preflight(MemberSource& source, bool framed, std::vector<std::string> problems, bool namesChecked,
                    const TooLongHint& hint) {
  Preflight checked;
  checked.problems = std::move(problems);
  if (!namesChecked) {
    for (std::string& problem : packingProblems(source.members(), framed, hint)) {
      checked.problems.push_back(std::move(problem));
    }
  }
  if (!checked.problems.empty()) {
    return checked;
  }
  checked.laid = layOut(source, framed);
  if (const FillOutcome unread = source.readFailure(); !unread.done()) {
    checked.problems.push_back(fillSentence(unread));
  } else if (checked.laid.fault != PackingFault::none) {
    checked.problems.push_back(layoutRefusal(checked.laid, source.members()));
  }
  return checked;
}

int writeTqFile(Context& context, const TqFileWrite& write, MemberSource& source, std::vector<std::string> problems) {
  const std::vector<PackedMember>& members = source.members();
  const Preflight checked = preflight(source, write.framed, std::move(problems), write.namesChecked, write.tooLongHint);
  if (reportAll(context, checked.problems) != kSucceeded) {
    return kFailed;
  }
  const LaidOut& blueprint = checked.laid;
  std::uint64_t total = 0;
  for (const PackedMember& member : members) {
    total += member.size;
  }
  Progress progress(context, !write.quiet, total);
  const host::HeldInterrupts held;
  const int written =
      writeThroughTemporary(context, held, write.destination, [&](host::File& out, const host::HeldInterrupts&) {
        return writePacked(context, out, write, blueprint, source, held, progress);
      });
  progress.finish();
  return written;
}

}  // namespace tq::cli
