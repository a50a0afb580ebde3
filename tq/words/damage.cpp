/*
 * Turns the recorded results of reading an archive into English: a fault, the archive's damage, a
 * note on the other tool's reading, or the point where a member's bytes stop. The functions build
 * on one another: damageSentence takes fault clauses from faultText and hands a cut archive to
 * whereBytesStop, which salvageLines also uses for each member left out. Most results are
 * fragments without a subject or full stop, because the caller puts a name or a colon in front. A
 * kind that stands for no problem gives an empty string.
 */
#include "tq/words/damage.h"

#include "format/blueprint.h"
#include "format/layout.h"
#include "tq/lib/salvage.h"
#include "tq/words/shown.h"

namespace tq::cli {
namespace {

std::string members(std::uint32_t count) { return counted(count, "member"); }

// The bounds check lets damageSentence ask for a name before it knows whether its kind concerns a
// member at all; an index past the list gives an empty name instead of an invalid access.
std::string memberName(const TqArchive& archive, std::size_t k) {
  return k < archive.members.size() ? archive.members[k].name : "";
}

// Both readings of an archive whose frames chain through every member with
// stray bytes behind the last.
std::string readingsOfStrayTail(const Damage& damage) {
  const std::uint64_t tail = damage.strayTail;
  // Noun and verbs must agree with the tail's length: a tail of 1 gives "is" and "follows", a tail
  // of 3 "are" and "follow". One member count serves both readings here, since the frames chain
  // through every member.
  return "as plain, which tqsplit unpacks, and as framed: its frames chain through all " +
         members(damage.plainMembers) + ", and " + counted(tail, "byte") + " that " + (tail == 1 ? "is" : "are") +
         " not transfer padding " + (tail == 1 ? "follows" : "follow") +
         " the last (--layout plain or --layout framed says which to read)";
}

// check's line for an archive cut short: its layout, then where member k's
// bytes stop.
std::string cutShortSentence(const TqArchive& archive, std::size_t k) {
  // The wording follows salvageLayout, as whereBytesStop does, so both halves of the sentence
  // speak of the same layout. Unlike memberName, whereBytesStop does not check k, so k must be a
  // valid member index.
  const bool framed = archive.salvageLayout == format::DataLayout::framed;
  return std::string("the ") + (framed ? "framed" : "plain") + " archive is cut short: " + whereBytesStop(archive, k);
}

}  // namespace

// Gives a clause that fits behind a colon, as in "tqpak cannot read the directory: a name has no
// NUL". Limits come from the format's constants, so the text follows them if they change. A fault
// of none leaves the switch and gives an empty string.
std::string faultText(format::DirectoryFault fault) {
  switch (fault) {
    case format::DirectoryFault::none:
      break;
    case format::DirectoryFault::noSizeWord:
      return "the file holds no size word";
    case format::DirectoryFault::sizeWordTooSmall:
      return "its size word is below one entry";
    case format::DirectoryFault::tooManyEntries:
      return "its size word gives more than " + std::to_string(format::kMaxFramedMembers) + " members";
    case format::DirectoryFault::cutShort:
      return "the file ends inside its directory";
    case format::DirectoryFault::nameWithoutEnd:
      return "a name has no NUL";
    case format::DirectoryFault::unnamedMember:
      return "a member has an empty name";
    case format::DirectoryFault::noEnd:
      return "no entry of the first " + std::to_string(format::kFramedTableEntries) + " is empty";
  }
  return {};
}

// The name is prepared once for all kinds, though some never use it. The two-way kinds open with
// "reads two ways", a verb without a subject, and damagedArchiveSentence relies on that.
std::string damageSentence(const TqArchive& archive) {
  const Damage& damage = archive.damage;
  const std::string name = shownName(memberName(archive, damage.member));
  switch (damage.kind) {
    case DamageKind::none:
      break;
    case DamageKind::readsTwoWays:
      return "reads two ways: the size word gives " + members(damage.plainMembers) +
             ", which tqsplit unpacks as plain, and the first empty entry " + members(damage.framedMembers) +
             ", which tqpak unpacks as framed (--layout plain or --layout framed says which to read)";
    case DamageKind::readsTwoWaysStrayTail:
      return "reads two ways: " + readingsOfStrayTail(damage);
    case DamageKind::insideDirectory:
      return "member " + name + " points inside the directory";
    case DamageKind::framedCutInMember:
      return "the framed archive is cut short in member " + name;
    case DamageKind::frameRunsPast:
      return "the frame of member " + name + " runs past the end";
    case DamageKind::outsidePlainOrder:
      return "member " + name + " lies outside the plain layout's order";
    case DamageKind::framedNotTqpaks:
      // With otherFault at none, tqpak does read a directory, so the member count it finds is the
      // news; otherwise the count means nothing and the fault is given instead.
      return "it reads as framed, and tqpak " +
             (damage.otherFault == format::DirectoryFault::none
                  ? "reads " + members(damage.framedMembers) + " to the first empty entry"
                  : "cannot read the directory: " + faultText(damage.otherFault));
    case DamageKind::cutShort:
      return cutShortSentence(archive, damage.member);
  }
  return {};
}

// A two-way reading already starts with its own verb, so only a space goes between. The choice
// rests on twoReadings, not on the damage kind, so the two must agree for the sentence to read
// properly.
std::string damagedArchiveSentence(const TqArchive& archive, const std::string& shown) {
  return shown + (archive.twoReadings ? " " : " is damaged: ") + damageSentence(archive);
}

// Here theirs is the other tool's member count and mine is tq's. otherIsTqpak picks both the
// tool's name and how it counts: tqpak stops at the first empty entry, tqsplit goes by the size
// word.
std::string readingNoteSentence(const ReadingNote& note) {
  const std::string tool = note.otherIsTqpak ? "tqpak" : "tqsplit";
  switch (note.kind) {
    case ReadingNoteKind::otherToolCannotRead:
      return tool + " cannot read the directory: " + faultText(note.fault);
    case ReadingNoteKind::otherToolReadsOther:
      return tool + " reads " + members(note.theirs) +
             (note.otherIsTqpak ? " to the first empty entry" : " by the size word") + ", not " +
             std::to_string(note.mine) + ", and refuses them";
    case ReadingNoteKind::strayTail:
      return counted(note.strayTail, "byte") + " behind the last frame " + (note.strayTail == 1 ? "is" : "are") +
             " not transfer padding";
    case ReadingNoteKind::sizeWordUneven:
      return "the size word, " + std::to_string(note.sizeWord) + ", is not a multiple of " +
             std::to_string(format::kEntrySize) + "; tqsplit reads " + members(note.theirs);
  }
  return {};
}

// Needs k to be valid in both extents and members, as neither access is checked. A whole member
// gives an empty string, which would leave cutShortSentence ending at its colon.
std::string whereBytesStop(const TqArchive& archive, std::size_t k) {
  const format::MemberExtent& extent = archive.extents[k];
  const std::string name = shownName(archive.members[k].name);
  const std::string offset = std::to_string(extent.offset);
  const std::string ends = "the file ends at byte " + std::to_string(archive.size);
  const bool framed = archive.salvageLayout == format::DataLayout::framed;
  switch (extent.end) {
    case format::MemberEnd::whole:
      break;
    case format::MemberEnd::insideDirectory:
      return "member " + name + " points inside the directory";
    case format::MemberEnd::outOfOrder:
      return "member " + name + " at offset " + offset + " lies before the member ahead of it";
    case format::MemberEnd::nextBefore:
      return "member " + name + " at offset " + offset + " has no length: the member after it lies before it";
    case format::MemberEnd::cut:
      // The byte where the member should end is start plus size, while the offset shown is the
      // directory's. For a frame the sentence speaks of its length rather than its bytes. With
      // start 98000 and size 5000, the end given is byte 103000.
      if (framed) {
        return ends + ", inside the frame of member " + name + " at offset " + offset + ", whose length, " +
               std::to_string(extent.size) + ", runs it to byte " + std::to_string(extent.start + extent.size);
      }
      return ends + ", inside member " + name + ", whose " + counted(extent.size, "byte") + " at offset " + offset +
             (extent.size == 1 ? " runs" : " run") + " to byte " + std::to_string(extent.start + extent.size);
    case format::MemberEnd::pastEnd:
      return ends + ", before " + (framed ? "the frame of " : "") + "member " + name + " at offset " + offset;
    case format::MemberEnd::lengthCut:
      return ends + ", inside the length of the frame of member " + name + " at offset " + offset;
  }
  return {};
}

std::vector<std::string> salvageLines(const TqArchive& archive) {
  if (!archive.salvageable()) {
    return {};
  }
  // salvage works on a copy because the caller's archive is const. The lines below must read names
  // and extents from that copy, since it is the one leftOut belongs to.
  TqArchive laidOut = archive;
  std::vector<bool> leftOut;
  if (!salvage(laidOut, leftOut)) {
    return {"--salvage cannot tell its layout (--layout plain or --layout framed says which to read)"};
  }
  std::vector<std::string> lines;
  // leftOut starts empty and is indexed without a check, so salvage must have given it a flag for
  // each member. Lines come out in member order, those taken and those left out mixed.
  for (std::size_t k = 0; k < laidOut.members.size(); ++k) {
    lines.push_back(!leftOut[k] ? "--salvage takes " + shownName(laidOut.members[k].name)
                                : "--salvage leaves out: " + whereBytesStop(laidOut, k));
  }
  return lines;
}

}  // namespace tq::cli
