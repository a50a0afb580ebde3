// One run of a reader on one input, in the current folder. The fuzz targets
// call these inside a fresh scratch folder; the regression suite replays the
// inputs the fuzzers found through the same calls.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tq::fuzz {

using Input = std::span<const std::uint8_t>;

struct Run {
  int status = 0;
  std::string out;
  std::string err;
  // The rule the run broke (a status without a message, a success whose
  // files are missing, ...); empty when the run was sound.
  std::string problem;
};

// Files a fuzzed list can name: members of 3, 8001 and 0 bytes (A, B, E)
// and a folder (D).
void makeMemberFiles();

// The input is the list LIST; tqmake is asked for T.TQ and LIST. The size
// limit is lowered so that a name of an endless file ends quickly.
Run tqmakeList(Input list);

// The input is the archive IN.TQ; tqsplit is asked for IN.TQ and OUT.LST.
Run tqsplitArchive(Input archive);

// The input is the archive IN.TQ; the command is `tqpak IN.TQ`.
Run tqpakExtract(Input archive);

// The input is the list LIST; the command is `tqpak OUT.TQ LIST`.
Run tqpakList(Input list);

// The input is the archive IN.TQ; the commands are `tq check IN.TQ`,
// `tq list -l IN.TQ` and `tq list --json IN.TQ`, which must agree.
Run tqRead(Input archive);

}  // namespace tq::fuzz

namespace tq::fuzz {

// The contract between the readers, in process and without a file: the plans
// of tqsplit and tqpak for the input and what tq reads and check finds in
// it, held to one another. problem names the rule broken.
Run contract(Input archive);

// The same contract on the real programs: the input is IN.TQ, unpacked by
// tqsplit, tqpak and tq extract into folders of their own, every file
// compared. For the replay of the corpus, not for fuzzing.
Run contractUnpacked(Input archive);

// The input is a source of another format (tar, cpio, zip, 7z, ISO 9660 and
// the rest libarchive reads), held in an unnamed file of TMPDIR: convert's
// reading keeps every regular entry a plain libarchive read of the same
// bytes, from memory and guessing among the same formats, finds whole, with
// its bytes, or refuses the source; a source that plain read fails on is
// refused; and tq list's reading fails as convert's does. Built where tq
// has convert.
Run otherFormats(Input source);

// The tables tq mount builds from the input, read in each layout, held to
// the archive and to what tq extract writes. problem names the rule broken.
Run mountTables(Input archive);

}  // namespace tq::fuzz
