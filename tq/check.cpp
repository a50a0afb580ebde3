// tq check: reads the directory and every member's bytes and says whether
// the archive is sound; notes what one DOS tool would take and another not.
#include <algorithm>
#include <array>
#include <vector>

#include "tq/commands.h"
#include "tq/name_rules.h"
#include "format/member_name.h"

namespace tq::cli {
namespace {

// Reads every member's bytes once, in pieces as large as cat's that run
// across members lying side by side, rather than a call or more a member;
// the first failure names the first member that holds the byte it met.
std::string unreadableMember(host::File& file, const TqArchive& archive, int& error) {
  std::vector<const Member*> order;
  for (const Member& member : archive.members) {
    order.push_back(&member);
  }
  std::sort(order.begin(), order.end(), [](const Member* a, const Member* b) { return a->dataStart < b->dataStart; });
  std::vector<std::uint8_t> buffer(128 * 1024);
  std::uint64_t read = 0;  // everything before it is read
  for (std::size_t k = 0; k < order.size(); ++k) {
    std::uint64_t at = std::max(read, order[k]->dataStart);
    // The run of members whose bytes follow on without a gap.
    std::uint64_t end = order[k]->dataStart + order[k]->size;
    while (k + 1 < order.size() && order[k + 1]->dataStart <= end) {
      end = std::max(end, order[k + 1]->dataStart + order[k + 1]->size);
      ++k;
    }
    for (; at < end; at += buffer.size()) {
      const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, buffer.size()));
      const auto got = file.readAt(at, std::span(buffer).first(chunk));
      if (!got.ok() || got.value != chunk) {
        error = got.ok() ? EIO : got.error;
        const std::uint64_t failed = at + (got.ok() ? got.value : 0);
        for (const Member* member : order) {
          if (member->dataStart <= failed && failed < member->dataStart + member->size) {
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

std::vector<std::string> nameProblems(const TqArchive& archive) {
  std::vector<std::string> problems;
  for (const Member& member : archive.members) {
    const std::string reason = extractRefusal(member.name);
    if (!reason.empty()) {
      problems.push_back("member " + shownName(member.name) + " has an unsafe name: " + reason);
    }
  }
  std::vector<std::string_view> names;
  for (const Member& member : archive.members) {
    names.push_back(member.name);
  }
  if (const auto clash = folderClash(names, host::kNamesIgnoreCase)) {
    problems.push_back("member " + shownName(archive.members[clash->file].name) + " is a file where member " +
                       shownName(archive.members[clash->below].name) + " needs a folder");
  }
  return problems;
}

std::vector<std::string> nameNotes(const TqArchive& archive) {
  std::vector<std::string> notes;
  const auto& members = archive.members;
  std::vector<std::string_view> names;
  for (const Member& member : members) {
    names.push_back(member.name);
  }
  const auto twins = earlierTwins(names);
  for (std::size_t k = 0; k < members.size(); ++k) {
    if (twins[k]) {
      notes.push_back("note: members " + std::to_string(*twins[k] + 1) + " and " + std::to_string(k + 1) +
                      " share the name " + shownName(members[k].name));
    }
    if (extractRefusal(members[k].name).empty() && format::breaksAListWord(members[k].name)) {
      notes.push_back("note: member " + shownName(members[k].name) + " holds a blank: tqpak unpacks it, tqsplit refuses it");
    }
  }
  return notes;
}

// What the layout rule leaves open: an archive that also reads the other way.
std::vector<std::string> layoutNotes(const TqArchive& archive) {
  const format::LayoutVerdict& verdict = archive.verdict;
  const bool paddedFrames = verdict.layout == format::ArchiveLayout::framed && verdict.padding > 0;
  if ((paddedFrames || verdict.layout == format::ArchiveLayout::framedCut) && verdict.offsetsReadPlain) {
    std::string sizes;
    for (std::size_t k = 0; k < archive.members.size(); ++k) {
      sizes += (k > 0 ? ", " : "") + shownName(archive.members[k].name) + " " +
               std::to_string(archive.plainSizes[k]) + " bytes";
    }
    return {"note: also reads as plain: " + sizes + " (--layout plain reads it so)"};
  }
  if (verdict.layout == format::ArchiveLayout::plain && archive.members.size() == 1 && verdict.lastFrameRunsPast) {
    return {"note: may be a framed archive cut short: the first four bytes of " + shownName(archive.members[0].name) +
            " give a length past the end"};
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
  std::vector<std::string> problems;
  std::vector<std::string> notes;
  if (!read.archive) {
    problems.push_back("damaged directory: not a TQ file");
  } else if (!read.archive->damage.empty()) {
    problems.push_back(read.archive->damage);
  } else {
    int error = 0;
    const std::string unread = unreadableMember(file.value, *read.archive, error);
    if (error != 0) {
      return complain(context, "cannot read " + shown + " in member " + shownName(unread) + because(error));
    }
    problems = nameProblems(*read.archive);
    notes = nameNotes(*read.archive);
  }
  if (read.archive) {
    notes.insert(notes.end(), read.archive->notes.begin(), read.archive->notes.end());
    if (options.layout == AskedLayout::byRule) {
      for (auto& note : layoutNotes(*read.archive)) {
        notes.push_back(std::move(note));
      }
    }
  }
  if (!problems.empty()) {
    if (read.archive && !read.archive->damage.empty()) {
      for (const auto& problem : nameProblems(*read.archive)) {
        problems.push_back(problem);
      }
    }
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
