/*
 * Packs members into a TQ file in two stages, checking first and writing after. fitNames() settles
 * the stored names; writeTqFile() then has preflight() gather the problems and lay the archive
 * out, and only with none left does writePacked() put out the head and the members in list order.
 * Bytes come through a MemberSource, of which RangedMembers serves stretches of one open file. The
 * layout and the copy must see the same member list, because the head goes out before the members
 * it describes.
 */
#include "tq/place/tq_file_writer.h"

#include <algorithm>

#include "format/layout.h"
#include "tq/words/packing.h"
#include "tq/words/renaming.h"

namespace tq::cli {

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
  // The clashes are gathered first, so that one run reports them all before it fails.
  if (reportAll(context, problems) != kSucceeded) {
    fitted.status = kFailed;
    return fitted;
  }
  std::string said;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const RenamedName& name = fitted.outcome.names[k];
    // A dropped name is neither counted nor shown, even where the renaming changed it.
    if (name.renamed && !name.dropped) {
      ++fitted.renamed;
      if (verbose || name.print) {
        said += shownPath(names[k]) + " -> " + shownPath(name.name) + "\n";
      }
    }
  }
  // The lines go out in a single write; a failure there fails the command although the names
  // themselves are settled.
  if (!said.empty() && !say(context, said)) {
    fitted.status = kFailed;
  }
  return fitted;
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
    // The frame's bytes are handed to the source along with the member, not written here on their
    // own.
    const FrameHead frame = frameHead(members[k], framed);
    FillOutcome copied = source.copy(k, out, frame.span(), held, progress);
    // A name is said only once its member is copied, and failing to say it stops the packing as a
    // failed copy does.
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

// Both lists grow together, so that index k means the same member in each.
void RangedMembers::add(PackedMember member, std::uint64_t at) {
  members_.push_back(std::move(member));
  starts_.push_back(at);
}

std::size_t RangedMembers::readAt(std::size_t k, std::uint64_t offset, format::Bytes into) {
  // Reads end with the member: size 10 at offset 8 leaves 2 bytes however large the buffer is. An
  // offset past the end leaves 0, where a plain subtraction would wrap round to a huge count.
  const std::uint64_t left = members_[k].size > offset ? members_[k].size - offset : 0;
  const auto got = file_.readAt(starts_[k] + offset,
                                into.first(static_cast<std::size_t>(std::min<std::uint64_t>(left, into.size()))));
  // The caller sees only a byte count, so the first failure is kept for readFailure() to give
  // afterwards.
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
                    const TooLongHint& hint, bool offerFramed) {
  Preflight checked;
  checked.problems = std::move(problems);
  if (!namesChecked) {
    for (std::string& problem : packingProblems(source.members(), framed, hint)) {
      checked.problems.push_back(std::move(problem));
    }
  }
  // Returns before the layout, so laid is filled in only when the names and the caller's own
  // checks raised nothing.
  if (!checked.problems.empty()) {
    return checked;
  }
  checked.laid = layOut(source, framed);
  // Asked before the fault: a failed read gives layOut() fewer bytes than the member has, and what
  // it concludes from them would hide the real cause.
  if (const FillOutcome unread = source.readFailure(); !unread.done()) {
    checked.problems.push_back(fillSentence(unread));
  } else if (checked.laid.fault != PackingFault::none) {
    checked.problems.push_back(layoutRefusal(checked.laid, source.members(), offerFramed));
  }
  return checked;
}

int writeTqFile(Context& context, const TqFileWrite& write, MemberSource& source, std::vector<std::string> problems) {
  const std::vector<PackedMember>& members = source.members();
  const Preflight checked =
      preflight(source, write.framed, std::move(problems), write.namesChecked, write.tooLongHint, write.offerFramed);
  // Nothing has been written yet, so a refusal here leaves the destination as it was.
  if (reportAll(context, checked.problems) != kSucceeded) {
    return kFailed;
  }
  const LaidOut& blueprint = checked.laid;
  // Counts the members' own bytes; the head and the frames are not part of the total.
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
