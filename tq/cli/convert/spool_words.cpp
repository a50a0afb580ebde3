/*
 * Builds the text that says which entries of a source archive cannot be stored, what a conversion
 * loses and what stopped the reading. The functions here read the spool and return strings,
 * leaving the printing to their caller. An entry's fault is worded by entryFaultReason, which
 * cannotStoreSentence wraps and unstorableProblems repeats over the spool. A damaged source goes
 * from spoolFailureSentence to sourceDamageSentence. The unstorable and replaced lists hold
 * indices into the spool's entries, so those entries must still be in place.
 */
#include "tq/cli/convert/spool_words.h"

#include <vector>

#include "host/paths.h"
#include "tq/lib/picking.h"
#include "tq/place/context.h"
#include "tq/words/names.h"
#include "tq/words/packing.h"
#include "tq/words/shown.h"

namespace tq::cli {

// The entry must have a fault: with EntryFault::none the reason is empty and the sentence ends
// after its colon.
std::string cannotStoreSentence(const SpoolEntry& entry, format::CodePage page) {
  return "cannot store " + shownPath(entry.name) + ": " + entryFaultReason(entry, page);
}

std::vector<std::string> unstorableProblems(const Spool& spool) {
  std::vector<std::string> problems;
  for (const std::size_t k : spool.unstorable) {
    problems.push_back(cannotStoreSentence(spool.entries[k], spool.codePage));
  }
  return problems;
}

std::string warningSentence(const EntryWarning& warning) { return shownPath(warning.entry) + ": " + warning.reason; }

std::string notKeptText(const NotKept& notKept) {
  std::vector<std::string> items;
  // A count of zero adds no item, so the list never says "0 symlinks".
  const auto count = [&](std::uint64_t n, std::string_view one, std::string_view many) {
    if (n > 0) {
      items.push_back(std::to_string(n) + " " + std::string(n == 1 ? one : many));
    }
  };
  count(notKept.symlinks, "symlink", "symlinks");
  // Folders do not go through count because the empty ones follow in brackets: 2 folders with 1
  // empty give "2 folders (1 empty)", and with none empty just "2 folders".
  if (notKept.folders > 0) {
    items.push_back(std::to_string(notKept.folders) + (notKept.folders == 1 ? " folder" : " folders") +
                    (notKept.emptyFolders > 0 ? " (" + std::to_string(notKept.emptyFolders) + " empty)" : ""));
  }
  count(notKept.others, "other file", "other files");
  // These have no number: they are lost for any entry at all, so a source without links or folders
  // still gets "modification times, modes".
  if (notKept.anyEntry) {
    items.push_back("modification times");
    items.push_back("modes");
  }
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      text += ", ";
    }
    text += items[i];
  }
  return text;
}

std::string replacedNote(const Spool& spool, bool converting) {
  if (spool.replaced.empty()) {
    return {};
  }
  std::string names;
  for (const std::size_t k : spool.replaced) {
    names += (names.empty() ? "" : ", ") + shownPath(spool.entries[k].name);
  }
  // Only the opening words depend on converting; the count and the names are the same either way.
  return std::string(converting ? "leaving out " : "convert would leave out ") +
         counted(spool.replaced.size(), "entry") +
         " that a later entry of the same name replaces, as tar extracts them: " + names;
}

std::string entryFaultReason(const SpoolEntry& entry, format::CodePage page) {
  // There is no default, so a compiler that warns of unhandled enumerators can point here when a
  // fault is added.
  switch (entry.fault) {
    case EntryFault::none:
      break;
    case EntryFault::notInCodePage:
      return notSpelledBy(page);
    case EntryFault::linkWithoutData:
      return "it is a hard link to " + shownPath(entry.linked) + ", whose data the source does not hold";
    case EntryFault::noName:
      return "a file needs a name, not . or an empty one";
  }
  return {};
}

std::string sourceDamageSentence(const Spool& spool) {
  const std::string at = shownPath(spool.damagedAt);
  // Empty without a reason, so the cases below can append it unconditionally.
  const std::string said = spool.reason.empty() ? "" : " (libarchive: " + shownPath(spool.reason) + ")";
  // The entry after the last whole one, or the first.
  const std::string next = spool.damagedAt.empty() ? "its first entry" : "the entry after " + at;
  switch (spool.damage) {
    case SourceDamage::none:
      break;
    case SourceDamage::endsEarly:
      // With damagedAt "B.TXT", inEntry gives "inside entry B.TXT"; otherwise B.TXT was the last
      // whole entry and it reads "inside the entry after B.TXT".
      return "it ends inside " + (spool.inEntry ? "entry " + at : next) + ", before its entries do";
    case SourceDamage::badHeader:
      return "the header of " + next + " is damaged" + said;
    case SourceDamage::skipped:
      return "libarchive skipped part of it after " + (spool.damagedAt.empty() ? "its start" : "entry " + at) +
             ", where entries may lie" + said;
    case SourceDamage::unmarkedEnd:
      return "it ends after " + (spool.damagedAt.empty() ? "its start" : "entry " + at) +
             " without the zero blocks that end a tar: it may be cut short";
    case SourceDamage::noDirectory:
      return "its central directory is missing or damaged";
    case SourceDamage::dataNotWhole:
      // Names the entry without testing for an empty damagedAt, so this damage needs it set.
      return "the data of entry " + at + " is damaged or cut short" + said;
    case SourceDamage::unreadable:
      return "libarchive cannot read " + (spool.inEntry ? "entry " + at : next) + said;
  }
  return {};
}

std::string spoolFailureSentence(const Spool& spool, const std::string& shownSource, const std::string& shownFolder,
                                 bool framed, std::uint32_t limit) {
  switch (spool.failure) {
    case SpoolFailure::none:
      break;
    case SpoolFailure::notAnArchive:
      return shownSource + " is not an archive tq converts";
    case SpoolFailure::unreadable:
      // A system error code takes precedence; the spool's reason is used only when the code is 0.
      return "cannot read " + shownSource + ": " + (spool.error != 0 ? host::errorText(spool.error) : spool.reason);
    case SpoolFailure::noRoom:
      return "cannot hold the members of " + shownSource + " in " + shownFolder + " for the copy" +
             because(spool.error) + " (it needs room for about twice their size)";
    case SpoolFailure::damaged:
      return shownSource + ": " + sourceDamageSentence(spool);
    case SpoolFailure::tooMany:
      return "too many members: more than " + std::to_string(limit) + " (the " + (framed ? "framed" : "plain") +
             " layout's limit)";
    case SpoolFailure::pastLimit:
      // The layout comes from the spool, not from framed, and the name is shown as it would be
      // stored.
      return limitSentence(spool.layout, shownPath(storedPath(spool.entry).path));
  }
  return {};
}

}  // namespace tq::cli
