// How create and convert word what stops a TQ file before its first write:
// the members' names and the layout's limits and rule.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tq/lib/packing.h"

namespace tq::cli {

using TooLongHint = std::function<std::string(std::size_t member)>;

std::string storeSentence(const StoreProblem& problem, const std::vector<PackedMember>& members, bool framed,
                          const TooLongHint& hint = {});

std::vector<std::string> packingProblems(const std::vector<PackedMember>& members, bool framed,
                                         const TooLongHint& hint = {});

// The sentence for a member, as shown, past a limit of the layout
// (memberTooBig or pastEnd).
std::string limitSentence(PackingFault fault, const std::string& shownMember);

// The sentence for a layout that failed.
// offerFramed: the command writes the framed layout when asked (create,
// convert), which the refusal then names.
std::string layoutRefusal(const LaidOut& laid, const std::vector<PackedMember>& members, bool offerFramed = true);

}  // namespace tq::cli
