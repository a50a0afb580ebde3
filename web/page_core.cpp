// The page's one binding to tq's library (tq/lib) and its words (tq/words):
// it reads an archive through the worker's positioned read (slices of the
// picked File), tells what tq list and tq check tell of it, and lays out a
// TQ file to make from dropped files as tq create does. Everything goes back
// as JSON text the worker parses; a member's bytes never pass through here,
// only the few tq reads to judge an archive or a layout.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "text/shown.h"
#include "format/code_page.h"
#include "format/layout.h"
#include "tq/lib/archive.h"
#include "tq/lib/findings.h"
#include "tq/lib/name_rules.h"
#include "tq/lib/packing.h"
#include "tq/lib/picking.h"
#include "tq/lib/renaming.h"
#include "tq/lib/salvage.h"
#include "tq/lib/which_format.h"
#include "tq/words/damage.h"
#include "tq/words/findings.h"
#include "tq/words/formats.h"
#include "tq/words/packing.h"
#include "tq/words/renaming.h"
#include "tq/words/shown.h"

// The worker's reads: bytes of the archive at a position, and of a dropped
// file k at an offset; each returns how many it put at `into`.
EM_JS(double, tq_page_read_archive, (double position, std::uint8_t* into, double length),
      { return Module.readArchive(position, into, length); });
EM_JS(double, tq_page_read_member, (double k, double offset, std::uint8_t* into, double length),
      { return Module.readMember(k, offset, into, length); });

namespace {

using Json = nlohmann::ordered_json;
using namespace tq;

// A download may land on any host: the names are judged by the strictest
// rules, device names reserved and case ignored, as on Windows.
constexpr cli::HostNames kAnyHost{.deviceNamesReserved = true, .ignoreCase = true, .backslashKept = false};

char* handedOut(const Json& json) {
  // Names that are not UTF-8 are shown escaped already; the replacement is
  // only a guard for the stored bytes, which travel as hex.
  const std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace);
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

Json linesOf(const std::vector<std::string>& lines, const std::string& shown) {
  Json out = Json::array();
  for (const std::string& line : lines) {
    out.push_back(shown + ": " + line);
  }
  return out;
}

Json membersOf(const cli::TqArchive& archive) {
  Json members = Json::array();
  for (const cli::Member& member : archive.members) {
    members.push_back({{"name", member.whole ? Json(member.name) : Json()},
                       {"shown", cli::shownName(member.name)},
                       {"path", cli::extractPath(member.name, kAnyHost)},
                       {"stored", text::hexOf(member.stored)},
                       {"offset", member.offset},
                       {"start", member.dataStart},
                       {"size", member.size}});
  }
  return members;
}

// What tq extract would leave out, member by member: the findings that
// name a member, an unsafe name or the file of a folder clash.
Json leftOutOf(const cli::Findings& found, const std::optional<cli::TqArchive>& archive) {
  Json out = Json::object();
  for (const cli::Finding& finding : found) {
    if ((finding.kind == cli::FindingKind::unsafeName || finding.kind == cli::FindingKind::folderClash) &&
        finding.member) {
      out[std::to_string(*finding.member)] = cli::findingSentence(finding, archive);
    }
  }
  return out;
}

}  // namespace

extern "C" {

// The archive of `size` bytes named `name`, read by the rule or in the
// layout asked (0 by rule, 1 plain, 2 framed), names in code page `page`.
EMSCRIPTEN_KEEPALIVE char* tq_page_open(const char* name, double size, int asked, int page) {
  const std::string shown = cli::shownPath(name);
  const auto archiveSize = static_cast<std::uint64_t>(size);
  const format::ReadAt readAt = [](std::uint64_t at, format::Bytes into) {
    return static_cast<std::size_t>(
        tq_page_read_archive(static_cast<double>(at), into.data(), static_cast<double>(into.size())));
  };
  const cli::AskedLayout layout =
      asked == 1 ? cli::AskedLayout::plain : (asked == 2 ? cli::AskedLayout::framed : cli::AskedLayout::byRule);
  const format::CodePage codePage = format::codePageNumbered(std::to_string(page)).value_or(format::CodePage::cp437);
  const cli::ReadOutcome read = cli::readTqArchive(readAt, archiveSize, layout, {}, codePage);
  Json out = {{"archive", shown}};
  if (read.other) {
    // The page cannot convert: it says what the file is and what would.
    out["kind"] = "other";
    out["problems"] =
        Json::array({shown + " is " + cli::anArchiveOf(*read.other) + ": tq convert makes a TQ file of it"});
    return handedOut(out);
  }
  const cli::Findings found = cli::findingsOf(read.archive, layout, kAnyHost);
  Json problems = Json::array();
  Json notes = Json::array();
  for (const cli::Finding& finding : found) {
    (finding.problem() ? problems : notes).push_back(shown + ": " + cli::findingSentence(finding, read.archive));
  }
  out["problems"] = problems;
  out["notes"] = notes;
  if (!read.archive) {
    out["kind"] = "none";
    return handedOut(out);
  }
  const cli::TqArchive& archive = *read.archive;
  out["kind"] = "tq";
  out["layout"] = cli::layoutName(archive.layout);
  out["size"] = archive.size;
  out["code_page"] = format::codePageNumber(archive.codePage);
  out["damage"] = archive.damage ? cli::damageSentence(archive) : "";
  out["two_readings"] = archive.twoReadings;
  if (!cli::anyProblem(found)) {
    out["verdict"] = shown + ": " + cli::soundVerdict(archive);
  }
  if (archive.damage) {
    out["refusal"] = "tq: " + cli::damagedArchiveSentence(archive, shown);
  }
  out["members"] = membersOf(archive);
  out["left_out"] = leftOutOf(found, read.archive);
  if (archive.salvageable()) {
    out["salvage_lines"] = linesOf(cli::salvageLines(archive), shown);
    cli::TqArchive salvaged = archive;
    std::vector<bool> leftOut;
    if (cli::salvage(salvaged, leftOut)) {
      Json whole = Json::array();
      for (std::size_t k = 0; k < salvaged.members.size(); ++k) {
        if (k >= leftOut.size() || !leftOut[k]) {
          whole.push_back(k);
        }
      }
      out["salvaged"] = membersOf(salvaged);
      out["salvaged_whole"] = whole;
    }
  }
  return handedOut(out);
}

}  // extern "C"

namespace {

// Dropped files as the writer sees them: their bytes read through the
// worker, only where the layout rule asks for them.
class DroppedFiles : public cli::MemberList {
 public:
  // dropped: for member k, the index of its file as the worker holds them.
  DroppedFiles(std::vector<cli::PackedMember> members, std::vector<std::size_t> dropped)
      : members_(std::move(members)), dropped_(std::move(dropped)) {}
  const std::vector<cli::PackedMember>& members() const override { return members_; }
  std::size_t readAt(std::size_t k, std::uint64_t offset, format::Bytes into) override {
    return static_cast<std::size_t>(tq_page_read_member(static_cast<double>(dropped_[k]), static_cast<double>(offset),
                                                        into.data(), static_cast<double>(into.size())));
  }

 private:
  std::vector<cli::PackedMember> members_;
  std::vector<std::size_t> dropped_;
};

}  // namespace

extern "C" {

// The TQ file tq create would make of the files (JSON: [{"path", "size",
// "group", "folder"}], paths as dropped, folders joined by /; each group one
// argument of tq create, a folder's files sorted by their names as its walk
// sorts them), plain or framed, with DOS short names for names that do not
// fit where asked: every refusal in tq's words, or the head (size word and
// directory, hex) and the order of the files.
EMSCRIPTEN_KEEPALIVE char* tq_page_make(const char* files, int framed, int shortNames) {
  const Json given = Json::parse(files, nullptr, false);
  Json out = {{"problems", Json::array()}};
  struct Given {
    std::string name;
    std::uint64_t size = 0;
    std::size_t index = 0;
    std::uint64_t group = 0;
    bool folder = false;
  };
  std::vector<Given> all;
  for (const Json& file : given) {
    std::string name = cli::storedPath(file.value("path", "")).path;
    for (char& c : name) {
      if (c == '/') {
        c = '\\';
      }
    }
    all.push_back({name, file.value("size", std::uint64_t{0}), all.size(), file.value("group", std::uint64_t{0}),
                   file.value("folder", false)});
  }
  std::stable_sort(all.begin(), all.end(), [](const Given& a, const Given& b) {
    if (a.group != b.group) {
      return a.group < b.group;
    }
    return a.folder && a.name < b.name;
  });
  std::vector<std::string> originals;
  for (const Given& file : all) {
    originals.push_back(file.name);
  }
  const cli::Renaming renaming{.shortNames = shortNames != 0};
  const cli::Encoder encode = [](std::string_view text) { return format::encodeName(text, format::CodePage::cp437); };
  const cli::RenameOutcome renamed =
      renaming.any() ? cli::renameAll(originals, renaming, encode) : cli::RenameOutcome{};
  for (const cli::RenameClash& clash : renamed.clashes) {
    out["problems"].push_back("tq: " + cli::clashSentence(clash, originals, renamed));
  }
  if (!renamed.clashes.empty()) {
    return handedOut(out);
  }
  std::vector<cli::PackedMember> members;
  std::vector<std::size_t> dropped;
  Json order = Json::array();
  Json names = Json::array();
  Json renames = Json::array();
  for (std::size_t k = 0; k < all.size(); ++k) {
    const std::string& name = renaming.any() ? renamed.names[k].name : originals[k];
    const std::optional<std::string> stored = encode(name);
    if (!stored) {
      out["problems"].push_back("tq: cannot store " + cli::shownPath(name) + ": not a name code page 437 can spell");
      return handedOut(out);
    }
    if (name != originals[k]) {
      renames.push_back(cli::shownPath(originals[k]) + " -> " + cli::shownPath(name));
    }
    members.push_back({name, *stored, all[k].size});
    dropped.push_back(all[k].index);
    order.push_back(all[k].index);
    names.push_back(name);
  }
  // Everything that stops the file before it is made, as tq create checks
  // it: the names and limits, then the layout rule on the bytes to be.
  const cli::TooLongHint hint = [&](std::size_t k) { return cli::tooLongHint(originals[k], renaming, encode); };
  for (const std::string& problem : cli::packingProblems(members, framed != 0, hint)) {
    out["problems"].push_back("tq: " + problem);
  }
  if (!out["problems"].empty()) {
    return handedOut(out);
  }
  DroppedFiles source(members, dropped);
  const cli::LaidOut laid = cli::layOut(source, framed != 0);
  if (laid.fault != cli::PackingFault::none) {
    out["problems"].push_back("tq: " + cli::layoutRefusal(laid, members));
    return handedOut(out);
  }
  out["head"] = text::hexOf(std::string_view(reinterpret_cast<const char*>(laid.head.data()), laid.head.size()));
  out["size"] = laid.size;
  // What goes before each member's bytes, which the worker puts behind it
  // as slices of the files themselves.
  Json frames = Json::array();
  for (const cli::PackedMember& member : members) {
    const cli::FrameHead frame = cli::frameHead(member, framed != 0);
    frames.push_back(text::hexOf(std::string_view(reinterpret_cast<const char*>(frame.bytes), frame.size)));
  }
  out["frames"] = frames;
  out["order"] = order;
  out["names"] = names;
  out["renamed"] = renames;
  return handedOut(out);
}

// The code pages names can be read in, by number.
EMSCRIPTEN_KEEPALIVE char* tq_page_code_pages() {
  Json pages = Json::array();
  for (const format::CodePage page : format::codePages()) {
    pages.push_back(format::codePageNumber(page));
  }
  return handedOut(pages);
}

}  // extern "C"
