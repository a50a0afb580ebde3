// tq list and tq check of another format, through convert's reading: the
// entries as the spool takes them, the names and limits as the TQ writer
// judges them.
#include "tq/cli/convert/other_format.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "format/blueprint.h"
#include "tq/cli/convert/spool_words.h"
#include "format/code_page.h"
#include "host/paths.h"
#include "tq/bridges/libarchive/libarchive_io.h"
#include "tq/lib/name_rules.h"
#include "tq/place/tq_file_writer.h"
#include "tq/lib/picking.h"
#include "tq/lib/renaming.h"
#include "tq/bridges/libarchive/spool.h"
#include "tq/words/names.h"
#include "tq/words/packing.h"
#include "tq/words/picking.h"
#include "tq/words/renaming.h"
#include "tq/words/formats.h"

namespace tq::cli {
namespace {

// What convert would make of one entry: the TQ name it stores, or why it
// refuses or skips it.
struct Row {
  // Points into the spool's entries without owning them, so the spool must outlive its rows,
  // copies included. Of the three texts below, rowsOf sets the one that tells the entry's fate.
  const SpoolEntry* entry = nullptr;
  std::string stored;  // the TQ name (as text); "" when refused or skipped
  std::string refused;
  std::string skipped;
};

std::string skipReason(EntryKind kind) {
  switch (kind) {
    case EntryKind::folder:
      return "a folder";
    case EntryKind::symbolicLink:
      return "a symbolic link";
    default:
      return "neither a file nor a folder";
  }
}

// Too many members gives an empty text, because rowsOf judges that limit itself by each member's
// position.
std::string storeRefusalReason(const StoreProblem& problem, const std::vector<PackedMember>& members) {
  switch (problem.fault) {
    case StoreFault::tooMany:
      break;
    case StoreFault::name:
      return refusalSentence(problem.refusal, format::NameJudge::tqStore);
    case StoreFault::twice:
      return "it differs from " + shownName(members[problem.other].name) + " only in case";
    case StoreFault::folderClash:
      return "member " + shownName(members[problem.other].name) + " needs it as a folder";
  }
  return {};
}

// Problems are reported per member but rows are made per entry, so the reasons are first collected
// by member index and then looked up through entry.member. Each entry gets a row, in the archive's
// order.
std::vector<Row> rowsOf(const Spool& spool) {
  std::vector<std::string> refused(spool.members.size());
  for (const StoreProblem& problem : storeProblems(spool.members, false)) {
    // The first reason found for a member stands; later ones for the same member are passed over.
    if (problem.fault != StoreFault::tooMany && refused[problem.member].empty()) {
      refused[problem.member] = storeRefusalReason(problem, spool.members);
    }
  }
  // The listing answers for a plain TQ file, so a member that only the framed layout could take
  // still shows as refused.
  const std::uint32_t limit = format::maxMembers(format::NewLayout::plain);
  std::vector<Row> rows;
  for (const SpoolEntry& entry : spool.entries) {
    Row row{&entry, "", "", ""};
    if (entry.kind != EntryKind::file && entry.kind != EntryKind::hardLink) {
      row.skipped = skipReason(entry.kind);
    } else if (entry.replaced) {
      // The order of these tests matters: entry.member is dereferenced further down, and only for
      // a file or hard link that was neither replaced nor faulty.
      row.skipped = "a later entry of the same name replaces it";
    } else if (entry.fault != EntryFault::none) {
      row.refused = entryFaultReason(entry, spool.codePage);
    } else if (*entry.member >= limit) {
      // Member indexes start at 0, so an index equal to the limit is already the first one too
      // many.
      row.refused = "past the " + std::to_string(limit) + " members a plain TQ file holds";
    } else if (!refused[*entry.member].empty()) {
      row.refused = refused[*entry.member];
    } else {
      row.stored = spool.members[*entry.member].name;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string rowText(const Row& row) {
  const std::string source = shownPath(row.entry->name);
  if (!row.skipped.empty()) {
    return source + " (skipped: " + row.skipped + ")";
  }
  if (!row.refused.empty()) {
    return source + " (refused: " + row.refused + ")";
  }
  return source + " -> " + shownName(row.stored);
}

// The name convert --short-names would give each file that does not fit,
// "" for one it keeps (and for what is not a file).
std::vector<std::string> shortNames(const std::vector<Row>& rows, format::CodePage page) {
  // Refused entries are included, since a shorter name may be what they need; only skipped ones
  // are left out. For a file, a folder and a file, files holds 0 and 2, so the second outcome goes
  // to row 2.
  std::vector<std::string> names;
  std::vector<std::size_t> files;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (rows[k].skipped.empty()) {
      names.push_back(storedPath(rows[k].entry->name).path);
      files.push_back(k);
    }
  }
  // Only the shortening is switched on, so a changed name below comes from that option alone.
  Renaming renaming;
  renaming.shortNames = true;
  const RenameOutcome outcome =
      renameAll(names, renaming, [page](std::string_view text) { return format::encodeName(text, page); });
  std::vector<std::string> made(rows.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (outcome.names[i].renamed) {
      made[files[i]] = outcome.names[i].name;
    }
  }
  return made;
}

// The format as libarchive read it, with the filter around it ("tar
// (gzip)"), or as its signature named it where libarchive did not say.
std::string readName(OtherFormat format, const FormatRead& read) {
  if (read.format.empty()) {
    return std::string(formatName(format));
  }
  return read.filter.empty() ? read.format : read.format + " (" + read.filter + ")";
}

std::string jsonListing(OtherFormat format, const FormatRead& read, format::CodePage page, std::uint64_t size,
                        const std::vector<Row>& rows) {
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  // Turns an empty text into JSON null, so a reader of the listing can tell a missing value
  // without comparing strings.
  const auto orNull = [](const std::string& text) {
    return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
  };
  // Worked out over the rows being listed, together; entries the member arguments left out have no
  // part in it.
  const std::vector<std::string> made = shortNames(rows, page);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const Row& row = rows[k];
    // The source name goes in as it was read, not in the form shown to people, so it may hold
    // bytes that are not UTF-8. The dump below has to cope with them, as by default the library
    // throws on such text.
    entries.push_back(nlohmann::ordered_json{{"source", row.entry->name},
                                             {"name", orNull(row.stored)},
                                             {"size", row.entry->size},
                                             {"refused", orNull(row.refused)},
                                             {"skipped", orNull(row.skipped)},
                                             {"short_name", orNull(made[k])}});
  }
  // Without a format from libarchive the filter is dropped too, as readName does for the long
  // listing.
  const std::string filter = read.format.empty() ? std::string() : read.filter;
  // The library builds an object from this list because each element is a pair that begins with a
  // string. The ordered type keeps the keys as written here.
  const nlohmann::ordered_json listing = {
      {"format", read.format.empty() ? std::string(formatName(format)) : read.format},
      {"filter", orNull(filter)},
      {"size", size},
      {"entries", entries}};
  // As tq's own listing: every character past ASCII as \u; a source name
  // that is not UTF-8 has its bad bytes replaced.
  return listing.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string longListing(OtherFormat format, const FormatRead& read, std::uint64_t size, const std::vector<Row>& rows) {
  std::string text = readName(format, read) + ", " + std::to_string(rows.size()) +
                     (rows.size() == 1 ? " entry, " : " entries, ") + counted(size, "byte") + "\n";
  // A first pass finds the widest size so that the second can align them on the right. With sizes
  // 5 and 1200 the width is 4, and the 5 gets three spaces before it. With no rows only the
  // heading is printed.
  std::size_t width = 0;
  for (const Row& row : rows) {
    width = std::max(width, std::to_string(row.entry->size).size());
  }
  for (const Row& row : rows) {
    const std::string digits = std::to_string(row.entry->size);
    text += std::string(width - digits.size(), ' ') + digits + " " + rowText(row) + "\n";
  }
  return text;
}

std::string unloadedSentence(const std::string& shown, OtherFormat format, const std::string& unloaded) {
  return "cannot read " + shown + ", " + anArchiveOf(format) + ": libarchive is not available (" + shownPath(unloaded) +
         ")";
}

}  // namespace

int listOther(Context& context, host::File& file, OtherFormat format, const ListOptions& options) {
  const std::string shown = shownArchive(options.archive);
  LibArchive lib;
  if (const std::string unloaded = loadLibArchive(lib); !unloaded.empty()) {
    return complain(context, unloadedSentence(shown, format, unloaded));
  }
  const Spool spool = readEntries(lib, file, options.codePage);
  // Damage is listed where it lies: the entries before it, then the reason.
  if (spool.failure != SpoolFailure::none && spool.failure != SpoolFailure::damaged) {
    // Any failure but damage ends the listing before anything is printed. No folder is named
    // because this function opens none.
    return complain(context, spoolFailureSentence(spool, shown, "", false, 0));
  }
  for (const EntryWarning& warning : spool.warnings) {
    note(context, warningSentence(warning));
  }
  const auto size = file.size();
  // Rows are judged over the whole archive and picked afterwards, so a reason may name a member
  // that is not listed.
  const std::vector<Row> all = rowsOf(spool);
  // Picked by the names convert would store, as the member arguments pick.
  std::vector<std::string> names;
  for (const Row& row : all) {
    names.push_back(storedPath(row.entry->name).path);
  }
  std::vector<Named> named;
  for (const std::string& name : names) {
    named.push_back({name, name});
  }
  const Picked picked = pick(named, options.members, options.excluded);
  // An argument that picked nothing stops the command here, before any part of the listing is
  // written.
  if (reportAll(context, unpickedProblems(shown, options.members, picked)) != kSucceeded) {
    return kFailed;
  }
  std::vector<Row> rows;
  for (std::size_t k = 0; k < all.size(); ++k) {
    if (picked.taken[k]) {
      // The copy still points at the same spool entry, which lives until the function returns.
      rows.push_back(all[k]);
    }
  }
  std::string text;
  switch (options.form) {
    case ListForm::names:
      for (const Row& row : rows) {
        text += rowText(row) + "\n";
      }
      break;
    case ListForm::long_:
      // A size that cannot be had is shown as 0 instead of failing the listing.
      text = longListing(format, spool.read, size.ok() ? size.value : 0, rows);
      break;
    case ListForm::json:
      text = jsonListing(format, spool.read, spool.codePage, size.ok() ? size.value : 0, rows);
      break;
  }
  // The whole listing is built first and goes out in one call.
  if (!say(context, text)) {
    return kFailed;
  }
  // Comes after the listing so that the entries read before the damage are seen, while the command
  // still returns what complain gives.
  if (spool.failure == SpoolFailure::damaged) {
    return complain(context, spoolFailureSentence(spool, shown, "", false, 0));
  }
  return kSucceeded;
}

// Spools the members as a conversion would, then asks preflight about the plain layout and, if
// that has problems, the framed one. It succeeds when either would do. Verdicts on the archive go
// out through say, while trouble in reaching one goes through complain.
int checkOther(Context& context, host::File& file, OtherFormat format, const std::string& shown,
               format::CodePage page) {
  LibArchive lib;
  if (const std::string unloaded = loadLibArchive(lib); !unloaded.empty()) {
    return complain(context, unloadedSentence(shown, format, unloaded));
  }
  // The members wait where libraries put their temporary files, the bytes
  // read once, as convert reads them.
  const std::string temporary = host::temporaryFolder();
  auto folder = host::Folder::open(temporary);
  if (!folder.ok()) {
    return complain(context, "cannot open folder " + shownPath(temporary) + because(folder.error));
  }
  // Held as long as either layout could take the members, since check
  // says which would.
  const std::uint32_t limit = format::maxMembers(format::NewLayout::plain);
  // Both layouts are offered to the spool, so that the framed one can still be judged after the
  // plain one is ruled out.
  constexpr format::NewLayout kEither[] = {format::NewLayout::plain, format::NewLayout::framed};
  Spool spool = spoolMembers(lib, file, folder.value, kEither, page);
  const std::string what = shown + ": " + anArchiveOf(format);
  // These two failures tell nothing about whether the archive could be converted, so they end in a
  // complaint without a verdict.
  if (spool.failure == SpoolFailure::unreadable || spool.failure == SpoolFailure::noRoom) {
    return complain(context, spoolFailureSentence(spool, shown, shownPath(temporary), false, limit));
  }
  for (const EntryWarning& warning : spool.warnings) {
    note(context, shown + ": " + warningSentence(warning));
  }
  if (const std::string replaced = replacedNote(spool, false); !replaced.empty()) {
    note(context, shown + ": " + replaced);
  }
  if (spool.failure == SpoolFailure::notAnArchive) {
    (void)say(context, what + " that tq convert cannot read\n");
    // The check has failed whether or not that line could be written, which is why the result of
    // say is discarded.
    return kFailed;
  }
  if (spool.failure != SpoolFailure::none) {
    // Damage has a sentence of its own about the source; the remaining failures share the one
    // convert uses.
    const std::string problem = spool.failure == SpoolFailure::damaged
                                    ? sourceDamageSentence(spool)
                                    : spoolFailureSentence(spool, shown, shownPath(temporary), false, limit);
    (void)say(context, shown + ": " + problem + "\n" + what + " that tq convert refuses\n");
    return kFailed;
  }
  if (const std::string notKept = notKeptText(spool.notKept); !notKept.empty()) {
    // Nothing is converted here: what convert would leave behind.
    note(context, shown + ": convert would not keep: " + notKept);
  }
  RangedMembers members(context.copier, spool.file, "the spool of " + shown);
  for (std::size_t k = 0; k < spool.members.size(); ++k) {
    // The data is read back from the spool file, where starts[k] is the place of members[k]. Each
    // member is added, in order, so the index preflight hands to the hint below is also the index
    // into spool.members.
    members.add(spool.members[k], spool.starts[k]);
  }
  const std::string count = counted(spool.members.size(), "member");
  // A name too long says what would shorten it, as convert says.
  const TooLongHint hint = [&](std::size_t k) {
    // No renaming is in force during a check, so an empty one is passed and the spooled name is
    // itself the original.
    return tooLongHint(spool.members[k].name, {},
                       [&spool](std::string_view text) { return format::encodeName(text, spool.codePage); });
  };
  // Plain is tried first because it is the layout convert writes without --framed. If it has no
  // problems, the framed one is never looked at.
  const Preflight plain = preflight(members, false, unstorableProblems(spool), false, hint);
  if (plain.problems.empty()) {
    return say(context, what + ": converts to a plain TQ file of " + count + "\n") ? kSucceeded : kFailed;
  }
  // Printed even when the framed layout fits, since these lines say why a plain file will not do.
  std::string text;
  for (const std::string& problem : plain.problems) {
    text += shown + ": " + problem + "\n";
  }
  // The same members and hint are judged again, with only the layout changed. Its problems are
  // counted but not printed: a refusal lists those of the plain layout alone.
  const Preflight framed = preflight(members, true, unstorableProblems(spool), false, hint);
  if (framed.problems.empty()) {
    return say(context, text + what + ": converts only with --framed, to a framed TQ file of " + count + "\n")
               ? kSucceeded
               : kFailed;
  }
  (void)say(context, text + what + " that tq convert refuses\n");
  // Reached only when both layouts have problems.
  return kFailed;
}

}  // namespace tq::cli
