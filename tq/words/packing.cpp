/*
 * Words the problems that keep a TQ file from being written, in two groups. Store problems concern
 * the member names and their number, and each gets its own sentence; layout faults concern sizes
 * and how the finished bytes would read back, and yield one sentence or none. Both look members up
 * by index in the list the caller passes, so it must be the list the problem was found in.
 */
#include "tq/words/packing.h"

#include "format/blueprint.h"
#include "format/layout.h"
#include "tq/words/names.h"
#include "tq/words/shown.h"

namespace tq::cli {

std::string storeSentence(const StoreProblem& problem, const std::vector<PackedMember>& members, bool framed,
                          const TooLongHint& hint) {
  // The index is checked because a problem such as too many members need not point at one; the
  // name then stays empty.
  const std::string shown = problem.member < members.size() ? shownName(members[problem.member].name) : "";
  switch (problem.fault) {
    case StoreFault::tooMany:
      return "too many members: the " + std::string(framed ? "framed" : "plain") + " layout holds " +
             std::to_string(format::maxMembers(framed ? format::NewLayout::framed : format::NewLayout::plain));
    case StoreFault::name:
      // The hint is asked for only when the name is too long and the caller supplied one, as
      // calling an empty std::function would throw.
      return "cannot store " + shown + ": " + refusalSentence(problem.refusal, format::NameJudge::tqStore) +
             (problem.refusal == format::NameRefusal::tooLong && hint ? hint(problem.member) : std::string());
    case StoreFault::twice:
      return "cannot store " + shown + " twice: names must differ in more than case";
    case StoreFault::folderClash:
      // Here the second index is used unchecked, so a folder clash must carry a valid one.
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

std::string limitSentence(PackingFault fault, const std::string& shownMember) {
  // Every fault other than memberTooBig gets the archive size sentence, so callers pass only the
  // two limit faults.
  return fault == PackingFault::memberTooBig
             ? "cannot store " + shownMember + ": the framed layout holds members under " +
                   std::to_string(format::kMaxFramedMemberGiB) + " GiB"
             : "cannot store " + shownMember + ": the archive would pass " + std::to_string(format::kMaxArchiveGiB) +
                   " GiB";
}

std::string layoutRefusal(const LaidOut& laid, const std::vector<PackedMember>& members, bool offerFramed) {
  const std::string remedy = offerFramed ? " (use --framed)" : "";
  const std::string shown = laid.member < members.size() ? shownName(members[laid.member].name) : "";
  switch (laid.fault) {
    case PackingFault::none:
      break;
    case PackingFault::memberTooBig:
    case PackingFault::pastEnd:
      return limitSentence(laid.fault, shown);
    // The chain is told from the first member on, so this fault needs a list that is not empty.
    case PackingFault::readsFramed:
      return "cannot write a plain archive of these files: from member " + shownName(members.front().name) +
             " on, their bytes chain as frames and it would read as framed" + remedy;
    case PackingFault::readsTwoWays:
      return "cannot write a plain archive of these files: their bytes chain as frames through every member, with " +
             counted(laid.strayTail, "byte") + " behind the last, and tq would read it two ways" + remedy;
  }
  // An empty sentence means that the layout has no fault.
  return {};
}

}  // namespace tq::cli
