// What tq mount shows of an archive, decided once before anything is
// mounted: every member as extract would write it on this host, in a tree
// of folders and files that a look-up reaches by hash, and the members left
// out with why. A pure function of the members read, so it is fuzzed
// without a mount.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "format/member_name.h"
#include "tq/lib/archive.h"
#include "tq/lib/name_rules.h"

namespace tq::cli {

struct MountNode {
  std::string name;          // one part of the path as this host spells it; "" for the root
  std::uint32_t parent = 0;  // the root is its own parent
  bool folder = true;
  // A file: the member it shows (the last of its name) and where its bytes lie.
  std::size_t member = 0;
  std::uint64_t start = 0;
  std::uint64_t size = 0;
  std::vector<std::uint32_t> children;  // a folder's, in the order the archive first names them
};

enum class LeftOutWhy {
  refusedName,      // the name policy refuses the name on this host
  fileWhereFolder,  // a file where another member needs a folder
  replaced,         // a later member of the same name is shown in its place
};

struct LeftOut {
  std::size_t member = 0;
  LeftOutWhy why = LeftOutWhy::refusedName;
  format::NameRefusal refusal = format::NameRefusal::none;  // refusedName
  std::size_t other = 0;  // the member below it (fileWhereFolder), or the one shown (replaced)
};

class MountTables {
 public:
  static constexpr std::uint32_t kRoot = 0;

  const std::vector<MountNode>& nodes() const { return nodes_; }
  const std::vector<LeftOut>& leftOut() const { return leftOut_; }
  // How many members are shown without a leading `./` or `.\` part.
  std::size_t dotsDropped() const { return dotsDropped_; }
  // The node of that name in the folder, as the host compares names.
  std::optional<std::uint32_t> find(std::uint32_t folder, std::string_view name) const;

 private:
  friend MountTables buildMountTables(const std::vector<Member>& members, const HostNames& host);
  std::uint32_t add(std::uint32_t folder, std::string name, bool isFolder);

  std::vector<MountNode> nodes_{MountNode{}};
  std::vector<LeftOut> leftOut_;
  std::size_t dotsDropped_ = 0;
  bool ignoreCase_ = false;                               // names are compared as the host compares them
  std::unordered_map<std::string, std::uint32_t> index_;  // the folder's number and the name as compared
};

MountTables buildMountTables(const std::vector<Member>& members, const HostNames& host);

}  // namespace tq::cli
