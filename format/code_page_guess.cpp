#include "format/code_page_guess.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>

namespace tq::format {
namespace {

// One character of a name as a code page reads it.
struct Read {
  char32_t point = 0;
  unsigned char lead = 0;    // its first byte
  unsigned char second = 0;  // a pair's second byte, 0 for one byte alone
};

char32_t firstPoint(const std::string& utf8) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(utf8[k]) & 0x3Fu; };
  const auto lead = static_cast<unsigned char>(utf8[0]);
  if (lead < 0x80) {
    return lead;
  }
  if (lead < 0xE0) {
    return ((lead & 0x1Fu) << 6) | byte(1);
  }
  return ((lead & 0x0Fu) << 12) | (byte(1) << 6) | byte(2);
}

// The name's characters in the page; nullopt where a byte is none of its.
std::optional<std::vector<Read>> readName(std::string_view bytes, CodePage page) {
  std::vector<Read> read;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80) {
      read.push_back({byte, byte, 0});
      continue;
    }
    if (const DecodedName alone = decodeName(bytes.substr(at, 1), page); alone.whole) {
      read.push_back({firstPoint(alone.text), byte, 0});
      continue;
    }
    const DecodedName pair = at + 1 < bytes.size() ? decodeName(bytes.substr(at, 2), page) : DecodedName{"", false};
    if (!pair.whole) {
      return std::nullopt;
    }
    read.push_back({firstPoint(pair.text), byte, static_cast<unsigned char>(bytes[at + 1])});
    ++at;
  }
  return read;
}

enum class Script { none, latin, greek, cyrillic, thai, eastAsian };

Script scriptOf(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) ||
      c == 0xAA || c == 0xBA) {
    return Script::latin;
  }
  if (c >= 0x386 && c <= 0x3CE && c != 0x387) {
    return Script::greek;
  }
  if (c >= 0x400 && c <= 0x4FF) {
    return Script::cyrillic;
  }
  if (c >= 0xE01 && c <= 0xE4E) {
    return Script::thai;
  }
  if ((c >= 0x3041 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) ||
      (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A) ||
      (c >= 0xFF66 && c <= 0xFF9F) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3131 && c <= 0x318E)) {
    return Script::eastAsian;
  }
  return Script::none;
}

// The upper case of a lower-case letter, nullopt for any other character.
std::optional<char32_t> upperOf(char32_t c) {
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) || (c >= 0x430 && c <= 0x44F)) {
    return c - 0x20;
  }
  if (c == 0xFF) {
    return 0x178;
  }
  if (c == 0x3C2) {
    return 0x3A3;  // final sigma
  }
  if (c == 0x3AC) {
    return 0x386;
  }
  if (c >= 0x3AD && c <= 0x3AF) {
    return c - 0x25;
  }
  if (c == 0x3CC) {
    return 0x38C;
  }
  if (c == 0x3CD || c == 0x3CE) {
    return c - 0x3F;
  }
  if (c >= 0x450 && c <= 0x45F) {
    return c - 0x50;
  }
  const bool oddLower = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177) || (c >= 0x460 && c <= 0x4BF);
  const bool evenLower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  if ((oddLower && c % 2 == 1 && c != 0x131) || (evenLower && c % 2 == 0)) {
    return c - 1;
  }
  return std::nullopt;
}

// Letters the languages of their script seldom write: Russian's, Greek's.
bool isRareLetter(char32_t c) {
  const char32_t folded = c >= 0x430 && c <= 0x44F ? c - 0x20 : c >= 0x3B1 && c <= 0x3C9 ? c - 0x20 : c;
  constexpr char32_t kRare[] = {0x416, 0x419, 0x424, 0x426, 0x428, 0x429, 0x42A, 0x42D, 0x396, 0x39E, 0x3A8};
  return std::find(std::begin(kRare), std::end(kRare), folded) != std::end(kRare);
}

bool isThaiConsonant(char32_t c) { return c >= 0xE01 && c <= 0xE2E; }
bool isThaiMark(char32_t c) { return c == 0xE31 || (c >= 0xE34 && c <= 0xE3A) || (c >= 0xE47 && c <= 0xE4E); }

// How common the pair's part of a double-byte table is in text: the letters
// most names are written in, the rarer ones, the extensions.
double pairCommonness(CodePage page, unsigned char lead, unsigned char second) {
  switch (page) {
    case CodePage::cp932:
      if (lead == 0x82 || lead == 0x83 || (lead >= 0x88 && lead <= 0x97)) {
        return 0.9;  // kana, the first level of kanji
      }
      return lead >= 0x98 && lead <= 0xEA ? 0.6 : 0.3;
    case CodePage::cp936:
      // The letters of GB 2312; below 0xC9 the Hangul of 949 lie in the
      // same cells, and Chinese names hold letters above them too.
      if (lead >= 0xB0 && lead <= 0xF7 && second >= 0xA1) {
        return lead <= 0xC8 ? 0.8 : 1.0;
      }
      return lead >= 0xA1 && lead <= 0xA9 && second >= 0xA1 ? 0.6 : 0.3;
    case CodePage::cp949:
      if (lead >= 0xB0 && lead <= 0xC8 && second >= 0xA1) {
        return 1.0;  // the Hangul of KS X 1001
      }
      return lead >= 0xCA && second >= 0xA1 ? 0.4 : 0.3;  // hanja, rare in names
    case CodePage::cp950:
      if (lead >= 0xA4 && lead <= 0xC6) {
        return 1.0;  // Big5's common letters
      }
      return lead >= 0xC9 && lead <= 0xF9 ? 0.4 : 0.3;
    default:
      return 1.0;
  }
}

struct Candidate {
  CodePage page;
  std::vector<std::vector<Read>> names;
  double score = 0;  // credit per byte above 0x7F
};

// What each character above ASCII in a name adds to its page's plausibility,
// per byte it takes: a letter about one, a graphic character below nought.
double nameCredit(const std::vector<Read>& name, CodePage page, const std::vector<char32_t>& pageHolds) {
  double credit = 0;
  std::size_t wordStart = 0;
  for (std::size_t k = 0; k <= name.size(); ++k) {
    if (k < name.size() && scriptOf(name[k].point) != Script::none) {
      continue;
    }
    // A word: the letters from wordStart to k.
    bool asciiLetters = false;
    bool otherScript = false;
    for (std::size_t w = wordStart; w < k; ++w) {
      const Script script = scriptOf(name[w].point);
      asciiLetters = asciiLetters || name[w].point < 0x80;
      otherScript = otherScript || (script != Script::latin && script != Script::eastAsian);
    }
    for (std::size_t w = wordStart; w < k; ++w) {
      const Read& c = name[w];
      if (c.point < 0x80) {
        continue;
      }
      const Script script = scriptOf(c.point);
      double letter = 1.0;
      if (const auto upper = upperOf(c.point);
          upper && std::find(pageHolds.begin(), pageHolds.end(), *upper) != pageHolds.end()) {
        letter = -0.5;  // DOS would have stored it upper case
      }
      if (isRareLetter(c.point)) {
        letter *= 0.6;
      }
      if (script == Script::latin && w > wordStart && name[w - 1].point >= 0x80) {
        letter = std::min(letter, 0.6);  // Latin words are mostly ASCII
      }
      if (script != Script::latin && script != Script::eastAsian && asciiLetters) {
        letter *= 0.4;  // one word in two scripts
      }
      if (script == Script::latin && otherScript) {
        letter *= 0.4;
      }
      if (script == Script::thai) {
        letter = 0.8;
        const char32_t before = w > wordStart ? name[w - 1].point : 0;
        const char32_t after = w + 1 < k ? name[w + 1].point : 0;
        const bool toneOnVowel = c.point >= 0xE48 && c.point <= 0xE4B && isThaiMark(before);
        if ((isThaiMark(c.point) && !isThaiConsonant(before) && !toneOnVowel) ||
            (c.point >= 0xE40 && c.point <= 0xE44 && !isThaiConsonant(after))) {
          letter = -1.0;
        }
      }
      if (c.second != 0) {
        credit += 2 * letter * pairCommonness(page, c.lead, c.second);
      } else if (c.point >= 0xFF61 && c.point <= 0xFF9F) {
        credit += 0.6;  // half-width kana, one byte each
      } else {
        credit += letter;
      }
    }
    if (k < name.size() && name[k].point >= 0x80) {
      const char32_t c = name[k].point;
      const bool graphic = (c >= 0x2500 && c <= 0x25FF) || (c >= 0x2190 && c <= 0x22FF) || (c >= 0x2320 && c <= 0x2321);
      const bool money = c == 0xA2 || c == 0xA3 || c == 0xA5 || c == 0x20AC;
      const double each = graphic ? -1.0 : money ? 0.5 : -0.3;
      credit += each * (name[k].second != 0 ? 2 : 1);
    }
    wordStart = k + 1;
  }
  return credit;
}

// The characters a single-byte page holds above ASCII (all a double-byte one
// holds alone), to see whether it could have folded a letter's case.
std::vector<char32_t> heldBy(CodePage page) {
  std::vector<char32_t> held;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    if (const DecodedName decoded = decodeName(one, page); decoded.whole) {
      held.push_back(firstPoint(decoded.text));
    }
  }
  return held;
}

// In how many characters two readings differ, all names together.
std::size_t differences(const Candidate& a, const Candidate& b) {
  std::size_t apart = 0;
  for (std::size_t n = 0; n < a.names.size(); ++n) {
    const auto& x = a.names[n];
    const auto& y = b.names[n];
    if (x.size() != y.size()) {
      apart += std::max(x.size(), y.size());
      continue;
    }
    for (std::size_t k = 0; k < x.size(); ++k) {
      apart += x[k].point != y[k].point ? 1U : 0U;
    }
  }
  return apart;
}

}  // namespace

CodePageGuess guessCodePage(std::span<const std::string> storedNames) {
  CodePageGuess guess;
  std::size_t highBytes = 0;
  for (const std::string& name : storedNames) {
    highBytes += static_cast<std::size_t>(
        std::count_if(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
  }
  if (highBytes == 0) {
    return guess;
  }
  guess.ascii = false;
  std::vector<Candidate> candidates;
  for (const CodePage page : codePages()) {
    Candidate candidate{page, {}, 0};
    const std::vector<char32_t> held = heldBy(page);
    double credit = 0;
    bool whole = true;
    for (const std::string& stored : storedNames) {
      auto read = readName(stored, page);
      if (!read) {
        whole = false;
        break;
      }
      credit += nameCredit(*read, page, held);
      candidate.names.push_back(std::move(*read));
    }
    if (whole) {
      candidate.score = credit / static_cast<double>(highBytes);
      candidates.push_back(std::move(candidate));
    }
  }
  // (437 reads every byte, so one is always left.) The first of the best
  // wins a tie: 437 before the others.
  const auto best = std::max_element(candidates.begin(), candidates.end(),
                                     [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
  guess.page = best->page;
  double next = -1.0;
  for (const Candidate& other : candidates) {
    if (&other == &*best) {
      continue;
    }
    const std::size_t apart = differences(*best, other);
    if (apart == 0) {
      guess.same.push_back(other.page);
      continue;
    }
    next = std::max(next, other.score);
    if (apart == 1 || other.score >= best->score - 0.15) {
      guess.close.push_back(other.page);
    }
  }
  constexpr double kGapScale = 0.1;     // a lead of this much makes it about two in three
  constexpr double kPlausible = 0.7;    // a reading scoring this is as plausible as names get
  constexpr double kEvidenceScale = 3;  // as many bytes above 0x7F, about two in three
  const double plausible = std::clamp(best->score / kPlausible, 0.0, 1.0);
  const double ahead = 1.0 - std::exp(-std::max(0.0, best->score - next) / kGapScale);
  const double evidence = 1.0 - std::exp(-static_cast<double>(highBytes) / kEvidenceScale);
  guess.confidence = plausible * ahead * evidence;
  return guess;
}

}  // namespace tq::format
