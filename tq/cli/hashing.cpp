#include "tq/cli/hashing.h"

#include "tq/place/member_reading.h"

namespace tq::cli {

int loadHasher(Context& context, const std::string& name, Hasher& hasher) {
  // (The option's check took only the names hashNamed knows.)
  const HashKind kind = hashNamed(name).value_or(HashKind::sha256);
  if (!hashingBuilt()) {
    return complain(context, "--hash is not available: this tq was built without libcrypto");
  }
  std::string failure;
  hasher = Hasher::load(kind, failure);
  if (!hasher.isLoaded()) {
    return complain(context, "cannot hash: " + shownPath(failure));
  }
  return kSucceeded;
}

int readHashes(Context& context, host::File& file, const std::vector<const Member*>& members, const Hasher& hasher,
               const std::string& archive, std::vector<std::string>& hashes) {
  MemberHashes found = hashMembers(file, members, hasher);
  if (found.refused) {
    return complain(context, "cannot hash: the library would not start a " + std::string(hashName(hasher.kind())));
  }
  if (found.failed.error != 0) {
    return complain(context, "cannot read " + shownArchive(archive) + " in member " + shownName(found.failed.member) +
                                 because(found.failed.error));
  }
  hashes = std::move(found.hashes);
  return kSucceeded;
}

}  // namespace tq::cli
