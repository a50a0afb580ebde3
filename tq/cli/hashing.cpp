/*
 * Hashing goes in two steps: loadHasher readies the library, then readHashes feeds every member's
 * bytes through a digest of its own. hashMembers does the reading and only records what went
 * wrong; readHashes turns that into a message and a status.
 */
#include "tq/cli/hashing.h"

#include "tq/place/member_reading.h"

namespace tq::cli {
namespace {

// The hash of each member given, in their order (empty for all where
// failed is set); refused is set where the library would not start one.
struct MemberHashes {
  std::vector<std::string> hashes;
  MemberReadFailure failed;
  bool refused = false;
};

// All digests are started before the first byte is read, so a refusal by the library costs no
// reading. Digest k belongs to members[k] throughout.
MemberHashes hashMembers(host::File& file, const std::vector<const Member*>& members, const Hasher& hasher) {
  MemberHashes result;
  std::vector<Digest> digests;
  digests.reserve(members.size());
  for (std::size_t k = 0; k < members.size(); ++k) {
    digests.push_back(hasher.start());
    if (!digests.back().isStarted()) {
      result.refused = true;
      return result;
    }
  }
  // The callback's member number is a place in the list given, and so picks the digest; add is
  // called for each run of bytes as it arrives.
  result.failed = readMembers(
      file, members, [&](std::size_t member, std::span<const std::uint8_t> bytes) { digests[member].add(bytes); });
  if (result.failed.error != 0) {
    return result;
  }
  result.hashes.reserve(members.size());
  for (Digest& digest : digests) {
    result.hashes.push_back(digest.finish());
  }
  return result;
}

}  // namespace

int loadHasher(Context& context, const std::string& name, Hasher& hasher) {
  // (The option's check took only the names hashNamed knows.)
  const HashKind kind = hashNamed(name).value_or(HashKind::sha256);
  if (!hashingBuilt()) {
    return complain(context, "--hash is not available: this tq was built without libcrypto");
  }
  std::string failure;
  // On failure the load leaves its reason in the string, which the message below shows.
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
  // An empty hash marks a digest that failed to finish. One such member fails the whole call, and
  // the caller's hashes are replaced only when all are present.
  for (std::size_t k = 0; k < found.hashes.size(); ++k) {
    if (found.hashes[k].empty()) {
      return complain(context, "cannot hash member " + shownName(members[k]->name) + " of " + shownArchive(archive) +
                                   ": the library failed");
    }
  }
  hashes = std::move(found.hashes);
  return kSucceeded;
}

}  // namespace tq::cli
