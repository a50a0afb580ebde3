// tq check: reads the directory and every member's bytes and says whether
// the archive is sound; notes what one DOS tool would take and another not.
#include <array>
#include <vector>

#include "tq/commands.h"
#include "tq/findings.h"
#include "tq/name_rules.h"
#include "format/member_name.h"

namespace tq::cli {
namespace {

// Reads every member's bytes once; the first failure is a problem.
std::string unreadableMember(host::File& file, const TqArchive& archive, int& error) {
  std::vector<std::uint8_t> buffer(64 * 1024);
  for (const Member& member : archive.members) {
    const auto sought = file.seek(static_cast<std::int64_t>(member.dataStart), host::Whence::start);
    if (!sought.ok()) {
      error = sought.error;
      return member.name;
    }
    std::uint64_t left = member.size;
    while (left > 0) {
      const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
      const auto got = file.readFull(std::span(buffer).first(chunk));
      if (!got.ok() || got.value != chunk) {
        error = got.ok() ? EIO : got.error;
        return member.name;
      }
      left -= chunk;
    }
  }
  return {};
}

}  // namespace

int runCheck(Context& context, const CheckOptions& options) {
  const std::string shown = shownPath(options.archive);
  auto file = host::File::openForReading(options.archive);
  if (!file.ok()) {
    return complain(context, "cannot open " + shown + because(file.error));
  }
  const ReadOutcome read = readTqArchive(file.value, options.layout);
  if (read.error != 0) {
    return complain(context, "cannot read " + shown + because(read.error));
  }
  if (read.archive && read.archive->damage.empty()) {
    int error = 0;
    const std::string unread = unreadableMember(file.value, *read.archive, error);
    if (error != 0) {
      return complain(context, "cannot read " + shown + " in member " + shownName(unread) + because(error));
    }
  }
  const Findings found = findingsOf(read.archive, options.layout);
  const std::vector<std::string>& problems = found.problems;
  const std::vector<std::string>& notes = found.notes;
  if (!problems.empty()) {
    std::string text;
    for (const auto& problem : problems) {
      text += shown + ": " + problem + "\n";
    }
    for (const auto& note : notes) {
      text += shown + ": " + note + "\n";
    }
    (void)say(context, text);
    return kFailed;
  }
  std::string text;
  for (const auto& note : notes) {
    text += shown + ": " + note + "\n";
  }
  text += shown + ": sound, " + std::to_string(read.archive->members.size()) + " members, " +
          std::string(layoutName(read.archive->layout)) + "\n";
  return say(context, text) ? kSucceeded : kFailed;
}

}  // namespace tq::cli
