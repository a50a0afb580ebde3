// What a file is, from its head and directory alone: a TQ file (its layout,
// its members and how sure the reading is), another archive by its
// signature, or neither. Pure: the bytes come through a positioned read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "format/archive_reader.h"
#include "tq/lib/archive.h"
#include "tq/lib/findings.h"
#include "tq/lib/name_rules.h"
#include "tq/lib/which_format.h"

namespace tq::cli {

enum class Identified { tq, other, neither };

// certain: every offset lies inside the file, every name is one tq takes
// and the layout rule reads one layout; likely: it reads, with problems.
enum class Certainty { certain, likely };

struct Identity {
  Identified what = Identified::neither;
  // Of a TQ file: its layout; of a damaged one, the layout salvage reads it
  // in, nullopt where it cannot tell.
  std::optional<Layout> layout;
  std::size_t members = 0;
  Certainty certainty = Certainty::certain;
  std::optional<Finding> problem;     // of a likely one: the first check finds
  std::optional<TqArchive> archive;   // of a TQ file: its reading, which the problem names members of
  std::optional<OtherFormat> format;  // of another archive
};

// The caller keeps the read's errors: whatever the read could not give is
// read as missing.
Identity identify(const format::ReadAt& readAt, std::uint64_t size, const HostNames& host);

std::string_view certaintyName(Certainty certainty);

}  // namespace tq::cli
