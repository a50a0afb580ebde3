#include "tq/lib/archive.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "format/blueprint.h"
#include "format/layout.h"

namespace tq::cli {
namespace {

// Bytes that are read into before they are looked at, so not zeroed
// (std::make_unique_for_overwrite, which not every library has yet).
std::unique_ptr<std::uint8_t[]> uninitialisedBytes(std::size_t count) {
  return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[count]);
}

// Each DOS extractor's reading of the archive, through the one reader.
struct ToolReading {
  // The reader reads into all of it that it looks at, so it is not zeroed.
  // None where the directory lies in the archive's head, read in place.
  std::unique_ptr<std::uint8_t[]> storage;
  format::ArchiveReading archive;

  bool sound() const { return archive.directory.fault == format::DirectoryFault::none; }
};

// Whether the DOS tool of the reading would unpack it: its directory and the
// layout rule accept it (names are judged apart).
bool tqsplitTakes(const ToolReading& reading) { return format::unpackedByTqsplit(reading.archive); }

// An empty reading is tqsplit's as much: tqpak's counts where it has members.
bool tqpakTakes(const ToolReading& reading) {
  return format::unpackedByTqpak(reading.archive) && format::readsAsFramed(reading.archive.layout.layout);
}

Layout layoutOf(format::ArchiveLayout verdict) {
  return verdict == format::ArchiveLayout::empty ? Layout::empty
         : format::readsAsFramed(verdict)        ? Layout::framed
                                                 : Layout::plain;
}

Damage damageByRule(const format::LayoutVerdict& verdict) {
  switch (verdict.layout) {
    case format::ArchiveLayout::insideDirectory:
      return {.kind = DamageKind::insideDirectory, .member = verdict.member};
    case format::ArchiveLayout::framedCut:
      return {.kind = DamageKind::framedCutInMember, .member = verdict.member};
    case format::ArchiveLayout::damaged:
      return {.kind = DamageKind::frameRunsPast, .member = verdict.member};
    default:
      return {};
  }
}

// An archive read as the layout the user named, whatever the rule says.
Damage damageAsAsked(AskedLayout asked, const TqArchive& archive, const std::vector<format::MemberBytes>& framed) {
  const std::uint64_t dataStart = format::kSizeWordBytes + archive.directoryBytes;
  for (std::size_t k = 0; k < archive.members.size(); ++k) {
    const Member& member = archive.members[k];
    if (member.offset < dataStart) {
      return {.kind = DamageKind::insideDirectory, .member = k};
    }
    if (asked == AskedLayout::plain) {
      const bool backwards = k > 0 && member.offset < archive.members[k - 1].offset;
      if (backwards || member.offset > archive.size) {
        return {.kind = DamageKind::outsidePlainOrder, .member = k};
      }
    } else if (!framed[k].lengthWhole || framed[k].start + framed[k].size > archive.size) {
      return {.kind = DamageKind::frameRunsPast, .member = k};
    }
  }
  return {};
}

// What the DOS tool of the reading not taken makes of the archive, where it
// reads other entries than the one taken.
std::vector<ReadingNote> otherReadingNotes(const ToolReading& taken, const ToolReading& other, bool takenIsPlain) {
  if (!other.sound()) {
    return {{.kind = ReadingNoteKind::otherToolCannotRead,
             .otherIsTqpak = takenIsPlain,
             .fault = other.archive.directory.fault}};
  }
  const std::uint32_t mine = taken.archive.directory.members;
  const std::uint32_t theirs = other.archive.directory.members;
  if (mine == theirs) {
    return {};
  }
  return {{.kind = ReadingNoteKind::otherToolReadsOther, .otherIsTqpak = takenIsPlain, .theirs = theirs, .mine = mine}};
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
      : file_(file), ahead_(ahead), head_(uninitialisedBytes(kHeadBytes)) {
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
      window_ = uninitialisedBytes(kWindowBytes);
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
  const auto read = [&](const format::ReaderPolicy& policy, const ToolReading* beside) {
    ToolReading reading;
    const auto storage = [&](std::size_t bytes) {
      if (const format::Bytes held = archiveBytes.directoryInHead(bytes); !held.empty()) {
        return held;
      }
      reading.storage = uninitialisedBytes(bytes);
      return format::Bytes(reading.storage.get(), bytes);
    };
    reading.archive =
        format::readArchive(readAt, archiveSize, policy, storage, beside == nullptr ? nullptr : &beside->archive);
    return reading;
  };
  // Both are read first: the images stay where their storage was put, in
  // the head or beside it, until the archive is built.
  // Where both find the same entries, the rule is applied once.
  const ToolReading plain = read(format::kPlainReader, nullptr);
  const ToolReading framed = read(format::kFramedReader, &plain);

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
  const ToolReading* chosen = nullptr;
  if (asked == AskedLayout::plain || (asked == AskedLayout::byRule && splitTakes && !pakTakes && !strayTail)) {
    chosen = &plain;
  } else if (asked == AskedLayout::framed || (asked == AskedLayout::byRule && pakTakes && !splitTakes)) {
    chosen = &framed;
  } else if (strayTail) {
    chosen = &plain;
    archive.twoReadings = true;
    archive.damage = {.kind = DamageKind::readsTwoWaysStrayTail,
                      .plainMembers = plain.archive.directory.members,
                      .strayTail = plain.archive.layout.strayTail};
  } else if (splitTakes && pakTakes) {
    chosen = &plain;
    archive.twoReadings = true;
    archive.damage = {.kind = DamageKind::readsTwoWays,
                      .plainMembers = plain.archive.directory.members,
                      .framedMembers = framed.archive.directory.members};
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
  }
  if (asked == AskedLayout::byRule) {
    archive.layout = layoutOf(archive.verdict.layout);
    if (!archive.damage) {
      archive.damage = damageByRule(archive.verdict);
    }
    if (!archive.damage && archive.layout == Layout::framed && !pakTakes) {
      archive.damage = {.kind = DamageKind::framedNotTqpaks,
                        .framedMembers = framed.archive.directory.members,
                        .otherFault = framed.archive.directory.fault};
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
      archive.notes.push_back({.kind = ReadingNoteKind::strayTail, .strayTail = archive.verdict.strayTail});
    }
  }
  if (archive.sizeWord % format::kEntrySize != 0) {
    archive.notes.push_back({.kind = ReadingNoteKind::sizeWordUneven,
                             .theirs = plain.archive.directory.members,
                             .sizeWord = archive.sizeWord});
  }

  if (strayTail) {
    // Salvage takes the chain's reading: it is the one no accident explains.
    archive.salvageLayout = format::DataLayout::framed;
    for (std::uint32_t k = 0; k < directory.members; ++k) {
      archive.extents.push_back(format::memberExtent(directory, *archive.salvageLayout, archiveSize, readAt, k));
    }
  } else if (archive.damage && !archive.twoReadings) {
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
          archive.damage = {.kind = DamageKind::cutShort, .member = k};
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

std::optional<Layout> salvageReading(const TqArchive& archive) {
  if (!archive.salvageLayout) {
    return std::nullopt;
  }
  return archive.members.empty()                                ? Layout::empty
         : *archive.salvageLayout == format::DataLayout::framed ? Layout::framed
                                                                : Layout::plain;
}

std::optional<Layout> readingLayout(const TqArchive& archive) {
  if (!archive.damage || archive.twoReadings) {
    return archive.layout;
  }
  return salvageReading(archive);
}

}  // namespace tq::cli
