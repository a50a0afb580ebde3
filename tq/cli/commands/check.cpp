// tq check: reads the directory and every member's bytes and says whether
// the archive is sound; notes what one DOS tool would take and another not.
#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <vector>

#include "tq/place/archive_file.h"
#include "tq/cli/code_page_choice.h"
#include "tq/cli/commands.h"
#include "tq/lib/findings.h"
#include "tq/lib/name_rules.h"
#include "tq/bridges/libarchive/other_format.h"
#include "tq/words/damage.h"
#include "tq/words/findings.h"
#include "tq/place/standard_streams.h"
#include "format/member_name.h"

namespace tq::cli {
namespace {

// Bytes between two members that are read through rather than skipped at
// the cost of another call: a frame's length, or a small gap.
constexpr std::uint64_t kReadThrough = 512;

// Reads every member's bytes once, in pieces as large as cat's that run
// across members lying side by side or nearly, rather than a call or more a
// member; the first failure names the first member that holds the byte it
// met, or the first after it where the byte lies between members.
std::string unreadableMember(host::File& file, const TqArchive& archive, int& error) {
  std::vector<const Member*> order;
  order.reserve(archive.members.size());
  for (const Member& member : archive.members) {
    order.push_back(&member);
  }
  const auto byStart = [](const Member* a, const Member* b) { return a->dataStart < b->dataStart; };
  // Most archives hold their members in order already.
  if (!std::is_sorted(order.begin(), order.end(), byStart)) {
    std::sort(order.begin(), order.end(), byStart);
  }
  // Only ever read into, so not zeroed first.
  constexpr std::size_t kPiece = 128 * 1024;
  const std::unique_ptr<std::uint8_t[]> storage = std::make_unique_for_overwrite<std::uint8_t[]>(kPiece);
  const std::span<std::uint8_t> buffer(storage.get(), kPiece);
  std::uint64_t read = 0;  // everything before it is read
  for (std::size_t k = 0; k < order.size(); ++k) {
    std::uint64_t at = std::max(read, order[k]->dataStart);
    // The run of members whose bytes follow on without a gap worth a call.
    std::uint64_t end = order[k]->dataStart + order[k]->size;
    while (k + 1 < order.size() && order[k + 1]->dataStart <= end + kReadThrough) {
      end = std::max(end, order[k + 1]->dataStart + order[k + 1]->size);
      ++k;
    }
    for (; at < end; at += buffer.size()) {
      const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, buffer.size()));
      const auto got = file.readAt(at, buffer.first(chunk));
      if (!got.ok() || got.value != chunk) {
        error = got.ok() ? EIO : got.error;
        const std::uint64_t failed = at + (got.ok() ? got.value : 0);
        for (const Member* member : order) {
          if (member->dataStart <= failed && failed < member->dataStart + member->size) {
            return member->name;
          }
        }
        for (const Member* member : order) {
          if (member->dataStart > failed) {
            return member->name;
          }
        }
        return order[k]->name;
      }
    }
    read = std::max(read, end);
  }
  return {};
}

}  // namespace

int runCheck(Context& context, const CheckOptions& options) {
  const std::string shown = shownArchive(options.archive);
  ArchiveInput file{openArchiveInput(context, options.archive)};
  if (file.status != kSucceeded) {
    return file.status;
  }
  ReadOutcome read = readTqArchive(file.file, options.layout, options.codePage);
  if (read.error != 0) {
    return complain(context, "cannot read " + shown + because(read.error));
  }
  if (read.other) {
    return checkOther(context, file.file, *read.other, shown, options.codePage);
  }
  if (read.archive) {
    settleCodePage(context, *read.archive, shown, options.pageChoice, false);
  }
  if (read.archive && !read.archive->damage) {
    int error = 0;
    const std::string unread = unreadableMember(file.file, *read.archive, error);
    if (error != 0) {
      return complain(context, "cannot read " + shown + " in member " + shownName(unread) + because(error));
    }
  }
  const Findings found = findingsOf(read.archive, options.layout);
  // Notes take the one form and stream of every tq note; the problems and
  // the verdict are the check's result, on standard output.
  for (const Finding& finding : found) {
    if (!finding.problem()) {
      note(context, shown + ": " + findingSentence(finding, read.archive));
    }
  }
  if (anyProblem(found)) {
    std::string text;
    for (const Finding& finding : found) {
      if (finding.problem()) {
        text += shown + ": " + findingSentence(finding, read.archive) + "\n";
      }
    }
    if (options.salvage && read.archive) {
      for (const std::string& line : salvageLines(*read.archive)) {
        text += shown + ": " + line + "\n";
      }
    }
    (void)say(context, text);
    return kFailed;
  }
  std::string text = shown + ": sound, " + counted(read.archive->members.size(), "member") + ", " +
                     std::string(layoutName(read.archive->layout)) + "\n";
  return say(context, text) ? kSucceeded : kFailed;
}

}  // namespace tq::cli
