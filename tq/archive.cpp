#include "tq/archive.h"

#include "format/layout.h"
#include "tq/messages.h"

namespace tq::cli {
namespace {

constexpr std::uint32_t kTopBit = 0x80000000u;

struct Directory {
  std::vector<std::uint8_t> image;
  std::uint32_t members = 0;
  bool isTq = false;
  int error = 0;
};

// A TQ file by its size word: D at least 17 and a multiple of 17, the file
// holds 2 + D bytes, every entry before the last named (with its NUL) and
// the last one unnamed.
Directory readDirectory(host::File& file, std::uint64_t size) {
  Directory result;
  std::uint8_t word[format::kSizeWordBytes] = {};
  const auto got = file.readFull(word);
  if (!got.ok()) {
    result.error = got.error;
    return result;
  }
  const std::uint32_t bytes = got.value == sizeof word ? format::readU16(word, 0) : 0;
  if (bytes < format::kEntrySize || bytes % format::kEntrySize != 0 || size < format::kSizeWordBytes + bytes) {
    return result;
  }
  result.image.resize(bytes);
  const auto gotImage = file.readFull(result.image);
  if (!gotImage.ok() || gotImage.value != bytes) {
    result.error = gotImage.ok() ? EIO : gotImage.error;
    return result;
  }
  result.members = format::memberCount(bytes);
  const format::DirectoryImage directory(result.image);
  for (std::uint32_t k = 0; k < result.members; ++k) {
    const auto name = directory.name(k);
    if (!name || name->empty()) {
      return result;
    }
  }
  result.isTq = !directory.hasName(result.members);
  return result;
}

// The 32-bit word at offset, when the archive holds it whole.
std::optional<std::uint32_t> wordAt(host::File& file, std::uint64_t size, std::uint64_t offset, int& error) {
  if (offset + format::kFrameLengthSize > size) {
    return std::nullopt;
  }
  std::uint8_t word[format::kFrameLengthSize] = {};
  if (!file.seek(static_cast<std::int64_t>(offset), host::Whence::start).ok()) {
    error = EIO;
    return std::nullopt;
  }
  const auto got = file.readFull(word);
  if (!got.ok() || got.value != sizeof word) {
    error = got.ok() ? EIO : got.error;
    return std::nullopt;
  }
  return format::readU32(word, 0);
}

Layout layoutOf(format::ArchiveLayout verdict) {
  switch (verdict) {
    case format::ArchiveLayout::empty:
      return Layout::empty;
    case format::ArchiveLayout::plain:
      return Layout::plain;
    default:
      return Layout::framed;
  }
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
std::string damageAsAsked(AskedLayout asked, const TqArchive& archive,
                          const std::vector<std::optional<std::uint32_t>>& words) {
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
    } else {
      const bool inside = words[k] && ((*words[k] & kTopBit) != 0 ||
                                       member.offset + format::kFrameLengthSize + *words[k] <= archive.size);
      if (!inside) {
        return "the frame of member " + shownName(member.name) + " runs past the end";
      }
    }
  }
  return {};
}

}  // namespace

ReadOutcome readTqArchive(host::File& file, AskedLayout asked) {
  ReadOutcome outcome;
  const auto size = file.size();
  if (!size.ok()) {
    outcome.error = size.error;
    return outcome;
  }
  Directory directory = readDirectory(file, size.value);
  if (directory.error != 0 || !directory.isTq) {
    outcome.error = directory.error;
    return outcome;
  }
  TqArchive archive;
  archive.size = size.value;
  archive.directoryBytes = static_cast<std::uint32_t>(directory.image.size());
  const format::DirectoryImage image(directory.image);

  int error = 0;
  std::vector<std::optional<std::uint32_t>> words;
  for (std::uint32_t k = 0; k < directory.members; ++k) {
    const std::uint64_t offset = image.offset(k);
    words.push_back(wordAt(file, archive.size, offset, error));
    archive.members.push_back({std::string(*image.name(k)), offset, 0, 0});
  }
  if (error != 0) {
    outcome.error = error;
    return outcome;
  }

  archive.verdict = format::classifyLayout(image, directory.members, archive.directoryBytes, archive.size,
                                           [&](std::uint64_t at, format::Bytes into) {
                                             const auto got = file.readAt(at, into);
                                             error = got.ok() ? error : got.error;
                                             return got.value;
                                           });
  if (error != 0) {
    outcome.error = error;
    return outcome;
  }
  if (archive.verdict.offsetsReadPlain) {
    for (std::uint32_t k = 0; k < directory.members; ++k) {
      archive.plainSizes.push_back(format::plainMemberSize(image, directory.members, archive.size, k));
    }
  }
  if (asked == AskedLayout::byRule) {
    archive.layout = layoutOf(archive.verdict.layout);
    archive.damage = damageByRule(archive.verdict, archive);
  } else {
    archive.layout = directory.members == 0 ? Layout::empty
                     : asked == AskedLayout::plain ? Layout::plain
                                                   : Layout::framed;
    archive.damage = damageAsAsked(asked, archive, words);
  }

  for (std::uint32_t k = 0; k < directory.members; ++k) {
    Member& member = archive.members[k];
    if (archive.layout == Layout::plain) {
      member.dataStart = member.offset;
      member.size = format::plainMemberSize(image, directory.members, archive.size, k);
    } else {
      member.dataStart = member.offset + format::kFrameLengthSize;
      member.size = format::framedMemberSize(words[k]);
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

namespace tq::cli {

OpenedArchive openTqArchive(Context& context, const std::string& path, AskedLayout asked) {
  OpenedArchive opened;
  auto file = host::File::openForReading(path);
  if (!file.ok()) {
    opened.status = complain(context, "cannot open " + shownPath(path) + because(file.error));
    return opened;
  }
  const ReadOutcome read = readTqArchive(file.value, asked);
  if (read.error != 0) {
    opened.status = complain(context, "cannot read " + shownPath(path) + because(read.error));
    return opened;
  }
  if (!read.archive) {
    opened.status = complain(context, shownPath(path) + " is not a TQ file: its directory is damaged");
    return opened;
  }
  if (!read.archive->damage.empty()) {
    opened.status = complain(context, shownPath(path) + " is damaged: " + read.archive->damage);
    return opened;
  }
  opened.file = std::move(file.value);
  opened.archive = *read.archive;
  return opened;
}

}  // namespace tq::cli
