// The code pages' tables, generated once from glibc's iconv by
// scripts/make-code-pages.py into code_page_tables.cpp. Only code_page.cpp
// reads them, so a program that decodes no names links none of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tq::format::tables {

// A double-byte page's pairs: lead bytes 0x81 to 0xFE, second bytes 0x40 to
// 0xFE, cell (lead - 0x81) * kTrails + (second - 0x40).
inline constexpr std::size_t kFirstLead = 0x81;
inline constexpr std::size_t kFirstTrail = 0x40;
inline constexpr std::size_t kTrails = 0xFF - kFirstTrail;
inline constexpr std::size_t kPairCells = (0xFF - kFirstLead) * kTrails;

struct PageTable {
  std::uint16_t number;
  // Byte 0x80 + i alone as a code point, 0 where it is none (undefined, or a
  // lead byte); the lower half is ASCII in every page.
  const char16_t* upper;
  // Double-byte pages only (nullptr otherwise): each cell's code point, 0
  // where the pair is none; and the cells tq encodes to, ordered by their
  // code points (where two pairs decode alike, the one iconv encodes to).
  const char16_t* pairs;
  const std::uint16_t* byPoint;
  std::size_t byPointCount;
};

extern const std::array<PageTable, 19> kPageTables;

}  // namespace tq::format::tables
