// One run of tqpak, which both modes work over: the console it reports on,
// the copier of its members and the fixed directory table. Each run has its
// own, so no run sees what an earlier one in the same process left behind.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "format/archive_reader.h"
#include "format/directory.h"
#include "format/layout.h"
#include "host/console.h"
#include "host/copy.h"
#include "host/file.h"

namespace tq::tqpak {

// Exit statuses.
inline constexpr int kDone = 0;
inline constexpr int kWrongArguments = 1;
inline constexpr int kCannotRead = 2;    // a file to be read cannot be opened
inline constexpr int kRefused = 3;       // "Too many files", and the other lists and archives refused
inline constexpr int kGaveUp = 3;        // the copy gave up ("Panic.")
inline constexpr int kCannotCreate = 4;  // a file to be written cannot be created

class PakRun {
 public:
  explicit PakRun(host::Console& console) : console_(console) {}

  // The table in on-disk form, every entry of it, zeroed when the run starts.
  format::DirectoryImage table() { return format::DirectoryImage(table_); }
  host::Copier& copier() { return copier_; }

  // Messages: "\n" reaches the console as the host's line end. What the
  // console does with them does not change the outcome of the run.
  void say(std::string_view text);
  // Writes the message to standard error and returns the status, for
  // `return run.fail(...)` where a failure is found.
  int fail(std::string_view message, int status);

  // The give-up path: "Choking...  Need space...", both files closed,
  // "Panic." written as its 8 bytes on every host; returns kGaveUp.
  int giveUp(host::File& input, host::File& output);

  // Moves n bytes from the input's offset `at` to the output's position,
  // behind head (a frame's length), which goes out in the same write as the
  // first of them. A count with its top bit set is negative and moves
  // nothing. A source that ends early, a failed read and a write that is not
  // accepted whole all take the give-up path. Returns kDone or kGaveUp.
  int copy(host::File& input, std::uint64_t at, host::File& output, std::int32_t n, format::ConstBytes head = {});

 private:
  host::Console& console_;
  host::Copier copier_;
  std::array<std::uint8_t, format::kFramedTableEntries * format::kEntrySize> table_{};
};

}  // namespace tq::tqpak
