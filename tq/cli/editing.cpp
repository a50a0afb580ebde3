/*
 * An edit runs from openForEditing, through a member list that keptMembers starts and a caller can
 * alter, to writeEdited, which hands the writer one MemberSource for the whole new archive.
 * EditedSource hides from the writer which of two sources a member comes from. An entry's index
 * means a place in the archive's member list until writeEdited, in its own copy, turns it into a
 * byte offset for kept members. writeEdited does not look at the status in Edited, so it must be
 * checked first.
 */
#include "tq/cli/editing.h"

#include <utility>

#include "format/member_name.h"
#include "tq/place/standard_streams.h"
#include <CLI/CLI.hpp>

#include "tq/cli/options.h"

namespace tq::cli {
namespace {

// The new archive's members from the archive's byte ranges and from another
// source, in the new order.
class EditedSource : public MemberSource {
 public:
  // For members from the archive, index must already be the byte offset of the data. For a list of
  // kept, other (index 0), kept, at_ becomes kept 0, other 0, kept 1. other may be null only if no
  // entry needs it, since it is stored here without a check.
  EditedSource(RangedMembers& kept, MemberSource* other, const std::vector<EditedMember>& members)
      : kept_(kept), other_(other) {
    for (const EditedMember& member : members) {
      members_.push_back(member.packed);
      if (member.fromArchive) {
        // The size is read before add, so it is the place the new entry is about to take.
        at_.push_back({&kept_, kept_.members().size()});
        kept_.add(member.packed, member.index);
      } else {
        at_.push_back({other_, member.index});
      }
    }
  }
  const std::vector<PackedMember>& members() const override { return members_; }
  FillOutcome copy(std::size_t k, host::File& out, std::span<const std::uint8_t> head, const host::HeldInterrupts& held,
                   Progress& progress) override {
    return at_[k].source->copy(at_[k].k, out, head, held, progress);
  }
  std::size_t readAt(std::size_t k, std::uint64_t offset, format::Bytes into) override {
    return at_[k].source->readAt(at_[k].k, offset, into);
  }
  // The archive's own failure wins; the other source is asked only when the kept members report
  // none.
  FillOutcome readFailure() const override {
    const FillOutcome kept = kept_.readFailure();
    return kept.done() && other_ != nullptr ? other_->readFailure() : kept;
  }

 private:
  // Where one member of the new list is found: k counts within source, not within the new list.
  struct At {
    MemberSource* source;
    std::size_t k;
  };
  RangedMembers& kept_;
  MemberSource* other_;
  // members_ and at_ run in parallel: entry k of both describes member k of the new archive.
  std::vector<PackedMember> members_;
  std::vector<At> at_;
};

}  // namespace

// Stops at the first failure and leaves its status in the result; target is filled in only once
// the archive has been read.
Edited openForEditing(Context& context, const std::string& command, const EditOptions& options) {
  Edited edited;
  if (isStandardStream(options.archive)) {
    complain(context, "tq " + command + " changes a TQ file in place, not standard input");
    edited.status = kUsage;
    return edited;
  }
  // otherFormats, judged and salvage stay off, so success here means an undamaged TQ archive.
  edited.opened = openTqArchive(context, options.archive, options.layout,
                                {.codePage = options.codePage, .pageChoice = options.pageChoice, .writes = true});
  if (edited.opened.status != kSucceeded) {
    edited.status = edited.opened.status;
    return edited;
  }
  edited.framed = edited.opened.archive.layout == Layout::framed;
  edited.target = openTarget(context, options.archive, false, nullptr);
  edited.status = edited.target.status;
  // The file read must be the one the name holds: one put there meanwhile
  // would be replaced by what was read of the other.
  const auto read = edited.opened.file.identity();
  // Compared only when the target was accepted, so that an earlier refusal keeps its own status
  // and is not reported twice. An identity that cannot be read counts as a change.
  if (edited.status == kSucceeded && (!read.ok() || read.value != edited.target.existing.identity)) {
    edited.status = complain(context, edited.target.shown + " changed while it was read");
  }
  return edited;
}

std::vector<EditedMember> keptMembers(const TqArchive& archive) {
  std::vector<EditedMember> kept;
  for (std::size_t k = 0; k < archive.members.size(); ++k) {
    const Member& member = archive.members[k];
    // named is false: these names are the archive's own, and writeEdited lets faults among them
    // alone pass. An entry that is given a new name needs it set to true.
    kept.push_back({{member.name, member.stored, member.size}, true, k, false});
  }
  return kept;
}

// Searches from the end, so of several equal names the last is found. The loop tests k before
// lowering it: three members are tried as 2, 1, 0, and an empty list gives 0, which is also its
// size.
std::size_t lastOfName(const std::vector<EditedMember>& members, std::string_view name) {
  const std::string folded = format::foldedName(name, true);
  for (std::size_t k = members.size(); k-- > 0;) {
    if (format::foldedName(members[k].packed.name, true) == folded) {
      return k;
    }
  }
  return members.size();
}

int writeEdited(Context& context, Edited& edited, const EditOptions& options, const std::vector<EditedMember>& members,
                MemberSource* other, std::vector<std::string> problems, const TooLongHint& hint) {
  const TqArchive& archive = edited.opened.archive;
  RangedMembers kept(context.copier, edited.opened.file, edited.target.shown);
  kept.shownTarget = edited.target.shown;
  // Where a kept member lies in the archive.
  std::vector<EditedMember> placed = members;
  // Only the copy is changed, so the caller's list keeps its member numbers. A kept member with
  // index 2 whose data starts at byte 4096 gets index 4096; members of the other source keep
  // theirs.
  for (EditedMember& member : placed) {
    if (member.fromArchive) {
      member.index = static_cast<std::size_t>(archive.members[member.index].dataStart);
    }
  }
  EditedSource source(kept, other, placed);
  // The names the archive held stay as they are; the new ones are judged,
  // and so is every limit the new list may pass.
  const std::vector<PackedMember>& packed = source.members();
  for (const StoreProblem& problem : storeProblems(packed, edited.framed)) {
    // A clash counts if either side has a new name. Two equal names already in the archive pass,
    // but renaming a member to a name another one holds is reported, whichever of the two the
    // problem is listed under.
    const bool judged = problem.fault == StoreFault::tooMany || placed[problem.member].named ||
                        ((problem.fault == StoreFault::twice || problem.fault == StoreFault::folderClash) &&
                         placed[problem.other].named);
    if (judged) {
      problems.push_back(storeSentence(problem, packed, edited.framed, hint));
    }
  }
  if (!problems.empty()) {
    return reportAll(context, problems);
  }
  if (edited.framed && archive.verdict.padding > 0) {
    note(context, "dropping the transfer padding behind the last member of " + edited.target.shown + " (" +
                      counted(archive.verdict.padding, "byte") + ")");
  }
  // Read as framed though they are no padding (--layout framed): they are
  // no member's, and go with a word.
  if (edited.framed && archive.verdict.strayTail > 0) {
    note(context, "dropping " + counted(archive.verdict.strayTail, "byte") + " behind the last frame of " +
                      edited.target.shown + " that " + (archive.verdict.strayTail == 1 ? "is" : "are") +
                      " not transfer padding");
  }
  Destination destination = targetDestination(edited.target);
  // Lets go of the archive's file through a reference to edited, so edited must outlive the
  // writing and has no archive left to read afterwards.
  destination.beforePlacing = [&edited] { edited.opened.file = host::File{}; };
  // namesChecked is set because the names were judged above, with faults among the old ones let
  // through.
  return writeTqFile(context,
                     {.destination = destination,
                      .framed = edited.framed,
                      .quiet = options.quiet,
                      .namesChecked = true,
                      .offerFramed = false},
                     source, {});
}

// CLI11 writes into edit while parsing, so edit must live until then. The code page is not bound
// here and keeps its default unless the caller sets it.
void describeEditing(CLI::App& command, EditOptions& edit) {
  command.add_flag("-q", edit.quiet, "Show no progress");
  addLayoutOption(command, edit.layout);
  command.add_option("ARCHIVE", edit.archive, "The TQ file to change")->required();
}

}  // namespace tq::cli
