// Checksum lines as sha256sum, sha1sum and md5sum write them, so that their
// -c checks the files extract writes against tq's list --hash.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tq/lib/archive.h"
#include "tq/lib/name_rules.h"

namespace tq::cli {

// "HASH  PATH\n"; a path holding a backslash, a newline or a carriage return
// has them escaped (\\, \n, \r) and the line a leading backslash, as
// coreutils writes it.
std::string manifestLine(std::string_view hash, std::string_view path);

// The path extract writes each member to (its leading dots dropped as
// extract drops them), with `/` between its parts on every host.
std::vector<std::string> manifestPaths(const std::vector<Member>& members, const HostNames& host);

// The lines of the members picked from all, with their hashes in order, of
// those extract writes a file for: none of a member whose name it refuses,
// and, of members that write the same path, the last only, whose bytes the
// file ends with.
std::string manifestLines(const std::vector<Member>& all, const std::vector<const Member*>& picked,
                          const std::vector<std::string>& hashes, const HostNames& host);

}  // namespace tq::cli
