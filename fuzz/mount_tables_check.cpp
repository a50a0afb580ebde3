// The tables tq mount builds, held to the archive they were built from and
// to what tq extract would write, in process and without a mount.
#include <algorithm>
#include <map>

#include "fuzz/drivers.h"
#include "host/paths.h"
#include "tq/place/host_names.h"
#include "tq/lib/findings.h"
#include "tq/lib/mount_tables.h"
#include "tq/lib/name_rules.h"

namespace tq::fuzz {
namespace {

// The path of a node from the root, its parts joined by '/'.
std::string pathOf(const cli::MountTables& tables, std::uint32_t node) {
  // Each folder above is put in front of what is already there, so node c in b in a gives "a/b/c";
  // the root adds no part.
  std::string path = tables.nodes()[node].name;
  for (std::uint32_t up = tables.nodes()[node].parent; up != cli::MountTables::kRoot; up = tables.nodes()[up].parent) {
    path = tables.nodes()[up].name + "/" + path;
  }
  return path;
}

// Returns the first broken rule as a sentence, or an empty string when the tables hold.
// extractTakes turns on the stricter rules, which compare the tables with what extract would
// write.
std::string tablesProblem(const cli::TqArchive& archive, const cli::MountTables& tables, bool extractTakes) {
  const auto& nodes = tables.nodes();
  // The names as extract writes them.
  std::vector<std::string_view> read;
  for (const cli::Member& member : archive.members) {
    read.push_back(member.name);
  }
  const std::vector<std::string> names = cli::withoutLeadingDots(read, cli::kHostNames.ignoreCase).names;
  // Counts how often each member turns up, as a file or as left out; each count must end at 1.
  std::vector<int> seen(archive.members.size(), 0);
  std::map<std::string, std::size_t> shown;  // path -> member
  for (std::uint32_t k = 1; k < nodes.size(); ++k) {
    const cli::MountNode& node = nodes[k];
    // The length 2 keeps the zero byte in the set; without it the string would end there and only
    // '/' would be looked for.
    if (node.name.empty() || node.name == "." || node.name == ".." ||
        node.name.find_first_of(std::string("/\0", 2)) != std::string::npos) {
      return "a node's name is no name of one folder entry";
    }
    // The range test comes first because the tests after it index by the parent. A count of 0
    // means the folder lacks the node, 2 that it lists it twice.
    if (node.parent >= nodes.size() || !nodes[node.parent].folder ||
        std::count(nodes[node.parent].children.begin(), nodes[node.parent].children.end(), k) != 1) {
      return "a node is not listed once in its folder";
    }
    // A lookup gives one index, so of two entries with the same name in one folder at least one
    // fails here.
    if (tables.find(node.parent, node.name) != k) {
      return "a node's name does not find it";
    }
    if (node.folder) {
      continue;
    }
    if (node.member >= archive.members.size()) {
      return "a file shows no member";
    }
    const cli::Member& member = archive.members[node.member];
    // The size is held to what is left after dataStart, since a sum of the two could wrap. In an
    // archive of 100 bytes, a member at 90 with size 20 fails, as 20 > 10.
    if (node.start != member.dataStart || node.size != member.size || member.dataStart > archive.size ||
        member.size > archive.size - member.dataStart) {
      return "a file's bytes are not its member's, inside the archive";
    }
    ++seen[node.member];
    shown[pathOf(tables, k)] = node.member;
  }
  for (const cli::LeftOut& left : tables.leftOut()) {
    if (left.member >= archive.members.size()) {
      return "a member left out is not in the archive";
    }
    ++seen[left.member];
    // The reason must agree both ways: a refused name needs refusedName, and refusedName needs a
    // refused name.
    const bool refused = cli::extractRefusal(names[left.member], archive.members[left.member].whole, cli::kHostNames) !=
                         format::NameRefusal::none;
    if (refused != (left.why == cli::LeftOutWhy::refusedName)) {
      return "a member is left out for its name where the name policy takes it, or shown where it refuses it";
    }
    if (extractTakes && left.why != cli::LeftOutWhy::replaced) {
      return "a member extract writes is left out";
    }
  }
  // 0 is a member lost, 2 or more one accounted for twice.
  if (std::any_of(seen.begin(), seen.end(), [](int times) { return times != 1; })) {
    return "a member is neither shown nor left out, or both";
  }
  if (extractTakes) {
    // Extract writes every member at its path, a later one over an earlier.
    std::map<std::string, std::size_t> written;
    // Assignment lets the later member win: if members 0 and 2 both go to A, written["A"] ends as
    // 2, and the mount must show member 2 there. Backslashes become '/' to match the paths pathOf
    // builds.
    for (std::size_t k = 0; k < archive.members.size(); ++k) {
      std::string path = cli::extractPath(names[k], cli::kHostNames);
      std::replace(path.begin(), path.end(), '\\', '/');
      written[path] = k;
    }
    if (written != shown) {
      return "the mount shows other files than extract writes";
    }
  }
  return {};
}

}  // namespace

// Tries the same bytes in three layouts and stops at the first problem. An archive refused in all
// of them gives an empty problem, so a refusal is a sound outcome.
Run mountTables(Input archive) {
  const format::ReadAt readAt = [archive](std::uint64_t at, format::Bytes into) -> std::size_t {
    // Returning here also keeps the subtraction below from wrapping. With 10 bytes, a read of 5 at
    // 8 gives 2.
    if (at >= archive.size()) {
      return 0;
    }
    const std::size_t found = std::min<std::size_t>(into.size(), archive.size() - static_cast<std::size_t>(at));
    std::copy_n(archive.begin() + static_cast<std::ptrdiff_t>(at), found, into.begin());
    return found;
  };
  Run run;
  for (const cli::AskedLayout asked : {cli::AskedLayout::byRule, cli::AskedLayout::plain, cli::AskedLayout::framed}) {
    const std::optional<cli::TqArchive> read = cli::readTqArchive(readAt, archive.size(), asked).archive;
    if (!read || read->damage) {
      continue;  // refused before anything is mounted
    }
    const cli::MountTables tables = cli::buildMountTables(read->members, cli::kHostNames);
    const bool extractTakes = !cli::anyProblem(cli::findingsOf(read, asked, cli::kHostNames));
    run.out +=
        std::to_string(tables.nodes().size()) + " nodes, " + std::to_string(tables.leftOut().size()) + " left out\n";
    run.problem = tablesProblem(*read, tables, extractTakes);
    if (!run.problem.empty()) {
      break;
    }
  }
  return run;
}

}  // namespace tq::fuzz
