/*
 * Gives each finding of a check two forms: a sentence for people and a short snake_case name for
 * its kind. findingSentence and findingKindName switch over the same kinds, so a new kind needs a
 * case in both. Damage and reading notes are passed on: their sentences come from the damage
 * wording, their names from the two helper switches here. The archive is optional, because a
 * source that is no TQ file has none, and sentences that need it fall back to empty text.
 */
#include "tq/words/findings.h"

#include "tq/words/damage.h"
#include "tq/words/names.h"
#include "tq/words/shown.h"

namespace tq::cli {
namespace {

// Guards all three ways a name can be lacking: no archive, no index, or an index past the members.
// Each gives an empty string, so callers can join the result without a check.
std::string nameOf(const std::optional<TqArchive>& archive, std::optional<std::size_t> k) {
  return archive && k && *k < archive->members.size() ? shownName(archive->members[*k].name) : "";
}

// Lists the size each member would have under the plain reading, from plainSize, so that the user
// can compare before choosing --layout plain.
std::string alsoReadsPlain(const TqArchive& archive) {
  std::string sizes;
  for (std::size_t k = 0; k < archive.members.size(); ++k) {
    if (k > 0) {
      sizes += ", ";
    }
    sizes += shownName(archive.members[k].name) + " " + counted(archive.plainSize(k), "byte");
  }
  return "also reads as plain: " + sizes + " (--layout plain reads it so)";
}

std::string sharedBytes(const Finding& finding, const std::optional<TqArchive>& archive) {
  constexpr std::size_t kNamesShown = 3;
  const std::size_t count = finding.group.size();
  // The list is shortened only when at least two names would be hidden, so it never says "and 1
  // more". Four members are all named, "A, B, C and D"; five give three names, "A, B, C and 2
  // more".
  const std::size_t shown = count > kNamesShown + 1 ? kNamesShown : count;
  std::string names;
  for (std::size_t g = 0; g < shown; ++g) {
    // "and" goes before the last name only if that name ends the whole group. In a shortened list
    // g + 1 never reaches count, so commas are used and the "more" part brings the "and".
    names += (g == 0 ? "" : g + 1 == count ? " and " : ", ") + nameOf(archive, finding.group[g]);
  }
  if (shown < count) {
    names += " and " + std::to_string(count - shown) + " more";
  }
  return "members " + names + " share bytes: " + counted(finding.count, "byte") + " of the file extract as " +
         std::to_string(finding.extracted);
}

// Unlike readingNoteKindName, which gives an empty string for an unknown kind, this gives "none"
// for no damage. The names are string literals, so the returned view stays valid.
std::string_view damageKindName(DamageKind kind) {
  switch (kind) {
    case DamageKind::none:
      break;
    case DamageKind::readsTwoWays:
      return "reads_two_ways";
    case DamageKind::readsTwoWaysStrayTail:
      return "reads_two_ways_stray_tail";
    case DamageKind::insideDirectory:
      return "inside_directory";
    case DamageKind::framedCutInMember:
      return "framed_cut_in_member";
    case DamageKind::frameRunsPast:
      return "frame_runs_past";
    case DamageKind::outsidePlainOrder:
      return "outside_plain_order";
    case DamageKind::framedNotTqpaks:
      return "framed_not_tqpaks";
    case DamageKind::cutShort:
      return "cut_short";
  }
  return "none";
}

std::string_view readingNoteKindName(ReadingNoteKind kind) {
  switch (kind) {
    case ReadingNoteKind::otherToolCannotRead:
      return "other_tool_cannot_read";
    case ReadingNoteKind::otherToolReadsOther:
      return "other_tool_reads_other";
    case ReadingNoteKind::strayTail:
      return "stray_tail";
    case ReadingNoteKind::sizeWordUneven:
      return "size_word_uneven";
  }
  return "";
}

}  // namespace

std::string findingSentence(const Finding& finding, const std::optional<TqArchive>& archive) {
  switch (finding.kind) {
    case FindingKind::notTqFile:
      return "not a TQ file nor an archive tq reads";
    case FindingKind::damaged:
      // The sentence is worded from the archive's own damage, whereas findingKindName takes the
      // kind from finding.damage. The two must hold the same damage, or the name and the sentence
      // would disagree.
      return archive ? damageSentence(*archive) : "";
    case FindingKind::unsafeName:
      // The refusal is worded as tq's extract judges names. Without an archive, code page 437
      // stands in for the archive's own.
      return "member " + nameOf(archive, finding.member) + " has an unsafe name: " +
             refusalSentence(finding.refusal, format::NameJudge::tqExtract,
                             archive ? archive->codePage : format::CodePage::cp437);
    case FindingKind::folderClash:
      return "member " + nameOf(archive, finding.member) + " is a file where member " + nameOf(archive, finding.other) +
             " needs a folder";
    case FindingKind::leadingDotsDropped:
      return leadingDotsNote(static_cast<std::size_t>(finding.count)) + " (extract, mount and convert drop it)";
    case FindingKind::sameName:
      // Members are counted from 0 inside and from 1 in the text: other 0 and member 4 read
      // "members 1 and 5". Positions are given because the shared name cannot tell them apart.
      return "members " + std::to_string(finding.other.value_or(0) + 1) + " and " +
             std::to_string(finding.member.value_or(0) + 1) + " share the name " + shownName(finding.name);
    case FindingKind::dosToolRefuses: {
      // dosToolNotes takes a run of refusals, so the single one is passed as a span of length 1,
      // and its first note completes the sentence. The span points into finding, which outlives
      // the call.
      const std::vector<std::string> notes = dosToolNotes(std::span(&finding.refusal, 1));
      return "member " + shownName(finding.name) + " " + (notes.empty() ? "" : notes.front());
    }
    case FindingKind::sharedBytes:
      return sharedBytes(finding, archive);
    case FindingKind::readingNote:
      return readingNoteSentence(finding.reading);
    case FindingKind::alsoReadsPlain:
      return archive ? alsoReadsPlain(*archive) : "";
    case FindingKind::mayBeCutFramed:
      return "may be a framed archive cut short: the first four bytes of " + nameOf(archive, finding.member) +
             " give a length past the end";
  }
  return {};
}

// Takes the whole finding, not just its kind, because damage and reading notes are named by their
// inner kind: a damaged finding gives, say, "cut_short", never a plain "damaged".
std::string_view findingKindName(const Finding& finding) {
  switch (finding.kind) {
    case FindingKind::notTqFile:
      return "not_tq_file";
    case FindingKind::damaged:
      return damageKindName(finding.damage.kind);
    case FindingKind::unsafeName:
      return "unsafe_name";
    case FindingKind::folderClash:
      return "folder_clash";
    case FindingKind::leadingDotsDropped:
      return "leading_dots_dropped";
    case FindingKind::sameName:
      return "same_name";
    case FindingKind::dosToolRefuses:
      return "dos_tool_refuses";
    case FindingKind::sharedBytes:
      return "shared_bytes";
    case FindingKind::readingNote:
      return readingNoteKindName(finding.reading.kind);
    case FindingKind::alsoReadsPlain:
      return "also_reads_plain";
    case FindingKind::mayBeCutFramed:
      return "may_be_cut_framed";
  }
  return "";
}

// Does not look at the damage itself, so the caller must have settled that the archive is sound.
// It names archive.layout, the layout of the reading, not the salvageLayout used when wording
// damage.
std::string soundVerdict(const TqArchive& archive) {
  return "sound, " + counted(archive.members.size(), "member") + ", " + std::string(layoutName(archive.layout));
}

}  // namespace tq::cli
