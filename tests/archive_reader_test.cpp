// How format/ reads an archive: the rule that tells the layouts apart, each
// member's size under its layout, and the one directory reader under each
// tool's policy.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "format/archive_layout.h"
#include "format/archive_reader.h"
#include "format/layout.h"

namespace tq::format {
namespace {

using Archive = std::vector<std::uint8_t>;

void appendU32(Archive& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

// An archive of the given members' data, each behind its frame length when
// framed, with the offsets as stored (overrides replace the computed ones).
struct Member {
  std::string data;
  std::int64_t storedOffset = -1;  // -1: where the layout puts it
};

// Lays out size word, directory and members in list order, then the tail. For "abc" and "defgh"
// data begins at 53; framed, the second frame lies at 60 and the archive ends at 69; plain, the
// second member lies at 56 and the end is 61. Overrides change only the stored offsets, never
// where the data goes.
Archive build(const std::vector<Member>& members, bool framed, std::string_view tail = {}) {
  const auto d = directorySize(static_cast<std::uint32_t>(members.size()));
  Archive bytes(kSizeWordBytes + d, 0);
  writeU16(bytes, 0, static_cast<std::uint16_t>(d));
  DirectoryImage directory(Bytes(bytes).subspan(kSizeWordBytes, d));
  for (std::size_t k = 0; k < members.size(); ++k) {
    // Taken before the length is appended, so a framed member's offset points at its length and
    // not at its data.
    const auto at = static_cast<std::uint32_t>(bytes.size());
    // Appending data can move the vector's storage, so the view is made anew before each entry is
    // written.
    directory = DirectoryImage(Bytes(bytes).subspan(kSizeWordBytes, d));
    directory.setName(k, "M" + std::to_string(k));
    directory.setOffset(k, members[k].storedOffset >= 0 ? static_cast<std::uint32_t>(members[k].storedOffset) : at);
    if (framed) {
      appendU32(bytes, static_cast<std::uint32_t>(members[k].data.size()));
    }
    bytes.insert(bytes.end(), members[k].data.begin(), members[k].data.end());
  }
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// Reads from memory as from a file: a read near the end comes back short, and one past it gives 0.
// In 69 bytes, a four-byte read at 67 finds 2.
std::size_t readBytes(const Archive& bytes, std::uint64_t at, Bytes into) {
  if (at >= bytes.size()) {
    return 0;
  }
  const std::size_t found = std::min<std::size_t>(into.size(), bytes.size() - static_cast<std::size_t>(at));
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), found, into.begin());
  return found;
}

// Works on a copy because the directory view takes writable bytes. The archive must hold its size
// word and the whole directory that word states, since the view is cut out without a check.
LayoutVerdict classify(Archive bytes) {
  const std::uint32_t d = readU16(bytes, 0);
  DirectoryImage directory(Bytes(bytes).subspan(kSizeWordBytes, d));
  return classifyLayout(directory, memberCount(d), d, bytes.size(),
                        [&](std::uint64_t at, Bytes into) { return readBytes(bytes, at, into); });
}

// A byte of the archive overwritten.
Archive patched(Archive bytes, std::size_t at, std::uint8_t value) {
  bytes[at] = value;
  return bytes;
}

Archive cut(Archive bytes, std::size_t drop) {
  bytes.resize(bytes.size() - drop);
  return bytes;
}

std::string zeros(std::size_t count) { return std::string(count, '\0'); }

// Zero bytes in a plain member read as a frame of length 0. One member of 4 zeros (40 bytes in
// all) chains exactly to the end and counts as framed; 64 zeros make 100 bytes, leave 60 behind
// that frame and stay plain; 92 zeros make 128 bytes and count as padded. Four zeros and an empty
// member put the second offset at the end, 57, where no length can be read: framedCut.
TEST(LayoutRule, TellsTheLayoutsApart) {
  struct Case {
    std::string_view label;
    Archive archive;
    ArchiveLayout layout;
    std::uint32_t member;
    // Expected only where each frame ends at the next member's offset; the archive with offsets 60
    // and 53 is framed yet not chained.
    bool chained;
  };
  const std::vector<Member> two = {{"abc"}, {"defgh"}};
  // Its frames lie at 53 and 60. Dropping 1 byte cuts the last data, 7 leaves two of the four
  // length bytes, and 9 ends the file where the second frame should begin. Byte 56 is the top byte
  // of the first length, so patching it with 0x80 sets that length's top bit.
  const Archive framedTwo = build(two, true);  // the worked example, 69 bytes
  const Archive plainTwo = build(two, false);
  // The tails are measured from framedTwo's 69 bytes: 59 more reach 128 and 955 more reach 1024.
  // Filled with Ctrl-Z or NUL alone, these count as padding, as does a single Ctrl-Z. A tail of
  // 100 (169 in all), mixed values, spaces, or 128 and 1979 bytes do not, and the verdict is
  // plain.
  const Case cases[] = {
      {"no members", build({}, false), ArchiveLayout::empty, 0, false},
      {"plain, as tqmake writes it", plainTwo, ArchiveLayout::plain, 0, false},
      {"framed, as tqpak writes it", framedTwo, ArchiveLayout::framed, 0, true},
      {"framed, padded to 128 with Ctrl-Z", build(two, true, std::string(59, '\x1a')), ArchiveLayout::framed, 0, true},
      {"framed, padded to 128 with NUL", build(two, true, zeros(59)), ArchiveLayout::framed, 0, true},
      {"framed, padded to 1024 with NUL", build(two, true, zeros(955)), ArchiveLayout::framed, 0, true},
      {"framed, one Ctrl-Z behind, as DOS copy leaves it", build(two, true, "\x1a"), ArchiveLayout::framed, 0, true},
      {"one framed member padded to 128", build({{"abcdef"}}, true, std::string(82, '\x1a')), ArchiveLayout::framed, 0,
       true},
      {"framed, 100 Ctrl-Z that end no block: sound as plain", build(two, true, std::string(100, '\x1a')),
       ArchiveLayout::plain, 0, false},
      {"framed, 59 bytes of two values: sound as plain", build(two, true, zeros(58) + "\x1a"), ArchiveLayout::plain, 0,
       false},
      {"framed, padded to 128 with spaces: sound as plain", build(two, true, std::string(59, ' ')),
       ArchiveLayout::plain, 0, false},
      {"framed, 128 bytes behind: sound as plain", build(two, true, zeros(128)), ArchiveLayout::plain, 0, false},
      {"framed, 1024 bytes to a 1024 block: sound as plain", build(two, true, zeros(1024 + 955)), ArchiveLayout::plain,
       0, false},
      {"a failed build's placeholder", build({{"abc", 0}, {"defgh", 0}}, true), ArchiveLayout::insideDirectory, 0,
       false},
      {"second offset inside the directory", build({{"abc"}, {"defgh", 40}}, true), ArchiveLayout::insideDirectory, 1,
       false},
      {"framed, cut inside the last data", cut(framedTwo, 1), ArchiveLayout::framedCut, 1, false},
      {"framed, cut inside the last length", cut(framedTwo, 7), ArchiveLayout::framedCut, 1, false},
      {"framed, cut before the last frame", cut(framedTwo, 9), ArchiveLayout::framedCut, 1, false},
      {"one framed member cut short looks plain", cut(build({{"abcdef"}}, true), 2), ArchiveLayout::plain, 0, false},
      {"plain whose one member chains", build({{zeros(4)}}, false), ArchiveLayout::framed, 0, true},
      {"plain, 64 zero bytes", build({{zeros(64)}}, false), ArchiveLayout::plain, 0, false},
      {"plain, 92 zero bytes: a 128-byte file", build({{zeros(92)}}, false), ArchiveLayout::framed, 0, true},
      {"plain, 100 bytes from 01 00 00 00", build({{std::string("\x01", 1) + zeros(99)}}, false), ArchiveLayout::plain,
       0, false},
      {"plain, four zero bytes then 64", build({{zeros(4)}, {zeros(64)}}, false), ArchiveLayout::plain, 0, false},
      {"plain, four zero bytes then an empty member", build({{zeros(4)}, {""}}, false), ArchiveLayout::framedCut, 1,
       false},
      {"framed with a top-bit length: sound as plain", patched(framedTwo, 56, 0x80), ArchiveLayout::plain, 0, false},
      {"framed out of order", build({{"abc", 60}, {"defgh", 53}}, true), ArchiveLayout::framed, 0, false},
      {"out of order, a frame past the end", patched(build({{"abc", 60}, {"defgh", 53}}, true), 53, 200),
       ArchiveLayout::damaged, 1, false},
      {"plain offset past the end", build({{"abc"}, {"defgh", 70}}, false), ArchiveLayout::damaged, 0, false},
  };
  for (const auto& c : cases) {
    const LayoutVerdict verdict = classify(c.archive);
    EXPECT_EQ(verdict.layout, c.layout) << c.label;
    // In the damaged out-of-order case, byte 53 is the low byte of the length that entry 1 points
    // at; 200 puts that frame's end at 257, far past 69, so member 1 is named.
    EXPECT_EQ(verdict.member, c.member) << c.label;
    EXPECT_EQ(verdict.chained, c.chained) << c.label;
  }
}

// Which DOS tool unpacks each verdict, and how its members are read: the
// one table every tool and tq's reading of both consult.
TEST(LayoutRule, SaysWhichToolUnpacksEachVerdict) {
  // Unpacking and reading are separate questions: the last three cases are unpacked by neither
  // tool, yet their members read as framed. Only the archive without members suits both tools.
  struct Case {
    std::string_view label;
    Archive archive;
    bool tqsplit;
    bool tqpak;
    bool readsFramed;
    bool chainsAsFramed;  // what tqsplit names a framed archive
  };
  const std::vector<Member> two = {{"abc"}, {"defgh"}};
  const Archive framedTwo = build(two, true);
  const Case cases[] = {
      {"no members", build({}, false), true, true, false, false},
      {"plain", build(two, false), true, false, false, false},
      {"framed, chained", framedTwo, false, true, true, true},
      {"framed out of order", build({{"abc", 60}, {"defgh", 53}}, true), false, true, true, false},
      {"framed, cut short", cut(framedTwo, 1), false, false, true, true},
      {"inside the directory", build({{"abc", 0}, {"defgh", 0}}, true), false, false, true, false},
      {"damaged", build({{"abc"}, {"defgh", 70}}, false), false, false, true, false},
  };
  for (const auto& c : cases) {
    const LayoutVerdict verdict = classify(c.archive);
    EXPECT_EQ(unpackedByTqsplit(verdict.layout), c.tqsplit) << c.label;
    EXPECT_EQ(unpackedByTqpak(verdict.layout), c.tqpak) << c.label;
    EXPECT_EQ(readsAsFramed(verdict.layout), c.readsFramed) << c.label;
    // Not the same as the chained flag: the archive cut by one byte has chained false in the test
    // above, but chains as framed here.
    EXPECT_EQ(chainsAsFramed(verdict), c.chainsAsFramed) << c.label;
    // A reading whose directory is not sound is no tool's, whatever its verdict says.
    ArchiveReading unsound;
    unsound.directory.fault = DirectoryFault::cutShort;
    unsound.layout = verdict;
    EXPECT_FALSE(unpackedByTqsplit(unsound)) << c.label;
    EXPECT_FALSE(unpackedByTqpak(unsound)) << c.label;
  }
}

TEST(LayoutRule, SaysWhatElseAReadingFits) {
  // 69 bytes and 59 of Ctrl-Z make 128. The offsets 53 and 60 also rise within the file, so they
  // fit a plain reading too.
  const LayoutVerdict padded = classify(build({{"abc"}, {"defgh"}}, true, std::string(59, '\x1a')));
  EXPECT_EQ(padded.padding, 59u);
  EXPECT_TRUE(padded.offsetsReadPlain);
  const LayoutVerdict cutTwo = classify(build({{zeros(4)}, {""}}, false));
  EXPECT_TRUE(cutTwo.offsetsReadPlain);
  // Offsets 60 and then 53 would give the first member a negative plain size.
  const LayoutVerdict outOfOrder = classify(build({{"abc", 60}, {"defgh", 53}}, true));
  EXPECT_FALSE(outOfOrder.offsetsReadPlain);
  // The length at 36 says 6, so the frame should end at 46, but the file ends at 44.
  const LayoutVerdict oneCut = classify(cut(build({{"abcdef"}}, true), 2));
  EXPECT_TRUE(oneCut.lastFrameRunsPast);
  // Here the length is 1 and the frame ends at 41, inside the 43 bytes.
  EXPECT_FALSE(classify(build({{std::string("\x01\0\0\0abc", 7)}}, false)).lastFrameRunsPast);
}

// Frames that chain up to bytes no padding explains read plain by the rule;
// through two members or more, tq alone reads them two ways, and so refuses
// to write such a plain archive, where the DOS tools keep the rule.
TEST(LayoutRule, NamesTheStrayBytesBehindAChainOfFrames) {
  struct Case {
    std::string_view label;
    Archive archive;
    // Bytes behind the last frame where the frames chain and padding does not explain the rest; 0
    // where they do not chain, one runs past the end, or the rest is padding.
    std::uint64_t strayTail;
    bool twoWaysForTq;
  };
  const std::vector<Member> two = {{"abc"}, {"defgh"}};
  // Four zeros then 64 make 121 bytes: frames of length 0 run from 53 to 57 and from 57 to 61,
  // which leaves 60. In the case that does not chain, a length of 2 ends the first frame at 59
  // while the next offset is 57.
  const Case cases[] = {
      {"framed, a newline behind", build(two, true, "\n"), 1, true},
      {"framed, two Ctrl-Z behind", build(two, true, "\x1a\x1a"), 2, true},
      {"framed, JUNK behind", build(two, true, "JUNK"), 4, true},
      {"framed, 128 NUL behind", build(two, true, zeros(128)), 128, true},
      {"framed, padded to 128", build(two, true, std::string(59, '\x1a')), 0, false},
      {"framed, one Ctrl-Z behind", build(two, true, "\x1a"), 0, false},
      {"framed, nothing behind", build(two, true), 0, false},
      {"one framed member, a newline behind", build({{"abcdef"}}, true, "\n"), 1, false},
      {"plain, 64 zero bytes", build({{zeros(64)}}, false), 60, false},
      {"plain, four zero bytes then 64", build({{zeros(4)}, {zeros(64)}}, false), 60, true},
      {"plain, lengths that do not chain", build({{std::string("\x02\0\0\0", 4)}, {zeros(8)}}, false), 0, false},
      {"framed with a top-bit length, JUNK behind", patched(build(two, true, "JUNK"), 56, 0x80), 0, false},
      {"framed, cut inside the last data", cut(build(two, true), 1), 0, false},
  };
  for (const Case& c : cases) {
    const LayoutVerdict verdict = classify(c.archive);
    const std::uint32_t members = memberCount(readU16(c.archive, 0));
    EXPECT_EQ(verdict.strayTail, c.strayTail) << c.label;
    // Stray bytes alone are not enough: the cases with one member leave 1 and 60 of them and still
    // read one way.
    EXPECT_EQ(readsTwoWays(verdict, members, kTqStrayTail), c.twoWaysForTq) << c.label;
    EXPECT_FALSE(readsTwoWays(verdict, members, kDosToolsStrayTail)) << c.label;
    const bool readsFramed = verdict.layout == ArchiveLayout::framed || verdict.layout == ArchiveLayout::framedCut;
    // A plain archive is misread through the verdict itself, as when padded to 128, or under tq's
    // setting through a second reading, as with a newline behind.
    EXPECT_EQ(plainArchiveMisreads(verdict, members, kTqStrayTail), readsFramed || c.twoWaysForTq) << c.label;
    EXPECT_EQ(plainArchiveMisreads(verdict, members, kDosToolsStrayTail), readsFramed) << c.label;
  }
}

// A packer applies the rule to an archive it has not written yet, reading its
// members' bytes; the verdict must be the one the written archive gets.
TEST(LayoutRule, APlannedArchiveReadsAsTheWrittenOne) {
  // Some lists spread a length over two members. With 01 00 followed by 00 00 "z", the offsets are
  // 87 and 89; the four bytes at 87 give length 1, whose frame ends at 92 and not at 89. Strings
  // with NULs carry explicit sizes, and "ab" is a literal of its own so the hex escape before it
  // does not take in its letters.
  const std::vector<std::vector<Member>> lists = {
      {},
      {{"abc"}, {"defgh"}},
      {{zeros(4)}},
      {{zeros(92)}},
      {{zeros(4)}, {zeros(64)}},
      {{zeros(4)}, {""}},
      {{""}, {zeros(4)}, {zeros(1)}, {"x"}},
      {{std::string("\x01\x00", 2)}, {std::string("\x00\x00z", 3)}, {zeros(4)}, {zeros(60)}},
      {{std::string("\x02\x00\x00\x00"
                    "ab",
                    6)},
       {std::string("\x00\x00\x00\x00", 4)},
       {zeros(1019)}},
  };
  for (const auto& members : lists) {
    const Archive written = build(members, false);
    const std::uint32_t d = readU16(written, 0);
    // Holds the directory alone, without size word or data, so the planned verdict gets member
    // bytes only through the callback.
    Archive image(written.begin() + kSizeWordBytes, written.begin() + kSizeWordBytes + d);
    DirectoryImage directory(image);
    const auto count = memberCount(d);
    const LayoutVerdict planned = classifyLayout(
        directory, count, d, written.size(),
        plannedArchive(directory, count, written.size(), [&](std::uint32_t k, std::uint64_t offset, Bytes into) {
          const std::string& data = members[k].data;
          // The offset must not lie past the member's end, or the subtraction wraps. One call
          // never goes on into the next member.
          const std::size_t found = std::min<std::size_t>(into.size(), data.size() - static_cast<std::size_t>(offset));
          std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), found, into.begin());
          return found;
        }));
    const LayoutVerdict real = classify(written);
    EXPECT_EQ(planned.layout, real.layout) << written.size();
    EXPECT_EQ(planned.member, real.member) << written.size();
    EXPECT_EQ(planned.padding, real.padding) << written.size();
    // In the last list the frames run from 70 to 76, 80 and 84, and 1015 of the 1099 bytes remain,
    // a tail both verdicts must count alike.
    EXPECT_EQ(planned.strayTail, real.strayTail) << written.size();
  }
}

// The whole archive has 90 bytes, the first 70 being size word and directory, which classify needs
// complete; so the sizes 70 to 89 are tried. Plain is an accepted verdict for a cut archive,
// framed and empty are not.
TEST(LayoutRule, AFramedArchiveCutAtEveryByteIsNeverTakenForWhole) {
  const Archive whole = build({{"abc"}, {""}, {"defgh"}}, true);
  const std::size_t dataStart = kSizeWordBytes + directorySize(3);
  for (std::size_t size = dataStart; size < whole.size(); ++size) {
    const LayoutVerdict verdict = classify(cut(whole, whole.size() - size));
    EXPECT_NE(verdict.layout, ArchiveLayout::framed) << size;
    EXPECT_NE(verdict.layout, ArchiveLayout::empty) << size;
  }
}

// A plain size is the distance to the next offset or, for the last member, to the archive's end:
// 56 - 53 = 3 and 61 - 56 = 5. A framed size is the stored length, but 0 when its top bit is set
// or there is none.
TEST(MemberSizes, FollowTheLayout) {
  const Archive plainTwo = build({{"abc"}, {"defgh"}}, false);
  // The view takes writable bytes, hence the cast; plainTwo is const, so nothing may be set
  // through it.
  DirectoryImage directory(Bytes(const_cast<Archive&>(plainTwo)).subspan(2, 51));
  EXPECT_EQ(plainMemberSize(directory, 2, plainTwo.size(), 0), 3u);
  EXPECT_EQ(plainMemberSize(directory, 2, plainTwo.size(), 1), 5u);
  EXPECT_EQ(framedMemberSize(7u), 7u);
  EXPECT_EQ(framedMemberSize(0x80000001u), 0u);
  EXPECT_EQ(framedMemberSize(std::nullopt), 0u);
}

// A reading beside another of the same archive takes that one's verdict only
// where it found the same entries, and then reads no frame again; each
// member's framed bytes come from a chained verdict as from its frame.
TEST(ArchiveReader, AReadingBesideAnotherTakesItsVerdictOnlyForTheSameEntries) {
  const std::vector<Member> two = {{"abc"}, {"defgh"}};
  Archive wordShort = build({{"abc"}, {"defgh"}, {"ij"}}, false);
  writeU16(wordShort, 0, 51);  // tqsplit reads two members, tqpak three
  Archive wordOff = build(two, true);
  writeU16(wordOff, 0, 52);  // a byte more than the directory: plain D 52, framed 51
  struct Case {
    std::string_view label;
    Archive archive;
    // An equal member count is not enough: with a size word of 52 both readers find two members,
    // but the directories differ in size.
    bool sameEntries;
  };
  const Case cases[] = {
      {"framed, padded", build(two, true, std::string(59, '\x1a')), true},
      {"framed with an empty member", build({{"abc"}, {""}, {"de"}}, true), true},
      {"plain", build(two, false), true},
      {"framed out of order", build({{"abc", 60}, {"defgh", 53}}, true), true},
      {"a size word an entry short", wordShort, false},
      {"a size word a byte past the directory", wordOff, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::size_t reads = 0;
    const ReadAt readAt = [&](std::uint64_t at, Bytes into) {
      ++reads;
      return readBytes(c.archive, at, into);
    };
    Archive plainRoom;
    Archive framedRoom;
    Archive aloneRoom;
    // Each reading gets a vector of its own, because plain and alone are used again after later
    // readings and a shared one would be refilled.
    const auto roomIn = [](Archive& room) {
      return [&room](std::size_t bytes) {
        room.assign(bytes, 0);
        return Bytes(room);
      };
    };
    ArchiveReading plain = readArchive(readAt, c.archive.size(), kPlainReader, roomIn(plainRoom));
    const ArchiveReading alone = readArchive(readAt, c.archive.size(), kFramedReader, roomIn(aloneRoom));
    // A verdict no rule gives, to tell whether it was taken.
    plain.layout.member = 99;
    reads = 0;
    const ArchiveReading beside = readArchive(readAt, c.archive.size(), kFramedReader, roomIn(framedRoom), &plain);
    ASSERT_EQ(beside.directory.fault, DirectoryFault::none);
    EXPECT_EQ(beside.layout.member, c.sameEntries ? 99u : alone.layout.member);
    EXPECT_EQ(beside.layout.layout, alone.layout.layout);
    EXPECT_EQ(beside.layout.chained, alone.layout.chained);
    EXPECT_EQ(beside.layout.padding, alone.layout.padding);
    EXPECT_EQ(beside.layout.offsetsReadPlain, alone.layout.offsetsReadPlain);
    if (c.sameEntries) {
      EXPECT_EQ(reads, 2u);  // the size word and the one piece of entries
    }
    // This runs for unchained verdicts too, so the form that takes the verdict must match the
    // frame's own answer for the out-of-order archive as well.
    for (std::uint32_t k = 0; k < alone.directory.members; ++k) {
      const MemberBytes read = framedMemberBytes(alone.directory, readAt, k);
      const MemberBytes byVerdict = framedMemberBytes(alone.directory, alone.layout, c.archive.size(), readAt, k);
      EXPECT_EQ(byVerdict.start, read.start) << k;
      EXPECT_EQ(byVerdict.size, read.size) << k;
      EXPECT_EQ(byVerdict.lengthWhole, read.lengthWhole) << k;
    }
  }
}

// Each fault of the one reader under each tool's policy.
TEST(DirectoryReader, EachPolicyCountsAndRefusesByItsOwnRule) {
  const auto entryBytes = [](std::uint32_t offset, std::string_view name) {
    Archive bytes(kEntrySize, 0);
    writeU32(bytes, 0, offset);
    std::copy(name.begin(), name.end(), bytes.begin() + kNameField);
    return bytes;
  };
  // The size word is given apart from the entries so that the two can disagree; no terminator is
  // added.
  const auto archiveOf = [](std::uint16_t sizeWord, const std::vector<Archive>& entries, std::size_t tail = 0) {
    Archive bytes(2, 0);
    writeU16(bytes, 0, sizeWord);
    for (const Archive& e : entries) {
      bytes.insert(bytes.end(), e.begin(), e.end());
    }
    bytes.resize(bytes.size() + tail, 0);
    return bytes;
  };
  Archive unended = entryBytes(40, "");
  std::fill(unended.begin() + kNameField, unended.end(), 'N');
  struct Case {
    std::string_view label;
    Archive archive;
    DirectoryFault plain, framed;
    // Compared only where the expected fault is none; beside a fault the number has no effect.
    std::uint32_t plainMembers, framedMembers;
  };
  // The plain reader counts by the size word: 52 / 17 - 1 gives 2, the odd byte dropped. The
  // framed reader goes by the entries up to the first without a name, so it counts 1 under a size
  // word of 16, 3 where the terminator holds "X", and 0 where the first entry is unnamed.
  const Case cases[] = {
      {"one byte", Archive{0x11}, DirectoryFault::noSizeWord, DirectoryFault::noSizeWord, 0, 0},
      {"a size word of 16, entries whole", archiveOf(16, {entryBytes(36, "A"), entryBytes(0, "")}),
       DirectoryFault::sizeWordTooSmall, DirectoryFault::none, 0, 1},
      {"a size word of 52: two members and a byte",
       archiveOf(52, {entryBytes(55, "A"), entryBytes(55, "B"), entryBytes(0, "")}, 1), DirectoryFault::none,
       DirectoryFault::none, 2, 2},
      {"a terminator that holds a name",
       archiveOf(51, {entryBytes(70, "A"), entryBytes(70, "B"), entryBytes(0, "X"), entryBytes(0, "")}),
       DirectoryFault::none, DirectoryFault::none, 2, 3},
      {"an unnamed member before the size word's end",
       archiveOf(51, {entryBytes(53, ""), entryBytes(53, "B"), entryBytes(0, "")}), DirectoryFault::unnamedMember,
       DirectoryFault::none, 2, 0},
      {"a name without its NUL", archiveOf(34, {unended, entryBytes(0, "")}), DirectoryFault::nameWithoutEnd,
       DirectoryFault::nameWithoutEnd, 1, 0},
      {"cut inside the directory", archiveOf(51, {entryBytes(53, "A")}), DirectoryFault::cutShort,
       DirectoryFault::cutShort, 0, 0},
      {"more entries than tqpak's table", archiveOf(17 * 1025, {entryBytes(0, "")}), DirectoryFault::cutShort,
       DirectoryFault::tooManyEntries, 0, 0},
      {"no empty entry in tqpak's table", archiveOf(17, std::vector<Archive>(1024, entryBytes(19, "A"))),
       DirectoryFault::none, DirectoryFault::noEnd, 0, 0},
  };
  // A size word of 17 * 1025 stands before only 17 bytes of entries: cut short for the plain
  // reader, too many entries for the framed one. With 1024 named entries and a size word of 17,
  // plain reads 0 members while framed finds no end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ReadAt readAt = [&](std::uint64_t at, Bytes into) { return readBytes(c.archive, at, into); };
    // Both readings share this storage and the framed one refills it, so plain's entries must not
    // be used after that.
    Archive storage;
    const auto room = [&](std::size_t bytes) {
      storage.assign(bytes, 0);
      return Bytes(storage);
    };
    const DirectoryReading plain = readDirectory(readAt, kPlainReader, room);
    EXPECT_EQ(plain.fault, c.plain);
    if (plain.fault == DirectoryFault::none) {
      EXPECT_EQ(plain.members, c.plainMembers);
    }
    const DirectoryReading framed = readDirectory(readAt, kFramedReader, room);
    EXPECT_EQ(framed.fault, c.framed);
    if (framed.fault == DirectoryFault::none) {
      EXPECT_EQ(framed.members, c.framedMembers);
      // The size follows from the entries counted, not from the size word: 34 for the one member
      // under a word of 16.
      EXPECT_EQ(framed.directoryBytes, directorySize(c.framedMembers));
    }
  }
}

}  // namespace
}  // namespace tq::format
