// What both modes of tqpak share: the exit statuses, the directory table, the
// byte-level readers and writers of the archive's numbers, the messages and
// the bounded copy with its give-up rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "format/directory.h"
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

// The table holds 1024 entries, the terminator included.
inline constexpr std::size_t kTableEntries = 1024;
inline constexpr std::size_t kMaxMembers = kTableEntries - 1;

// The table is static: one fixed block for the whole run, in on-disk form.
// Every run starts with it zeroed, so a run never sees what an earlier run in
// the same process left behind. (The copy's buffer is the host::Copier's own,
// one for the run.)
void clearState();
format::DirectoryImage table();

// Messages: "\n" reaches the console as the host's line end. What the console
// does with them does not change the outcome of the run.
void say(host::ByteOutput& stream, std::string_view text);
// Writes the message to standard error and returns the status, for
// `return fail(...)` where a failure is found.
int fail(host::Console& console, std::string_view message, int status);

// The little-endian numbers tqpak writes, low byte first.
bool writeU16(host::File& output, std::uint16_t value);
bool writeBytes(host::File& output, format::ConstBytes bytes);

// The give-up path: "Choking...  Need space...", both files closed, "Panic."
// written as its 8 bytes on every host; returns kGaveUp.
int giveUp(host::Console& console, host::File& input, host::File& output);

// Moves n bytes from the input's offset `at` to the output's position,
// behind head (a frame's length), which goes out in the same write as the
// first of them. A count with its top bit set is negative and moves nothing.
// A source that ends early, a failed read and a write that is not accepted
// whole all take the give-up path. Returns kDone or kGaveUp.
int copy(host::Console& console, host::Copier& copier, host::File& input, std::uint64_t at, host::File& output,
         std::int32_t n, format::ConstBytes head = {});

}  // namespace tq::tqpak
