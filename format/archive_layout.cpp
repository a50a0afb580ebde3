/*
 * Tells from a directory's offsets, and the number stored at each of them, how an archive's member
 * data is laid out. classifyLayout does the judging: it follows the frames from member to member
 * through Frame and frameAt, hands the bytes behind the last frame to the padding test, and falls
 * back to looser readings when the chain breaks. The archive's bytes are reached only through a
 * ReadAt callback and no state is kept between calls. plannedArchive builds such a callback from
 * members not yet written, so the same rule can judge an archive before it exists.
 */
#include "format/archive_layout.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tq::format {
namespace {

constexpr std::uint32_t kTopBit = 0x80000000u;

// What one member's frame word says.
struct Frame {
  std::uint64_t offset = 0;
  std::optional<std::uint32_t> length;

  // Must hold before end() is called, which dereferences length unchecked.
  bool usable() const { return length && (*length & kTopBit) == 0; }
  // The position behind the frame's data; meaningful when usable().
  std::uint64_t end() const { return offset + kFrameLengthSize + *length; }
  bool inside(std::uint64_t archiveSize) const {
    if (!length) {
      return false;
    }
    // A top-bit length counts as an empty member, so its end is never computed.
    return (*length & kTopBit) != 0 || end() <= archiveSize;
  }
};

Frame frameAt(const ReadAt& readAt, std::uint64_t offset) { return {offset, frameLengthAt(readAt, offset)}; }

// Whether the bytes behind a last frame that ends at `end` are padding.
bool paddedFrom(const ReadAt& readAt, std::uint64_t end, std::uint64_t archiveSize) {
  const std::uint64_t tail = archiveSize - end;
  if (tail > kMaxPadding) {
    return false;
  }
  std::array<std::uint8_t, kMaxPadding> bytes{};
  const Bytes wanted = Bytes(bytes).first(static_cast<std::size_t>(tail));
  if (tail > 0 && readAt(end, wanted) != tail) {
    return false;
  }
  return isTransferPadding(wanted, archiveSize);
}

}  // namespace

bool isTransferPadding(ConstBytes tail, std::uint64_t fileSize) {
  if (tail.empty() || (tail.size() == 1 && tail[0] == kCtrlZ)) {
    return true;
  }
  const std::uint8_t value = tail[0];
  if ((value != kCtrlZ && value != 0) ||
      !std::all_of(tail.begin(), tail.end(), [value](std::uint8_t byte) { return byte == value; })) {
    return false;
  }
  // With 200 NULs behind the data, a file of 1024 bytes passes by the larger block, while one of
  // 1152 fails: 200 is over 128, and 1152 is no multiple of 1024.
  return (tail.size() < kTransferBlock && fileSize % kTransferBlock == 0) ||
         (tail.size() < kLargeTransferBlock && fileSize % kLargeTransferBlock == 0);
}

std::optional<std::uint32_t> frameLengthAt(const ReadAt& readAt, std::uint64_t offset) {
  std::uint8_t word[kFrameLengthSize] = {};
  if (readAt(offset, word) < kFrameLengthSize) {
    return std::nullopt;
  }
  return readU32(word, 0);
}

LayoutVerdict classifyLayout(const DirectoryImage& directory, std::uint32_t members, std::uint64_t directoryBytes,
                             std::uint64_t archiveSize, const ReadAt& readAt) {
  LayoutVerdict verdict;
  if (members == 0) {
    verdict.layout = ArchiveLayout::empty;
    verdict.offsetsReadPlain = true;
    return verdict;
  }
  const std::uint64_t dataStart = kSizeWordBytes + directoryBytes;
  bool plainOrder = true;  // offsets never decrease, none past the end
  for (std::uint32_t k = 0; k < members; ++k) {
    const std::uint64_t offset = directory.offset(k);
    if (offset < dataStart) {
      // Returns a fresh verdict, so offsetsReadPlain stays false whatever the earlier offsets
      // showed.
      return {ArchiveLayout::insideDirectory, k};
    }
    plainOrder = plainOrder && offset <= archiveSize && (k == 0 || directory.offset(k - 1) <= offset);
  }
  verdict.offsetsReadPlain = plainOrder;

  // The chain, member by member, up to the first frame that does not end
  // where the next member begins.
  std::uint32_t chainedUpTo = 0;
  Frame frame = frameAt(readAt, directory.offset(0));
  // The test order matters: the index bound guards offset(chainedUpTo + 1), and usable() guards
  // end(). With offsets 53 and 60 and a first length of 3, 53 + 4 + 3 = 60 chains on to the second
  // member.
  while (chainedUpTo + 1 < members && frame.usable() && frame.end() == directory.offset(chainedUpTo + 1)) {
    ++chainedUpTo;
    frame = frameAt(readAt, frame.end());
  }
  if (chainedUpTo + 1 == members) {
    const Frame& last = frame;
    if (last.usable() && last.end() <= archiveSize && paddedFrom(readAt, last.end(), archiveSize)) {
      verdict.layout = ArchiveLayout::framed;
      verdict.chained = true;
      verdict.padding = archiveSize - last.end();
      return verdict;
    }
    // Kept in the verdict even though the result will be plain: framesChainBeforeStrayTail reads
    // it later.
    if (last.usable() && last.end() <= archiveSize) {
      verdict.strayTail = archiveSize - last.end();
    }
    verdict.lastFrameRunsPast = last.usable() && last.end() > archiveSize;
    // Two members at least, because a lone member has no link to vouch for it. A last length with
    // its top bit set meets neither condition and falls through to the plain test.
    if (members >= 2 && (!last.length || verdict.lastFrameRunsPast)) {
      verdict.layout = ArchiveLayout::framedCut;
      verdict.member = members - 1;
      return verdict;
    }
  }
  if (plainOrder) {
    verdict.layout = ArchiveLayout::plain;
    return verdict;
  }
  for (std::uint32_t k = 0; k < members; ++k) {
    if (!frameAt(readAt, directory.offset(k)).inside(archiveSize)) {
      verdict.layout = ArchiveLayout::damaged;
      verdict.member = k;
      return verdict;
    }
  }
  // chained stays false here, which tells this loose reading from an exact chain.
  verdict.layout = ArchiveLayout::framed;
  return verdict;
}

bool framesChainBeforeStrayTail(const LayoutVerdict& verdict, std::uint32_t members) {
  return verdict.layout == ArchiveLayout::plain && verdict.strayTail > 0 && members >= 2;
}

bool plainArchiveMisreads(const LayoutVerdict& verdict, std::uint32_t members, StrayTailReading reading) {
  return verdict.layout == ArchiveLayout::framed || verdict.layout == ArchiveLayout::framedCut ||
         readsTwoWays(verdict, members, reading);
}

std::uint64_t framedMemberSize(std::optional<std::uint32_t> length) {
  return length && (*length & kTopBit) == 0 ? *length : 0;
}

ReadAt plannedArchive(const DirectoryImage& directory, std::uint32_t members, std::uint64_t archiveSize,
                      ReadMemberAt readMember) {
  return [directory, members, archiveSize, readMember = std::move(readMember)](std::uint64_t position,
                                                                               Bytes into) -> std::size_t {
    if (members == 0 || position < directory.offset(0)) {
      return 0;  // only member bytes are asked for
    }
    // The last member that starts at or before the position: the one that
    // holds it, empty members before it passed over.
    std::uint32_t low = 0;
    std::uint32_t high = members;
    while (high - low > 1) {
      const std::uint32_t middle = low + (high - low) / 2;
      (directory.offset(middle) <= position ? low : high) = middle;
    }
    std::size_t found = 0;
    // One read may span members: 4 bytes asked at the start of a 3-byte member take 3 from it and
    // 1 from the next one that has bytes.
    for (std::uint32_t k = low; k < members && found < into.size(); ++k) {
      const std::uint64_t start = directory.offset(k);
      const std::uint64_t size = plainMemberSize(directory, members, archiveSize, k);
      const std::uint64_t at = position + found;
      if (at < start || at >= start + size) {
        continue;
      }
      const std::size_t wanted =
          static_cast<std::size_t>(std::min<std::uint64_t>(into.size() - found, start + size - at));
      const std::size_t got = readMember(k, at - start, into.subspan(found, wanted));
      found += got;
      if (got < wanted) {
        // Going on after a short read would put the next member's bytes at the wrong place in the
        // buffer, so the count returned ends here.
        break;
      }
    }
    return found;
  };
}

}  // namespace tq::format
