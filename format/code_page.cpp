/*
 * Converts names between DOS code pages and UTF-8 by tables. ASCII names go through unchanged;
 * otherwise a byte from 0x80 up is looked up alone in upper and then, on double-byte pages, as the
 * first of a pair in pairs. Encoding tries the two in the same order. Failure differs by
 * direction: decoding keeps an unknown byte and clears whole, encoding gives up with nullopt.
 */
#include "format/code_page.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "format/code_page_tables.h"
#include "text/utf8.h"

namespace tq::format {
namespace {

constexpr std::array<CodePage, 19> kCodePages{
    CodePage::cp437, CodePage::cp737, CodePage::cp775, CodePage::cp850, CodePage::cp852,
    CodePage::cp855, CodePage::cp857, CodePage::cp858, CodePage::cp860, CodePage::cp861,
    CodePage::cp863, CodePage::cp865, CodePage::cp866, CodePage::cp869, CodePage::cp874,
    CodePage::cp932, CodePage::cp936, CodePage::cp949, CodePage::cp950,
};

const tables::PageTable& tableOf(CodePage page) {
  for (const tables::PageTable& table : tables::kPageTables) {
    if (table.number == codePageNumber(page)) {
      return table;
    }
  }
  return tables::kPageTables.front();  // (every CodePage has a table)
}

// Writes at most three bytes, so point must not exceed 0xFFFF; the callers pass 16-bit table
// values. U+00E9 takes the middle branch, where 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void appendUtf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// The code point of one UTF-8 sequence at text[at], advancing at; nullopt
// for a sequence that is not well formed.
std::optional<char32_t> nextPoint(std::string_view text, std::size_t& at) {
  const tq::text::Utf8Character character = tq::text::utf8At(text, at);
  if (character.length == 0) {
    return std::nullopt;
  }
  at += character.length;
  return character.point;
}

// ASCII is the same in every code page, and nearly every name is ASCII.
bool isAscii(std::string_view bytes) {
  // Where char is signed, bytes from 0x80 up are negative and would pass as ASCII without the
  // cast.
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The pair's cell in a double-byte table, nullopt where the bytes cannot be one.
std::optional<std::size_t> cellOf(unsigned char lead, unsigned char second) {
  if (lead < tables::kFirstLead || lead == 0xFF || second < tables::kFirstTrail || second == 0xFF) {
    return std::nullopt;
  }
  // A lead has a row of kTrails cells: the second lead with the third trail is cell kTrails + 2.
  // encodeName undoes this by division and remainder, so the two must change together.
  return (lead - tables::kFirstLead) * tables::kTrails + (second - tables::kFirstTrail);
}

}  // namespace

std::span<const CodePage> codePages() { return kCodePages; }

std::optional<CodePage> codePageNumbered(std::string_view number) {
  for (const CodePage page : kCodePages) {
    // Compared as text, so "0866" does not find 866.
    if (number == std::to_string(codePageNumber(page))) {
      return page;
    }
  }
  return std::nullopt;
}

bool isDoubleByte(CodePage page) { return tableOf(page).pairs != nullptr; }

DecodedName decodeName(std::string_view bytes, CodePage page) {
  DecodedName decoded;
  if (isAscii(bytes)) {
    decoded.text = bytes;
    return decoded;
  }
  const tables::PageTable& table = tableOf(page);
  decoded.text.reserve(bytes.size() * 3);
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80) {
      decoded.text += static_cast<char>(byte);
      continue;
    }
    // Zero marks a byte that is no letter alone; it may still lead a pair.
    if (const char16_t alone = table.upper[byte - 0x80]; alone != 0) {
      appendUtf8(decoded.text, alone);
      continue;
    }
    if (table.pairs != nullptr && at + 1 < bytes.size()) {
      const auto cell = cellOf(byte, static_cast<unsigned char>(bytes[at + 1]));
      if (cell && table.pairs[*cell] != 0) {
        appendUtf8(decoded.text, table.pairs[*cell]);
        // Steps over the second byte, which would otherwise be decoded again as a letter of its
        // own.
        ++at;
        continue;
      }
    }
    // The raw byte can leave text that is not valid UTF-8; the byte after it is decoded afresh.
    decoded.text += static_cast<char>(byte);
    decoded.whole = false;
  }
  return decoded;
}

std::optional<std::string> encodeName(std::string_view text, CodePage page) {
  if (isAscii(text)) {
    return std::string(text);
  }
  const tables::PageTable& table = tableOf(page);
  const std::span<const std::uint16_t> byPoint(table.byPoint, table.byPointCount);
  std::string bytes;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto point = nextPoint(text, at);
    if (!point) {
      return std::nullopt;
    }
    if (*point < 0x80) {
      bytes += static_cast<char>(*point);
      continue;
    }
    if (*point > 0xFFFF) {
      return std::nullopt;  // no page has a letter outside the first plane
    }
    // Cells without a letter hold 0 and cannot match, as the point is at least 0x80 here.
    const auto alone = std::find(table.upper, table.upper + 128, static_cast<char16_t>(*point));
    if (alone != table.upper + 128) {
      bytes += static_cast<char>(0x80 + (alone - table.upper));
      continue;
    }
    // The cells in byPoint must be ordered by their code point in pairs for the binary search to
    // work. A page without pairs must list none, since the comparison reads table.pairs.
    const auto cell = std::lower_bound(byPoint.begin(), byPoint.end(), *point,
                                       [&](std::uint16_t c, char32_t p) { return table.pairs[c] < p; });
    if (cell == byPoint.end() || table.pairs[*cell] != *point) {
      return std::nullopt;
    }
    bytes += static_cast<char>(tables::kFirstLead + *cell / tables::kTrails);
    bytes += static_cast<char>(tables::kFirstTrail + *cell % tables::kTrails);
  }
  return bytes;
}

std::string decodeCodePage437(std::string_view bytes) { return decodeName(bytes, CodePage::cp437).text; }

std::optional<std::string> encodeCodePage437(std::string_view text) { return encodeName(text, CodePage::cp437); }

}  // namespace tq::format
