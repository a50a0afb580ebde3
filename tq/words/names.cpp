/*
 * Adds to tq's reason for refusing or accepting a member name what the two DOS tools would do with
 * it. The sentences and notes rest on one table of tools, which is asked for each kind of refusal
 * which tools share it and which do not.
 */
#include "tq/words/names.h"

#include <array>
#include <string_view>

#include "tq/lib/name_rules.h"

namespace tq::cli {
namespace {

using format::NameJudge;
using format::NameRefusal;

struct DosTool {
  NameJudge judge;
  std::string_view name;
};
// The order here is the order in which sentences name the tools.
constexpr std::array<DosTool, 2> kDosTools{{{NameJudge::tqsplit, "tqsplit"}, {NameJudge::tqpak, "tqpak"}}};

// The DOS tools that do (or do not) refuse names of that kind, "tqsplit and
// tqpak" and the like; "" for none.
std::string dosToolsThat(bool refuse, NameRefusal refusal) {
  std::string tools;
  for (const DosTool& tool : kDosTools) {
    if (format::refuses(tool.judge, refusal) == refuse) {
      if (!tools.empty()) {
        tools += " and ";
      }
      tools += tool.name;
    }
  }
  return tools;
}

}  // namespace

std::string refusalSentence(NameRefusal refusal, NameJudge judge, format::CodePage page) {
  std::string sentence(format::refusalReason(refusal));
  // This kind needs the code page's number, so the general reason is dropped.
  if (refusal == NameRefusal::undecodable) {
    return "it holds bytes that are no character of code page " + std::to_string(format::codePageNumber(page));
  }
  // When extraction refuses the name as well, storing gives the bare reason and names no DOS tool.
  if (judge == NameJudge::tqStore && !format::refuses(NameJudge::tqExtract, refusal)) {
    const std::string refusing = dosToolsThat(true, refusal);
    if (!refusing.empty()) {
      // The joining " and " shows that two tools are listed, which decides between "refuses" and
      // "refuse".
      sentence += ", which " + refusing + (refusing.find(" and ") == std::string::npos ? " refuses" : " refuse");
    }
  } else if (judge == NameJudge::tqExtract && refusal != NameRefusal::folderName) {
    // (No tool can create a file whose name ends in a separator.)
    const std::string taking = dosToolsThat(false, refusal);
    if (!taking.empty()) {
      sentence += " (a rule of tq's that " + taking + " do" + (taking.find(" and ") == std::string::npos ? "es" : "") +
                  " not apply)";
    }
  }
  return sentence;
}

std::vector<std::string> dosToolNotes(std::span<const NameRefusal> refusals) {
  std::vector<std::string> notes;
  for (const NameRefusal refusal : dosToolsDiffer(refusals)) {
    std::string_view reason = format::refusalReason(refusal);
    // The note starts at the verb, so "it holds a blank" becomes "holds a blank".
    reason.remove_prefix(reason.starts_with("it ") ? 3 : 0);
    // The singular verbs fit because tools that differ over a kind stand one on each side.
    notes.push_back(std::string(reason) + ": " + dosToolsThat(false, refusal) + " unpacks it, " +
                    dosToolsThat(true, refusal) + " refuses it");
  }
  return notes;
}

std::string leadingDotsNote(std::size_t dropped) {
  return "removing the leading .\\ or ./ from " + std::to_string(dropped) + " member name" + (dropped == 1 ? "" : "s");
}

std::string notSpelledBy(format::CodePage page) {
  return "not a name code page " + std::to_string(format::codePageNumber(page)) + " can spell";
}

}  // namespace tq::cli
