// A build without libcrypto (the cross hosts): --hash says so.
#include "tq/bridges/hash/hash.h"

namespace tq::cli {

struct HashLibrary {};

bool hashingBuilt() { return false; }

Digest::Digest(Digest&& other) noexcept = default;
Digest& Digest::operator=(Digest&& other) noexcept = default;
Digest::~Digest() = default;
void Digest::add(std::span<const std::uint8_t>) {}
std::string Digest::finish() { return {}; }

Hasher::Hasher() = default;
Hasher::Hasher(Hasher&& other) noexcept = default;
Hasher& Hasher::operator=(Hasher&& other) noexcept = default;
Hasher::~Hasher() = default;

Hasher Hasher::load(HashKind, std::string& failure) {
  failure = "this tq was built without libcrypto";
  return {};
}

Digest Hasher::start() const { return {}; }

}  // namespace tq::cli
