// How tq words the name policy of format/member_name.h.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "format/code_page.h"
#include "format/member_name.h"

namespace tq::cli {

// The sentence for a refusal by tq: the reason, and where the DOS tools
// judge that kind of name otherwise, which of them refuse it (storing) or
// take it (extracting, one of tq's stricter rules). page: the code page
// the names are read in.
std::string refusalSentence(format::NameRefusal refusal, format::NameJudge judge,
                            format::CodePage page = format::CodePage::cp437);

// The notes for a name tq unpacks that a DOS tool refuses, from the name's
// refusals on this host: "holds a blank: tqpak unpacks it, tqsplit refuses it".
std::vector<std::string> dosToolNotes(std::span<const format::NameRefusal> refusals);

// The one note for names that lost a leading ./ or .\ part, said once a run.
std::string leadingDotsNote(std::size_t dropped);

// Why a name cannot be stored in the code page the archive is written in:
// "not a name code page 437 can spell".
std::string notSpelledBy(format::CodePage page);

}  // namespace tq::cli
