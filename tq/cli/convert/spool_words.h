// How convert, and list and check of another format, word what the spool
// found: the entries that cannot be stored, libarchive's warnings, what a
// TQ file does not keep, and the damage or failure that stopped it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/code_page.h"
#include "tq/bridges/libarchive/spool.h"

namespace tq::cli {

// Why the entry cannot be stored, for its fault: "not a name code page 437
// can spell", of the code page the names are written in.
std::string entryFaultReason(const SpoolEntry& entry, format::CodePage page);
// "cannot store NAME: WHY".
std::string cannotStoreSentence(const SpoolEntry& entry, format::CodePage page);
// The sentence of each entry that cannot be stored, in the source's order.
std::vector<std::string> unstorableProblems(const Spool& spool);
// "NAME: libarchive's warning", for note().
std::string warningSentence(const EntryWarning& warning);
// What a TQ file does not keep, with counts ("1 symlink, 2 folders (1
// empty), modification times, modes"); "" for nothing.
std::string notKeptText(const NotKept& notKept);
// The one note for the files later files of the same name replaced, as
// convert leaves them out (converting) or would; "" for none.
std::string replacedNote(const Spool& spool, bool converting);
// What the damage is and where, for a line of check: "it ends inside entry
// B.TXT, before its entries do"; the failure's sentence is the source's
// name and this.
std::string sourceDamageSentence(const Spool& spool);
// The sentence for a spool that failed, of the source as shown, the
// spool's folder as shown, the layout asked for and its limit.
std::string spoolFailureSentence(const Spool& spool, const std::string& shownSource, const std::string& shownFolder,
                                 bool framed, std::uint32_t limit);

}  // namespace tq::cli
