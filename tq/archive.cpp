#include "tq/archive.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "format/blueprint.h"
#include "format/layout.h"
#include "tq/messages.h"
#include "tq/salvage.h"

namespace tq::cli {
namespace {

// Each DOS extractor's reading of the archive, through the one reader.
struct Reading {
  // The reader reads into all of it that it looks at, so it is not zeroed.
  // None where the directory lies in the archive's head, read in place.
  std::unique_ptr<std::uint8_t[]> storage;
  format::ArchiveReading archive;

  bool sound() const { return archive.directory.fault == format::DirectoryFault::none; }
};

// Whether the DOS tool of the reading would unpack it: its directory and the
// layout rule accept it (names are judged apart).
bool tqsplitTakes(const Reading& reading) { return format::unpackedByTqsplit(reading.archive); }

// An empty reading is tqsplit's as much: tqpak's counts where it has members.
bool tqpakTakes(const Reading& reading) {
  return format::unpackedByTqpak(reading.archive) && format::readsAsFramed(reading.archive.layout.layout);
}

Layout layoutOf(format::ArchiveLayout verdict) {
  return verdict == format::ArchiveLayout::empty ? Layout::empty
         : format::readsAsFramed(verdict)        ? Layout::framed
                                                 : Layout::plain;
}

std::string damageByRule(const format::LayoutVerdict& verdict, const TqArchive& archive) {
  const std::string name = verdict.member < archive.members.size() ? archive.members[verdict.member].name : "";
  switch (verdict.layout) {
    case format::ArchiveLayout::insideDirectory:
      return "member " + shownName(name) + " points inside the directory";
    case format::ArchiveLayout::framedCut:
      return "the framed archive is cut short in member " + shownName(name);
    case format::ArchiveLayout::damaged:
      return "the frame of member " + shownName(name) + " runs past the end";
    default:
      return {};
  }
}

// An archive read as the layout the user named, whatever the rule says.
std::string damageAsAsked(AskedLayout asked, const TqArchive& archive, const std::vector<format::MemberBytes>& framed) {
  const std::uint64_t dataStart = format::kSizeWordBytes + archive.directoryBytes;
  for (std::size_t k = 0; k < archive.members.size(); ++k) {
    const Member& member = archive.members[k];
    if (member.offset < dataStart) {
      return "member " + shownName(member.name) + " points inside the directory";
    }
    if (asked == AskedLayout::plain) {
      const bool backwards = k > 0 && member.offset < archive.members[k - 1].offset;
      if (backwards || member.offset > archive.size) {
        return "member " + shownName(member.name) + " lies outside the plain layout's order";
      }
    } else if (!framed[k].lengthWhole || framed[k].start + framed[k].size > archive.size) {
      return "the frame of member " + shownName(member.name) + " runs past the end";
    }
  }
  return {};
}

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

std::string members(std::uint32_t count) { return counted(count, "member"); }

// What the DOS tool of the reading not taken makes of the archive, where it
// reads other entries than the one taken.
std::vector<std::string> otherReadingNotes(const Reading& taken, const Reading& other, bool takenIsPlain) {
  const std::string tool = takenIsPlain ? "tqpak" : "tqsplit";
  if (!other.sound()) {
    return {tool + " cannot read the directory: " + std::string(faultText(other.archive.directory.fault))};
  }
  const std::uint32_t mine = taken.archive.directory.members;
  const std::uint32_t theirs = other.archive.directory.members;
  if (mine == theirs) {
    return {};
  }
  return {tool + " reads " + members(theirs) + (takenIsPlain ? " to the first empty entry" : " by the size word") +
          ", not " + std::to_string(mine) + ", and refuses them"};
}

// Both readings of an archive whose frames chain through every member with
// stray bytes behind the last.
std::string readingsOfStrayTail(const format::ArchiveReading& plain) {
  const std::uint64_t tail = plain.layout.strayTail;
  return "as plain, which tqsplit unpacks, and as framed: its frames chain through all " +
         members(plain.directory.members) + ", and " + counted(tail, "byte") + " that " + (tail == 1 ? "is" : "are") +
         " not transfer padding " + (tail == 1 ? "follows" : "follow") +
         " the last (--layout plain or --layout framed says which to read)";
}

// What --layout framed notes of an archive whose frames chain with stray
// bytes behind the last.
std::string strayTailNote(std::uint64_t tail) {
  return counted(tail, "byte") + " behind the last frame " + (tail == 1 ? "is" : "are") + " not transfer padding";
}

// The archive's bytes as the readings ask for them, through two buffers: the
// head of the file, read once, which holds the signatures looked for and
// both readings' size word, directory and first frame; and a window read
// ahead where frame lengths are asked for close together, as an archive of
// small members has them, so that each does not cost a call. Any other read
// goes to the file. Both buffers are read ahead of need, so what they could
// not get is read again, as asked, only where a reading asks for it.
class ArchiveBytes {
 public:
  ArchiveBytes(const format::ReadAt& file, const format::ReadAt& ahead)
      : file_(file), ahead_(ahead), head_(std::make_unique_for_overwrite<std::uint8_t[]>(kHeadBytes)) {
    headHeld_ = ahead_(0, format::Bytes(head_.get(), kHeadBytes));
  }

  // Room for a directory of that many bytes where the head holds it whole:
  // the head's own bytes behind the size word, which a reading then reads
  // in place, with no copy and no pages of its own; empty where it does not.
  format::Bytes directoryInHead(std::size_t bytes) const {
    if (headHeld_ < format::kSizeWordBytes || bytes > headHeld_ - format::kSizeWordBytes) {
      return {};
    }
    return format::Bytes(head_.get() + format::kSizeWordBytes, bytes);
  }

  std::size_t read(std::uint64_t at, format::Bytes into) {
    if (answer(head_.get(), 0, headHeld_, at, into)) {
      return into.size();
    }
    const bool length = into.size() <= format::kFrameLengthSize;
    const bool close = length && lastLength_ && at > *lastLength_ && at - *lastLength_ <= kCloseBehind;
    if (length) {
      lastLength_ = at;
    }
    if (answer(window_.get(), windowAt_, windowHeld_, at, into)) {
      return into.size();
    }
    if (!close) {
      return file_(at, into);
    }
    if (!window_) {
      window_ = std::make_unique_for_overwrite<std::uint8_t[]>(kWindowBytes);
    }
    windowAt_ = at;
    windowHeld_ = ahead_(at, format::Bytes(window_.get(), kWindowBytes));
    if (answer(window_.get(), windowAt_, windowHeld_, at, into)) {
      return into.size();
    }
    return file_(at, into);
  }

 private:
  static constexpr std::size_t kHeadBytes =
      format::kSizeWordBytes + format::kFramedTableEntries * format::kEntrySize + format::kFrameLengthSize;
  static constexpr std::size_t kWindowBytes = 64 * 1024;
  // How far behind a frame length the one asked for before it lies for the
  // window to be read: farther apart, the call costs less than the copy.
  static constexpr std::uint64_t kCloseBehind = 8 * 1024;

  // Copies into `into` from a buffer holding the bytes from `start`, where it
  // holds them all.
  static bool answer(const std::uint8_t* buffer, std::uint64_t start, std::size_t held, std::uint64_t at,
                     format::Bytes into) {
    if (buffer == nullptr || at < start || at - start > held || into.size() > held - (at - start)) {
      return false;
    }
    // A directory read in place asks for the bytes where they already are;
    // memmove, as its room is the head itself.
    if (into.data() != buffer + (at - start)) {
      std::memmove(into.data(), buffer + (at - start), into.size());
    }
    return true;
  }

  const format::ReadAt& file_;
  const format::ReadAt& ahead_;
  std::unique_ptr<std::uint8_t[]> head_;
  std::size_t headHeld_ = 0;
  std::unique_ptr<std::uint8_t[]> window_;
  std::uint64_t windowAt_ = 0;
  std::size_t windowHeld_ = 0;
  std::optional<std::uint64_t> lastLength_;  // where the last frame length was asked for
};

}  // namespace

ReadOutcome readTqArchive(host::File& file, AskedLayout asked, format::CodePage page) {
  const auto size = file.size();
  if (!size.ok()) {
    return {std::nullopt, size.error, std::nullopt};
  }
  int error = 0;
  ReadOutcome outcome = readTqArchive(
      [&](std::uint64_t at, format::Bytes into) {
        const auto got = file.readAt(at, into);
        error = got.ok() ? error : got.error;
        return got.value;
      },
      size.value, asked, [&](std::uint64_t at, format::Bytes into) { return file.readAt(at, into).value; }, page);
  if (error != 0) {
    return {std::nullopt, error, std::nullopt};
  }
  return outcome;
}

ReadOutcome readTqArchive(const format::ReadAt& fileAt, std::uint64_t archiveSize, AskedLayout asked,
                          const format::ReadAt& readAhead, format::CodePage page) {
  ArchiveBytes archiveBytes(fileAt, readAhead ? readAhead : fileAt);
  const format::ReadAt readAt = [&](std::uint64_t at, format::Bytes into) { return archiveBytes.read(at, into); };

  ReadOutcome outcome;
  if (asked == AskedLayout::byRule) {
    outcome.other = otherFormatOf(readAt);
    if (outcome.other) {
      return outcome;
    }
  }
  const auto read = [&](const format::ReaderPolicy& policy, const Reading* beside) {
    Reading reading;
    const auto storage = [&](std::size_t bytes) {
      if (const format::Bytes held = archiveBytes.directoryInHead(bytes); !held.empty()) {
        return held;
      }
      reading.storage = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
      return format::Bytes(reading.storage.get(), bytes);
    };
    reading.archive =
        format::readArchive(readAt, archiveSize, policy, storage, beside == nullptr ? nullptr : &beside->archive);
    return reading;
  };
  // Both are read first: the images stay where their storage was put, in
  // the head or beside it, until the archive is built.
  // Where both find the same entries, the rule is applied once.
  const Reading plain = read(format::kPlainReader, nullptr);
  const Reading framed = read(format::kFramedReader, &plain);

  TqArchive archive;
  archive.size = archiveSize;
  archive.codePage = page;
  const bool splitTakes = tqsplitTakes(plain);
  const bool pakTakes = tqpakTakes(framed);
  // tqsplit unpacks it by the rule, but every member's frame chains to the
  // next: read plain, each would start with its frame's length.
  const bool strayTail =
      asked == AskedLayout::byRule && splitTakes && !pakTakes &&
      format::readsTwoWays(plain.archive.layout, plain.archive.directory.members, format::kTqStrayTail);
  const Reading* chosen = nullptr;
  if (asked == AskedLayout::plain || (asked == AskedLayout::byRule && splitTakes && !pakTakes && !strayTail)) {
    chosen = &plain;
  } else if (asked == AskedLayout::framed || (asked == AskedLayout::byRule && pakTakes && !splitTakes)) {
    chosen = &framed;
  } else if (strayTail) {
    chosen = &plain;
    archive.twoReadings = true;
    archive.damage = "reads two ways: " + readingsOfStrayTail(plain.archive);
  } else if (splitTakes && pakTakes) {
    chosen = &plain;
    archive.twoReadings = true;
    archive.damage = "reads two ways: the size word gives " + members(plain.archive.directory.members) +
                     ", which tqsplit unpacks as plain, and the first empty entry " +
                     members(framed.archive.directory.members) +
                     ", which tqpak unpacks as framed (--layout plain or --layout framed says which to read)";
  } else {
    // Neither DOS tool takes it: what the rule makes of the size word's
    // reading is the damage.
    chosen = &plain;
  }
  if (!chosen->sound()) {
    return outcome;  // not a TQ file
  }
  const format::DirectoryReading& directory = chosen->archive.directory;
  archive.directoryBytes = static_cast<std::uint32_t>(directory.directoryBytes);
  archive.sizeWord = directory.sizeWord;
  archive.verdict = chosen->archive.layout;
  // A member's frame length is read only where the framed reading is taken
  // or asked for: a read a member, which a plain archive of small members
  // would otherwise pay for every command.
  const bool framedReading = asked != AskedLayout::byRule || layoutOf(archive.verdict.layout) == Layout::framed;
  std::vector<format::MemberBytes> framedBytes;
  archive.members.reserve(directory.members);
  if (framedReading) {
    framedBytes.reserve(directory.members);
  }
  if (archive.verdict.offsetsReadPlain) {
    archive.plainSizes.reserve(directory.members);
  }
  // Each member starts out where the plain reading puts it; a framed one is
  // moved behind its frame's length below.
  for (std::uint32_t k = 0; k < directory.members; ++k) {
    const format::MemberBytes plainBytes = format::plainMemberBytes(directory, archive.size, k);
    Member& member = archive.members.emplace_back();  // in place: no name copied twice
    member.stored = *directory.image.name(k);
    format::DecodedName decoded = format::decodeName(member.stored, page);
    member.name = std::move(decoded.text);
    member.whole = decoded.whole;
    member.offset = plainBytes.start;
    member.dataStart = plainBytes.start;
    member.size = plainBytes.size;
    if (framedReading) {
      framedBytes.push_back(format::framedMemberBytes(directory, archive.verdict, archiveSize, readAt, k));
    }
    if (archive.verdict.offsetsReadPlain) {
      archive.plainSizes.push_back(plainBytes.size);
    }
  }
  if (asked == AskedLayout::byRule) {
    archive.layout = layoutOf(archive.verdict.layout);
    if (archive.damage.empty()) {
      archive.damage = damageByRule(archive.verdict, archive);
    }
    if (archive.damage.empty() && archive.layout == Layout::framed && !pakTakes) {
      archive.damage =
          "it reads as framed, and tqpak " +
          (framed.sound() ? "reads " + members(framed.archive.directory.members) + " to the first empty entry"
                          : "cannot read the directory: " + std::string(faultText(framed.archive.directory.fault)));
    }
    if (splitTakes != pakTakes) {
      archive.notes = otherReadingNotes(*chosen, chosen == &plain ? framed : plain, chosen == &plain);
    }
  } else {
    archive.layout = directory.members == 0        ? Layout::empty
                     : asked == AskedLayout::plain ? Layout::plain
                                                   : Layout::framed;
    archive.damage = damageAsAsked(asked, archive, framedBytes);
    if (asked == AskedLayout::framed && archive.verdict.strayTail > 0) {
      archive.notes.push_back(strayTailNote(archive.verdict.strayTail));
    }
  }
  if (archive.sizeWord % format::kEntrySize != 0) {
    archive.notes.push_back("the size word, " + std::to_string(archive.sizeWord) + ", is not a multiple of " +
                            std::to_string(format::kEntrySize) + "; tqsplit reads " +
                            members(plain.archive.directory.members));
  }

  if (strayTail) {
    // Salvage takes the chain's reading: it is the one no accident explains.
    archive.salvageLayout = format::DataLayout::framed;
    for (std::uint32_t k = 0; k < directory.members; ++k) {
      archive.extents.push_back(format::memberExtent(directory, *archive.salvageLayout, archiveSize, readAt, k));
    }
  } else if (!archive.damage.empty() && !archive.twoReadings) {
    archive.salvageLayout = asked == AskedLayout::plain ? format::DataLayout::plain
                            : asked == AskedLayout::framed
                                ? format::DataLayout::framed
                                : format::likelyLayout(directory, archive.verdict, archiveSize, readAt);
    if (archive.salvageLayout) {
      for (std::uint32_t k = 0; k < directory.members; ++k) {
        archive.extents.push_back(format::memberExtent(directory, *archive.salvageLayout, archiveSize, readAt, k));
      }
    }
    const bool cut = archive.verdict.layout == format::ArchiveLayout::framedCut ||
                     archive.verdict.layout == format::ArchiveLayout::damaged;
    if (asked == AskedLayout::byRule && cut) {
      for (std::size_t k = 0; k < archive.extents.size(); ++k) {
        if (archive.extents[k].end != format::MemberEnd::whole) {
          archive.damage = cutShortSentence(archive, k);
          break;
        }
      }
    }
  }

  if (archive.layout == Layout::framed) {
    for (std::uint32_t k = 0; k < directory.members; ++k) {
      archive.members[k].dataStart = framedBytes[k].start;
      archive.members[k].size = framedBytes[k].size;
    }
  }
  outcome.archive = std::move(archive);
  return outcome;
}

std::string_view layoutName(Layout layout) {
  switch (layout) {
    case Layout::empty:
      return "empty";
    case Layout::plain:
      return "plain";
    case Layout::framed:
      return "framed";
  }
  return "empty";
}

}  // namespace tq::cli

#include "tq/code_page_choice.h"
#include "tq/messages.h"
#include "tq/standard_streams.h"

namespace tq::cli {

std::string otherFormatRefusal(const std::string& path, OtherFormat format) {
  return shownArchive(path) + " is " + anArchiveOf(format) + ": convert it first (tq convert " + shownPath(path) +
         " X.TQ), or use a " + std::string(formatName(format)) + " tool";
}

std::string neitherSentence(const std::string& shown) { return shown + " is not a TQ file nor an archive tq reads"; }

namespace {

OpenedArchive openAndRead(Context& context, const std::string& path, AskedLayout asked, Opening opening) {
  OpenedArchive opened;
  ArchiveInput input = openArchiveInput(context, path);
  if (input.status != kSucceeded) {
    opened.status = input.status;
    return opened;
  }
  const std::string shown = shownArchive(path);
  ReadOutcome read = readTqArchive(input.file, asked, opening.codePage);
  if (read.error != 0) {
    opened.status = complain(context, "cannot read " + shown + because(read.error));
    return opened;
  }
  if (read.other) {
    if (!opening.otherFormats) {
      opened.status = complain(context, otherFormatRefusal(path, *read.other));
      return opened;
    }
    opened.file = std::move(input.file);
    opened.other = read.other;
    return opened;
  }
  if (!read.archive) {
    opened.status = complain(context, neitherSentence(shown));
    return opened;
  }
  if (opening.salvage && read.archive->salvageable()) {
    opened.archive = std::move(*read.archive);
    if (!salvage(opened.archive, opened.leftOut)) {
      opened.status =
          complain(context, "cannot tell the layout of " + shown + " to salvage it: " + opened.archive.damage +
                                " (--layout plain or --layout framed says which to read)");
      return opened;
    }
    opened.file = std::move(input.file);
    return opened;
  }
  if (!read.archive->damage.empty()) {
    opened.status =
        complain(context, shown + (read.archive->twoReadings ? " " : " is damaged: ") + read.archive->damage);
    return opened;
  }
  opened.file = std::move(input.file);
  opened.archive = std::move(*read.archive);
  return opened;
}

}  // namespace

OpenedArchive openTqArchive(Context& context, const std::string& path, AskedLayout asked, Opening opening) {
  OpenedArchive opened = openAndRead(context, path, asked, opening);
  if (opened.status == kSucceeded && !opened.other) {
    opened.status = settleCodePage(context, opened.archive, shownArchive(path), opening.pageChoice, opening.writes);
  }
  return opened;
}

}  // namespace tq::cli
