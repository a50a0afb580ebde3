/*
 * Reads an archive's size word and directory through a positioned-read callback, then works out
 * where the members' bytes lie. readDirectory takes the size word and hands over to one of two
 * readers by the policy; readArchive adds the layout verdict when no fault was found. The
 * functions for a single member work from that reading, so they need one without a fault. Its
 * image is a view into the caller's storage, which must outlive it.
 */
#include "format/archive_reader.h"

#include <algorithm>

namespace tq::format {
namespace {

// Entries read at a time, so that a long directory costs few reads.
constexpr std::uint32_t kEntriesARead = 64;

DirectoryReading faulted(DirectoryReading reading, DirectoryFault fault, std::uint32_t entry = 0) {
  reading.fault = fault;
  reading.entry = entry;
  return reading;
}

// By the size word: its D bytes whole, every entry it counts named.
DirectoryReading readBySizeWord(const ReadAt& readAt, const ReaderPolicy& policy, const DirectoryStorage& storage,
                                DirectoryReading reading) {
  if (reading.sizeWord < kEntrySize) {
    return faulted(reading, DirectoryFault::sizeWordTooSmall);
  }
  if (reading.sizeWord / kEntrySize > policy.maxEntries) {
    return faulted(reading, DirectoryFault::tooManyEntries);
  }
  // Storage may hand back more than was asked, so it is trimmed to D and the short-read test
  // compares with exactly D bytes.
  const Bytes room = storage(reading.sizeWord).first(reading.sizeWord);
  if (readAt(kSizeWordBytes, room) < room.size()) {
    return faulted(reading, DirectoryFault::cutShort, static_cast<std::uint32_t>(room.size() / kEntrySize));
  }
  reading.image = DirectoryImage(room);
  // The last entry D counts is the terminator: D = 51 gives 51 / 17 - 1 = 2 members, and D from 17
  // to 33 gives none. The loop checks the members' names and leaves the terminator's alone.
  reading.members = memberCount(reading.sizeWord);
  reading.directoryBytes = reading.sizeWord;
  for (std::uint32_t k = 0; k < reading.members; ++k) {
    const auto name = reading.image.name(k);
    if (!name) {
      return faulted(reading, DirectoryFault::nameWithoutEnd, k);
    }
    if (name->empty()) {
      return faulted(reading, DirectoryFault::unnamedMember, k);
    }
  }
  return reading;
}

// Entry by entry up to the first with an empty name, whatever D says but
// that the storage must hold what it gives.
DirectoryReading readToFirstEmpty(const ReadAt& readAt, const ReaderPolicy& policy, const DirectoryStorage& storage,
                                  DirectoryReading reading) {
  if (reading.sizeWord / kEntrySize > policy.maxEntries) {
    return faulted(reading, DirectoryFault::tooManyEntries);
  }
  const Bytes room = storage(std::size_t{policy.maxEntries} * kEntrySize).first(policy.maxEntries * kEntrySize);
  // The image is a view made before the reads, so an entry may be looked at only once readAt has
  // filled its piece.
  reading.image = DirectoryImage(room);
  for (std::uint32_t first = 0; first < policy.maxEntries; first += kEntriesARead) {
    const std::uint32_t count = std::min(kEntriesARead, policy.maxEntries - first);
    const Bytes piece = room.subspan(first * kEntrySize, count * kEntrySize);
    const std::size_t got = readAt(kSizeWordBytes + std::uint64_t{first} * kEntrySize, piece);
    const auto whole = static_cast<std::uint32_t>(got / kEntrySize);
    for (std::uint32_t k = first; k < first + count; ++k) {
      // A short read is no fault by itself, because entries are judged in order: with 40 bytes
      // got, 2 entries are whole, and an empty name in entry 1 ends the directory soundly before
      // entry 2 is reached.
      if (k >= first + whole) {
        return faulted(reading, DirectoryFault::cutShort, k);
      }
      if (!reading.image.name(k)) {
        return faulted(reading, DirectoryFault::nameWithoutEnd, k);
      }
      if (!reading.image.hasName(k)) {
        // The empty entry's index is the number of members ahead of it: an empty entry 2 gives 2
        // members and 17 * 3 = 51 directory bytes, whatever D said.
        reading.members = k;
        reading.directoryBytes = directorySize(k);
        return reading;
      }
    }
  }
  return faulted(reading, DirectoryFault::noEnd, policy.maxEntries);
}

}  // namespace

DirectoryReading readDirectory(const ReadAt& readAt, const ReaderPolicy& policy, const DirectoryStorage& storage) {
  DirectoryReading reading;
  std::uint8_t word[kSizeWordBytes] = {};
  if (readAt(0, word) < kSizeWordBytes) {
    return faulted(reading, DirectoryFault::noSizeWord);
  }
  reading.sizeWord = readU16(word, 0);
  return policy.countFrom == CountFrom::sizeWord ? readBySizeWord(readAt, policy, storage, reading)
                                                 : readToFirstEmpty(readAt, policy, storage, reading);
}

ArchiveReading readArchive(const ReadAt& readAt, std::uint64_t archiveSize, const ReaderPolicy& policy,
                           const DirectoryStorage& storage, const ArchiveReading* beside) {
  ArchiveReading reading;
  reading.directory = readDirectory(readAt, policy, storage);
  const DirectoryReading& directory = reading.directory;
  if (directory.fault != DirectoryFault::none) {
    return reading;
  }
  const auto entries = [](const DirectoryReading& of) { return of.image.bytes().first(of.members * kEntrySize); };
  // Both images are views, so beside must have been read into separate storage that still stands;
  // in shared storage this reading would have overwritten it and be compared with itself.
  if (beside != nullptr && beside->directory.fault == DirectoryFault::none &&
      beside->directory.members == directory.members && beside->directory.directoryBytes == directory.directoryBytes &&
      std::equal(entries(beside->directory).begin(), entries(beside->directory).end(), entries(directory).begin(),
                 entries(directory).end())) {
    reading.layout = beside->layout;
  } else {
    reading.layout = classifyLayout(directory.image, directory.members, directory.directoryBytes, archiveSize, readAt);
  }
  return reading;
}

MemberBytes framedMemberBytes(const DirectoryReading& directory, const ReadAt& readAt, std::uint32_t k) {
  const std::uint64_t offset = directory.image.offset(k);
  const auto length = frameLengthAt(readAt, offset);
  // The start skips the length field even when no length could be read; the size is then 0.
  return {offset + kFrameLengthSize, framedMemberSize(length), length.has_value()};
}

MemberBytes framedMemberBytes(const DirectoryReading& directory, const LayoutVerdict& verdict,
                              std::uint64_t archiveSize, const ReadAt& readAt, std::uint32_t k) {
  if (!verdict.chained) {
    return framedMemberBytes(directory, readAt, k);
  }
  const std::uint64_t start = directory.image.offset(k) + kFrameLengthSize;
  // Offsets 100 and 160 give 60 bytes less the length field. The last member stops ahead of the
  // padding, which would otherwise count as its data.
  const std::uint64_t end = k + 1 < directory.members ? directory.image.offset(k + 1) : archiveSize - verdict.padding;
  return {start, end > start ? end - start : 0, true};
}

std::optional<DataLayout> likelyLayout(const DirectoryReading& directory, const LayoutVerdict& verdict,
                                       std::uint64_t archiveSize, const ReadAt& readAt) {
  switch (verdict.layout) {
    case ArchiveLayout::framed:
    case ArchiveLayout::framedCut:
      return DataLayout::framed;
    case ArchiveLayout::empty:
    case ArchiveLayout::plain:
      return DataLayout::plain;
    case ArchiveLayout::insideDirectory:
      return std::nullopt;
    case ArchiveLayout::damaged:
      break;
  }
  const DirectoryImage& image = directory.image;
  // The chain from the first frame: each ends where the next member begins,
  // up to one whose length or data the end of the file cuts.
  for (std::uint32_t k = 0; k < directory.members; ++k) {
    const auto length = frameLengthAt(readAt, image.offset(k));
    if (!length) {
      if (k > 0) {
        return DataLayout::framed;  // the frame ahead ended where this one's length is cut
      }
      break;
    }
    const std::uint64_t end = image.offset(k) + kFrameLengthSize + framedMemberSize(length);
    // A length with its top bit set comes back from framedMemberSize as 0, so it differs from the
    // stored one and breaks the chain.
    if (framedMemberSize(length) != *length || (k + 1 < directory.members && end != image.offset(k + 1))) {
      break;
    }
    if (end > archiveSize) {
      return DataLayout::framed;
    }
    if (k + 1 == directory.members) {
      break;
    }
  }
  // Equal offsets are empty members and pass: 100, 100, 120 reads as plain, while 100, 90 gives
  // nullopt. With fewer than two members there is nothing to compare, and plain stands.
  for (std::uint32_t k = 1; k < directory.members; ++k) {
    if (image.offset(k) < image.offset(k - 1)) {
      return std::nullopt;
    }
  }
  return DataLayout::plain;
}

MemberExtent memberExtent(const DirectoryReading& directory, DataLayout layout, std::uint64_t archiveSize,
                          const ReadAt& readAt, std::uint32_t k) {
  const DirectoryImage& image = directory.image;
  MemberExtent extent;
  extent.offset = image.offset(k);
  // Two members with a 51-byte directory put the lowest allowed offset at 2 + 51 = 53; below it,
  // start and size stay 0.
  if (extent.offset < kSizeWordBytes + directory.directoryBytes) {
    extent.end = MemberEnd::insideDirectory;
    return extent;
  }
  if (layout == DataLayout::plain) {
    extent.start = extent.offset;
    if (k > 0 && extent.offset < image.offset(k - 1)) {
      extent.end = MemberEnd::outOfOrder;
      return extent;
    }
    const bool last = k + 1 == directory.members;
    if (!last && image.offset(k + 1) < extent.offset) {
      extent.end = MemberEnd::nextBefore;
      return extent;
    }
    // The max keeps the last member's end from falling before its offset, so one that starts past
    // the file gets size 0 and not a wrapped difference.
    const std::uint64_t end = last ? std::max(archiveSize, extent.offset) : image.offset(k + 1);
    extent.size = end > extent.offset ? end - extent.offset : 0;
    // In a file of 1000 bytes, a member from 900 to 1100 is cut, one from 1000 to 1050 is past the
    // end, and an empty one at 1000 is whole.
    if (extent.offset > archiveSize || (extent.offset == archiveSize && extent.size > 0)) {
      extent.end = MemberEnd::pastEnd;
    } else if (end > archiveSize) {
      extent.end = MemberEnd::cut;
    }
    return extent;
  }
  const auto length = frameLengthAt(readAt, extent.offset);
  extent.start = extent.offset + kFrameLengthSize;
  if (!length) {
    // From archiveSize on, no byte of the length field is there; before it, a part is.
    extent.end = extent.offset >= archiveSize ? MemberEnd::pastEnd : MemberEnd::lengthCut;
    return extent;
  }
  extent.size = framedMemberSize(length);
  if (extent.start + extent.size > archiveSize) {
    extent.end = MemberEnd::cut;
  }
  return extent;
}

}  // namespace tq::format
