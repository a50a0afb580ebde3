#include "fuzz/drivers.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "format/archive_layout.h"
#include "format/code_page.h"
#include "format/code_page_guess.h"
#include "format/directory.h"
#include "format/layout.h"
#include "host/console.h"
#include "host/names.h"
#include "host/paths.h"
#include "support/memory_console.h"
#include "interactive/tqmake.h"
#include "interactive/split_plan.h"
#include "interactive/tqsplit.h"
#include "tq/place/host_names.h"
#include "tq/lib/archive.h"
#include "tq/lib/findings.h"
#include "tq/lib/name_rules.h"
#include "tq/place/context.h"
#include "tq/words/findings.h"
#include "tqpak/extract_plan.h"
#include "tq/cli/tq.h"
#include "tqpak/tqpak.h"

#include <nlohmann/json.hpp>
#include <sstream>

namespace tq::fuzz {
namespace {

// The line end of the host's text: the list tqsplit writes, tqpak's progress.
#ifdef _WIN32
constexpr std::string_view kLineEnd = "\r\n";
#else
constexpr std::string_view kLineEnd = "\n";
#endif

// Lets B be copied twice but not three times.
constexpr std::uint64_t kTqmakeLimit = 20000;

// tqpak stores an archive that its list names as the archive stood, so each
// mention can double it: these limits keep a fuzzed list's archive within a
// megabyte, where the real ones would let it grow to 6 GiB.
constexpr tqpak::TqpakLimits kTqpakLimits{.maxMemberSize = 64 * 1024, .maxFrameStart = 1024 * 1024};

void writeBytes(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string_view asText(Input input) { return {reinterpret_cast<const char*>(input.data()), input.size()}; }

bool isFile(const std::string& name) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(name, ignored);
}

std::string readBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// At most limit bytes of the file: a device never ends.
std::string readPrefix(const std::string& name, std::size_t limit) {
  std::ifstream in(name, std::ios::binary);
  std::string bytes(limit, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(limit));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ignored;
  return std::filesystem::equivalent(a, b, ignored);
}

// What a packer's success must have written: the size word, a directory of
// its members and the terminator, then each member (in the framed layout
// behind its length) back to back from the end of the directory, each one
// the bytes of the file it names (the archive itself, stored as it stood,
// excepted), and nothing after. The names go into names.
std::string packedProblem(const std::string& archiveName, bool framed, std::vector<std::string>& names) {
  const std::string bytes = readBytes(archiveName);
  std::vector<std::uint8_t> image(bytes.begin(), bytes.end());
  if (image.size() < format::kSizeWordBytes + format::kEntrySize) {
    return "an archive shorter than an empty one";
  }
  const std::uint32_t directoryBytes = format::readU16(image, 0);
  if (directoryBytes < format::kEntrySize || directoryBytes % format::kEntrySize != 0 ||
      image.size() < format::kSizeWordBytes + directoryBytes) {
    return "a size word that does not fit";
  }
  const std::uint32_t count = format::memberCount(directoryBytes);
  const format::DirectoryImage directory(format::Bytes(image).subspan(format::kSizeWordBytes, directoryBytes));
  if (directory.hasName(count) || directory.offset(count) != 0) {
    return "a directory without its terminator";
  }
  std::uint64_t at = format::kSizeWordBytes + directoryBytes;
  for (std::uint32_t k = 0; k < count; ++k) {
    const auto name = directory.name(k);
    if (!name || name->empty()) {
      return "an unnamed member";
    }
    names.emplace_back(*name);
    if (directory.offset(k) != at) {
      return "member " + names.back() + " not where the one before ended";
    }
    std::uint64_t length = 0;
    if (framed) {
      if (at + format::kFrameLengthSize > image.size()) {
        return "a cut frame";
      }
      length = format::readU32(image, at);
      at += format::kFrameLengthSize;
    } else {
      const std::uint64_t end = k + 1 < count ? directory.offset(k + 1) : image.size();
      length = end >= at ? end - at : image.size() + 1;
    }
    if (at + length > image.size()) {
      return "member " + names.back() + " past the end";
    }
    const std::string stored = bytes.substr(at, length);
    const std::string path = host::hostPath(names.back());
    if (!sameFile(path, archiveName) && readPrefix(path, stored.size() + 1) != stored) {
      return "member " + names.back() + " differs from its file";
    }
    at += length;
  }
  if (at != image.size()) {
    return "bytes after the last member";
  }
  return {};
}

// The interactive tools: the prompts, then nothing on success and one
// message line on failure; nothing on standard error.
std::string interactiveProblem(const Run& run, const std::string& prompts) {
  if (run.status != 0 && run.status != 255) {
    return "status " + std::to_string(run.status);
  }
  if (!run.err.empty()) {
    return "wrote to standard error";
  }
  if (run.out.compare(0, prompts.size(), prompts) != 0) {
    return "prompts missing";
  }
  const std::string message = run.out.substr(prompts.size());
  if (run.status == 0 && !message.empty()) {
    return "a message on success";
  }
  if (run.status != 0 && (message.empty() || message.back() != '\n')) {
    return "a failure without a message line";
  }
  return {};
}

// tqpak: every failure has its message on standard error, a success none.
std::string tqpakProblem(const Run& run) {
  if (run.status < 0 || run.status > 4 || run.status == 1) {
    return "status " + std::to_string(run.status);
  }
  if (run.status == 0 && !run.err.empty()) {
    return "a message on success";
  }
  if (run.status != 0 && run.err.empty()) {
    return "a failure without a message";
  }
  return {};
}

// The work's status and what it wrote, run on memory streams without input.
template <class Work>
Run runInMemory(const Work& work) {
  test::MemoryInput in("");
  test::MemoryOutput out, err;
  host::Console console{in, out, err};
  Run run;
  run.status = work(console);
  run.out = out.text;
  run.err = err.text;
  return run;
}

Run runTqpak(const std::vector<std::string>& arguments) {
  Run run = runInMemory([&](host::Console& console) { return tqpak::runTqpak(console, arguments, kTqpakLimits); });
  run.problem = tqpakProblem(run);
  return run;
}

// The names stored in the archive's directory: the first count entries, or
// with count unknown those before the first empty name.
std::vector<std::string> storedNames(Input archive, std::optional<std::size_t> count) {
  std::vector<std::uint8_t> bytes(archive.begin(), archive.end());
  if (bytes.size() < format::kSizeWordBytes) {
    return {};
  }
  format::DirectoryImage directory(format::Bytes(bytes).subspan(format::kSizeWordBytes));
  std::vector<std::string> names;
  for (std::size_t k = 0; k < directory.entries() && (!count || k < *count); ++k) {
    const auto name = directory.name(k);
    if (!count && (!name || name->empty())) {
      break;
    }
    names.emplace_back(name.value_or(""));
  }
  return names;
}

// A success has created every member it names.
std::string missingMember(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (!isFile(host::hostPath(name))) {
      return "success without member " + name;
    }
  }
  return {};
}

Run runTqCommand(const std::vector<std::string>& arguments) {
  return runInMemory([&](host::Console& console) { return cli::runTq(console, arguments, {}); });
}

// tq's statuses and streams: 0 or 1, a failure said, a success silent on
// standard error, and no byte anywhere that drives a terminal.
std::string tqProblem(const Run& run, const std::string& command) {
  if (run.status != 0 && run.status != 1) {
    return command + ": status " + std::to_string(run.status);
  }
  // On success only notes may stand on standard error.
  if (run.status == 0) {
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("tq: note: ")) {
        return command + ": a message on success";
      }
    }
  }
  if (run.status == 1 && run.err.empty() && run.out.empty()) {
    return command + ": a failure without a message";
  }
  for (const std::string* text : {&run.out, &run.err}) {
    for (const char c : *text) {
      if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r') {
        return command + ": a control byte in its output";
      }
    }
  }
  return {};
}

struct LongListing {
  std::string layout;
  std::uint64_t members = 0;
  std::string problem;
};

// tq list -l: its first line, and every member's bytes inside the file.
LongListing readLongListing(const std::string& out, std::uint64_t fileSize) {
  LongListing listing;
  std::istringstream lines(out);
  std::string line;
  std::getline(lines, line);
  if (line.ends_with('\r')) {
    line.pop_back();  // a Windows tq ends its lines in CR LF
  }
  char layout[16] = {};
  unsigned long long members = 0, size = 0;
  if (std::sscanf(line.c_str(), "%15[a-z], %llu %*[a-z], %llu", layout, &members, &size) != 3 || size != fileSize ||
      line != std::string(layout) + ", " + cli::counted(members, "member") + ", " + cli::counted(size, "byte")) {
    listing.problem = "list -l: a first line that does not say the layout, the members and the size";
    return listing;
  }
  listing.layout = layout;
  listing.members = members;
  const std::uint64_t frame = listing.layout == "framed" ? format::kFrameLengthSize : 0;
  std::uint64_t seen = 0;
  for (; std::getline(lines, line); ++seen) {
    unsigned long long offset = 0, length = 0;
    if (std::sscanf(line.c_str(), "%llu %llu", &offset, &length) != 2 || offset + frame + length > fileSize) {
      listing.problem = "list -l: member " + std::to_string(seen + 1) + " outside the file";
      return listing;
    }
  }
  if (seen != members) {
    listing.problem = "list -l: not one line a member";
  }
  return listing;
}

std::string agreement(const Run& check, const Run& list, const Run& json, std::uint64_t fileSize) {
  if (list.status != json.status) {
    return "list -l and list --json disagree";
  }
  if (list.status != 0) {
    return check.status == 0 ? "check says sound, list fails" : "";
  }
  const LongListing listing = readLongListing(list.out, fileSize);
  if (!listing.problem.empty()) {
    return listing.problem;
  }
  const auto parsed = nlohmann::json::parse(json.out, nullptr, false);
  if (parsed.is_discarded() || parsed.value("layout", "") != listing.layout || !parsed.contains("members") ||
      parsed["members"].size() != listing.members) {
    return "list --json does not say what list -l says";
  }
  const std::string sound = "IN.TQ: sound, " + cli::counted(listing.members, "member") + ", " + listing.layout;
  if (check.status == 0 && check.out.find(sound) == std::string::npos) {
    return "check says sound with other members or layout than list";
  }
  return {};
}

std::size_t readInput(Input input, std::uint64_t at, format::Bytes into) {
  if (at >= input.size()) {
    return 0;
  }
  const std::size_t found = std::min<std::size_t>(into.size(), input.size() - static_cast<std::size_t>(at));
  std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(at), found, into.begin());
  return found;
}

// The guess at the names' code page is sure within [0, 1], and reads every
// name in the page it guesses.
std::string guessProblem(const std::vector<std::string>& names) {
  const format::CodePageGuess guess = format::guessCodePage(names);
  if (!(guess.confidence >= 0 && guess.confidence <= 1)) {
    return "the code page guess has a confidence outside [0, 1]";
  }
  for (const std::string& name : names) {
    if (!format::decodeName(name, guess.page).whole) {
      return "the code page guessed cannot read a name";
    }
  }
  return "";
}

}  // namespace

Run tqRead(Input archive) {
  // A file whose signature names another format is libarchive's to read,
  // not the reader's under test.
  if (cli::otherFormatOf([archive](std::uint64_t at, format::Bytes into) { return readInput(archive, at, into); })) {
    return {};
  }
  writeBytes("IN.TQ", asText(archive));
  Run check = runTqCommand({"check", "IN.TQ"});
  const Run list = runTqCommand({"list", "-l", "IN.TQ"});
  const Run json = runTqCommand({"list", "--json", "IN.TQ"});
  check.problem = tqProblem(check, "check");
  for (const Run* run : {&list, &json}) {
    if (check.problem.empty()) {
      check.problem = tqProblem(*run, "list");
    }
  }
  if (check.problem.empty()) {
    check.problem = agreement(check, list, json, archive.size());
  }
  if (check.problem.empty()) {
    check.problem = guessProblem(storedNames(archive, std::nullopt));
  }
  check.out += list.out + json.out;
  check.err += list.err + json.err;
  return check;
}

void makeMemberFiles() {
  writeBytes("A", "abc");
  std::string big(8001, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) {
    big[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  }
  writeBytes("B", big);
  writeBytes("E", "");
  std::filesystem::create_directory("D");
}

Run tqmakeList(Input list) {
  makeMemberFiles();
  writeBytes("LIST", asText(list));
  test::MemoryInput in("T.TQ LIST");
  test::MemoryOutput out, err;
  host::Console console{in, out, err};
  Run run;
  run.status = interactive::runTqmake(console, interactive::TqmakeLimits{kTqmakeLimit});
  run.out = out.text;
  run.err = err.text;
  run.problem = interactiveProblem(run, "TQ file to create? list file? ");
  if (run.problem.empty() && run.status == 0) {
    std::vector<std::string> names;
    run.problem = isFile("T.TQ") ? packedProblem("T.TQ", false, names) : "success without the TQ file";
  }
  return run;
}

Run tqsplitArchive(Input archive) {
  makeMemberFiles();
  writeBytes("IN.TQ", asText(archive));
  test::MemoryInput in("IN.TQ OUT.LST");
  test::MemoryOutput out, err;
  host::Console console{in, out, err};
  Run run;
  run.status = interactive::runTqsplit(console);
  run.out = out.text;
  run.err = err.text;
  run.problem = interactiveProblem(run, "TQ file to open? list file? ");
  if (!run.problem.empty() || run.status != 0) {
    return run;
  }
  // A success has written the list, one name a line, and every member.
  const std::vector<std::string> names = storedNames(archive, format::memberCount(format::readU16(archive, 0)));
  std::string list;
  for (const std::string& name : names) {
    list += name + std::string(kLineEnd);
  }
  if (!isFile("OUT.LST") || readBytes("OUT.LST") != list) {
    run.problem = "success without the list of the members";
  } else {
    run.problem = missingMember(names);
  }
  return run;
}

Run tqpakExtract(Input archive) {
  makeMemberFiles();
  writeBytes("IN.TQ", asText(archive));
  Run run = runTqpak({"IN.TQ"});
  if (!run.problem.empty() || run.status != 0) {
    return run;
  }
  run.problem = missingMember(storedNames(archive, std::nullopt));
  return run;
}

Run tqpakList(Input list) {
  makeMemberFiles();
  writeBytes("LIST", asText(list));
  Run run = runTqpak({"OUT.TQ", "LIST"});
  if (!run.problem.empty() || run.status != 0) {
    return run;
  }
  std::vector<std::string> names;
  run.problem = isFile("OUT.TQ") ? packedProblem("OUT.TQ", true, names) : "success without the archive";
  std::string progress = "Reading:" + std::string(kLineEnd);
  for (const std::string& name : names) {
    progress += name + std::string(kLineEnd);
  }
  if (run.problem.empty() && run.out != progress) {
    run.problem = "progress lines that are not the members";
  }
  return run;
}

}  // namespace tq::fuzz

namespace tq::fuzz {
namespace {

struct Plans {
  interactive::SplitPlan split;
  tqpak::PakPlan pak;
  std::optional<cli::TqArchive> tq;
  std::optional<cli::OtherFormat> other;  // its signature names another format, which check names
  cli::Findings found;

  bool splitUnpacks() const { return split.verdict == interactive::SplitVerdict::unpacks; }
  // With no members tqpak fails on the empty name.
  bool pakUnpacks() const { return pak.verdict == tqpak::PakVerdict::unpacks && !pak.members.empty(); }
  // tq extract without --layout would write every member.
  bool tqExtracts() const { return tq && !cli::anyProblem(found); }
  bool tqPlain() const { return tq && tq->layout != cli::Layout::framed; }
  // A line of check that says why tq refuses what a DOS tool takes.
  bool tqSaysWhy() const {
    return other || (tq && (tq->twoReadings || std::any_of(found.begin(), found.end(), [](const cli::Finding& f) {
                              return f.kind == cli::FindingKind::unsafeName || f.kind == cli::FindingKind::folderClash;
                            })));
  }
  std::vector<format::PlannedMember> tqMembers() const {
    std::vector<format::PlannedMember> members;
    for (const cli::Member& member : tq->members) {
      members.push_back({member.stored, member.dataStart, member.size});
    }
    return members;
  }
};

Plans plansOf(Input input) {
  const format::ReadAt readAt = [input](std::uint64_t at, format::Bytes into) { return readInput(input, at, into); };
  Plans plans;
  std::vector<std::uint8_t> image;
  plans.split = interactive::planSplit(readAt, input.size(), image, host::kDeviceNamesReserved);
  std::vector<std::uint8_t> table(std::size_t{format::kFramedTableEntries} * format::kEntrySize);
  plans.pak = tqpak::planExtract(readAt, input.size(), table, host::kDeviceNamesReserved);
  const cli::ReadOutcome read = cli::readTqArchive(readAt, input.size(), cli::AskedLayout::byRule);
  plans.tq = read.archive;
  plans.other = read.other;
  plans.found = cli::findingsOf(plans.tq, cli::AskedLayout::byRule, cli::kHostNames);
  return plans;
}

// Whether check, finding no problem in member k's name, notes that the DOS
// tools' judge of its stored bytes makes tqsplit refuse it.
bool tqsplitRefusesNoted(const Plans& plans, std::size_t k) {
  const bool tqRefuses = std::any_of(plans.found.begin(), plans.found.end(), [&](const cli::Finding& f) {
    return f.kind == cli::FindingKind::unsafeName && f.member == k;
  });
  if (!plans.tq || k >= plans.tq->members.size() || tqRefuses) {
    return false;
  }
  const format::NameRefusals dos = format::nameRefusals(plans.tq->members[k].stored, host::kDeviceNamesReserved);
  return format::firstRefused(dos, format::NameJudge::tqsplit) != format::NameRefusal::none;
}

std::string planProblem(const Plans& plans) {
  // What a DOS tool unpacks, tq extracts the same way, or check says why not.
  if (plans.splitUnpacks() && !plans.tqSaysWhy() &&
      (!plans.tqExtracts() || !plans.tqPlain() || plans.tqMembers() != plans.split.members)) {
    return "tqsplit unpacks what tq reads otherwise, and check does not say why";
  }
  if (plans.pakUnpacks() && !plans.tqSaysWhy() &&
      (!plans.tqExtracts() || plans.tqPlain() || plans.tqMembers() != plans.pak.members)) {
    return "tqpak unpacks what tq reads otherwise, and check does not say why";
  }
  // Where tq is stricter than the DOS tools, by a stated difference: frames
  // that chain through every member of two or more up to stray bytes read
  // plain by the rule, which tqsplit keeps (and tqpak, where it reads the
  // same entries, refuses as plain), and tq reads them two ways.
  if (plans.tq) {
    const auto members = static_cast<std::uint32_t>(plans.tq->members.size());
    const bool strayTail = format::framesChainBeforeStrayTail(plans.tq->verdict, members);
    if (strayTail && !plans.tq->twoReadings) {
      return "tq takes one reading of frames that chain up to stray bytes";
    }
    if (strayTail && (plans.split.verdict == interactive::SplitVerdict::framed ||
                      plans.split.verdict == interactive::SplitVerdict::damaged)) {
      return "tq reads two ways frames that chain up to stray bytes, which tqsplit does not read plain";
    }
  }
  // What tq extracts, the DOS tool of its layout unpacks the same, but for
  // members a note says that tool refuses.
  if (plans.tqExtracts() && plans.tqPlain()) {
    const bool noted =
        plans.split.verdict == interactive::SplitVerdict::unsafeName && tqsplitRefusesNoted(plans, plans.split.member);
    if (!noted && (!plans.splitUnpacks() || plans.split.members != plans.tqMembers())) {
      return "tq extracts what tqsplit does not unpack the same way";
    }
  }
  if (plans.tqExtracts() && !plans.tqPlain() && (!plans.pakUnpacks() || plans.pak.members != plans.tqMembers())) {
    return "tq extracts what tqpak does not unpack the same way";
  }
  return {};
}

}  // namespace

Run contract(Input archive) {
  const Plans plans = plansOf(archive);
  Run run;
  run.status = plans.tqExtracts() ? 0 : 1;
  for (const bool problems : {true, false}) {
    for (const cli::Finding& finding : plans.found) {
      if (finding.problem() == problems) {
        run.out += cli::findingSentence(finding, plans.tq) + "\n";
      }
    }
  }
  run.problem = planProblem(plans);
  return run;
}

Run contractUnpacked(Input archive) {
  Run run = contract(archive);
  if (!run.problem.empty()) {
    return run;
  }
  const Plans plans = plansOf(archive);
  writeBytes("IN.TQ", asText(archive));
  const auto unpackedIn = [](const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) {
        files[entry.path().lexically_relative(folder).generic_string()] = readBytes(entry.path().string());
      }
    }
    return files;
  };
  const auto in = [](const std::string& folder, const auto& work) {
    std::filesystem::create_directory(folder);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const Run done = work();
    std::filesystem::current_path(previous);
    return done;
  };
  const Run extracted = runTqCommand({"extract", "-q", "-C", "TQ", "IN.TQ"});
  std::filesystem::create_directories("TQ");
  const auto tqFiles = unpackedIn("TQ");
  // The DOS tools unpack into folders where tq's folders already exist.
  for (const auto& entry : std::filesystem::recursive_directory_iterator("TQ")) {
    if (entry.is_directory()) {
      std::filesystem::create_directories("S" / entry.path().lexically_relative("TQ"));
      std::filesystem::create_directories("P" / entry.path().lexically_relative("TQ"));
    }
  }
  const Run split = in("S", [] {
    return runInMemory([](host::Console& console) {
      test::MemoryInput answers("../IN.TQ ../OUT.LST");
      host::Console asked{answers, console.out, console.err};
      return interactive::runTqsplit(asked);
    });
  });
  const Run pak = in("P", [] { return runTqpak({"../IN.TQ"}); });
  if ((extracted.status == 0) != plans.tqExtracts()) {
    run.problem = "tq extract's status is not what its plan says";
  } else if (plans.splitUnpacks() && !plans.tqSaysWhy() && (split.status != 0 || unpackedIn("S") != tqFiles)) {
    run.problem = "tqsplit unpacked other files than tq extract";
  } else if (plans.pakUnpacks() && !plans.tqSaysWhy() && (pak.status != 0 || unpackedIn("P") != tqFiles)) {
    run.problem = "tqpak unpacked other files than tq extract";
  }
  return run;
}

}  // namespace tq::fuzz
