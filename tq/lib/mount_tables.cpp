/*
 * Builds the node tree in passes over the members: leading dots are dropped across the whole list,
 * refused names are set aside, files that clash with a folder are set aside, and what remains is
 * walked part by part into nodes. Nodes refer to each other by their number in nodes_, and index_
 * finds a child from its folder's number and compared name. A member that gets no node, or loses
 * its node to a later one, goes to leftOut_.
 */
#include "tq/lib/mount_tables.h"

#include <algorithm>

#include "format/stored_path.h"
#include "tq/lib/name_rules.h"

namespace tq::cli {
namespace {

// The folder's number takes a fixed count of bytes in front, so no name can run into it and the
// same name in two folders gives two keys.
std::string key(std::uint32_t folder, std::string_view name, bool ignoreCase) {
  std::string bytes(sizeof folder, '\0');
  std::copy_n(reinterpret_cast<const char*>(&folder), sizeof folder, bytes.begin());
  return bytes + format::foldedName(name, ignoreCase);
}

}  // namespace

std::optional<std::uint32_t> MountTables::find(std::uint32_t folder, std::string_view name) const {
  const auto found = index_.find(key(folder, name, ignoreCase_));
  if (found == index_.end()) {
    return std::nullopt;
  }
  return found->second;
}

// Callers look the name up first: emplace keeps an existing entry, so adding a name twice would
// leave the new node out of find's reach.
std::uint32_t MountTables::add(std::uint32_t folder, std::string name, bool isFolder) {
  const auto number = static_cast<std::uint32_t>(nodes_.size());
  index_.emplace(key(folder, name, ignoreCase_), number);
  MountNode node;
  node.name = std::move(name);
  node.parent = folder;
  node.folder = isFolder;
  nodes_.push_back(std::move(node));
  // The parent is reached by number after the push_back, which may move the nodes and would leave
  // an earlier reference dangling.
  nodes_[folder].children.push_back(number);
  return number;
}

MountTables buildMountTables(const std::vector<Member>& members, const HostNames& host) {
  MountTables tables;
  tables.ignoreCase_ = host.ignoreCase;
  std::vector<std::string_view> all;
  for (const Member& member : members) {
    all.push_back(member.name);
  }
  const DotsDropped written = withoutLeadingDots(all, host.ignoreCase);
  tables.dotsDropped_ = written.dropped;
  std::vector<std::size_t> accepted;
  std::vector<std::string_view> names;
  for (std::size_t k = 0; k < members.size(); ++k) {
    const format::NameRefusal refusal = extractRefusal(written.names[k], members[k].whole, host);
    if (refusal != format::NameRefusal::none) {
      tables.leftOut_.push_back({k, LeftOutWhy::refusedName, refusal, 0});
    } else {
      accepted.push_back(k);
      names.push_back(written.names[k]);
    }
  }
  // The folder is kept: each file that another member needs as one is left out.
  std::vector<bool> clashes(accepted.size(), false);
  // Clash indices count within accepted, not members, so accepted[] turns them back. Refused names
  // were not compared, so a refused member cannot push a file out.
  for (const FolderClash& clash : folderClashes(names, host.ignoreCase)) {
    clashes[clash.file] = true;
    tables.leftOut_.push_back({accepted[clash.file], LeftOutWhy::fileWhereFolder, {}, accepted[clash.below]});
  }
  for (std::size_t a = 0; a < accepted.size(); ++a) {
    if (clashes[a]) {
      continue;
    }
    const std::size_t k = accepted[a];
    const std::vector<std::string> parts = format::storedPathParts(extractPath(written.names[k], host));
    if (parts.empty()) {
      tables.leftOut_.push_back({k, LeftOutWhy::refusedName, format::NameRefusal::empty, 0});
      continue;
    }
    // The clashes are gone, so a folder part is a folder and the last part
    // is a file wherever they are found; a table that says otherwise leaves
    // the member out rather than showing two kinds under one name.
    std::uint32_t folder = MountTables::kRoot;
    // The last part is left for the file: for SUB/A/X the loop finds or adds SUB, then A in it,
    // and stops before X.
    for (std::size_t p = 0; p + 1 < parts.size() && tables.nodes_[folder].folder; ++p) {
      const auto found = tables.find(folder, parts[p]);
      folder = found ? *found : tables.add(folder, parts[p], true);
    }
    const auto found = tables.find(folder, parts.back());
    if (!tables.nodes_[folder].folder || (found && tables.nodes_[*found].folder)) {
      tables.leftOut_.push_back({k, LeftOutWhy::fileWhereFolder, {}, tables.nodes_[found ? *found : folder].member});
      continue;
    }
    std::uint32_t file = 0;
    // A repeated name reuses the node, which keeps its place among the children and the first
    // member's spelling but takes the later member's bytes. With A.TXT then a.txt on a host that
    // ignores case, A.TXT is shown with the second one's content.
    if (found) {
      file = *found;
      tables.leftOut_.push_back({tables.nodes_[file].member, LeftOutWhy::replaced, {}, k});
    } else {
      file = tables.add(folder, parts.back(), false);
    }
    // Taken only after add, which may reallocate the nodes.
    MountNode& node = tables.nodes_[file];
    node.member = k;
    node.start = members[k].dataStart;
    node.size = members[k].size;
  }
  // Entries were appended pass by pass, and a replaced member only when its successor turned up,
  // so sorting brings them back to archive order.
  std::stable_sort(tables.leftOut_.begin(), tables.leftOut_.end(),
                   [](const LeftOut& a, const LeftOut& b) { return a.member < b.member; });
  return tables;
}

}  // namespace tq::cli
