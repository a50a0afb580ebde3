// --hash for list and check: the library loaded before the archive is
// read, and each member's hash read once, their failures worded here.
#pragma once

#include <string>
#include <vector>

#include "host/file.h"
#include "tq/lib/archive.h"
#include "tq/bridges/hash/hash.h"
#include "tq/place/context.h"

namespace tq::cli {

// The hasher of the hash named; a failure is reported, with kFailed (and
// hashingBuilt() false where the build has no hashing).
int loadHasher(Context& context, const std::string& name, Hasher& hasher);

// Each member's hash, in order; a failed read is reported as check reports
// it, with kFailed.
int readHashes(Context& context, host::File& file, const std::vector<const Member*>& members, const Hasher& hasher,
               const std::string& archive, std::vector<std::string>& hashes);

}  // namespace tq::cli
