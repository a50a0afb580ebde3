// Checksums of members for fixity manifests, through OpenSSL's libcrypto,
// loaded only by the commands that hash: every other command starts
// without it. Where the build has no libcrypto, loading says so.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tq::cli {

enum class HashKind { md5, sha1, sha256 };

// By the name --hash takes ("md5", "sha1", "sha256").
std::optional<HashKind> hashNamed(std::string_view name);
std::string_view hashName(HashKind kind);

// Whether this build has a library to hash with at all.
bool hashingBuilt();

struct HashLibrary;

// One running digest of a loaded library.
class Digest {
 public:
  Digest() = default;
  Digest(Digest&& other) noexcept;
  Digest& operator=(Digest&& other) noexcept;
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;
  ~Digest();

  bool isStarted() const { return context_ != nullptr; }
  void add(std::span<const std::uint8_t> bytes);
  // The digest in lower-case hexadecimal, as sha256sum prints it, "" where
  // the library failed on any of its bytes; the digest is done with.
  std::string finish();

 private:
  friend class Hasher;
  const HashLibrary* library_ = nullptr;
  void* context_ = nullptr;
};

class Hasher {
 public:
  Hasher();
  Hasher(Hasher&& other) noexcept;
  Hasher& operator=(Hasher&& other) noexcept;
  ~Hasher();

  // The library loaded for this kind of hash; failure says why it cannot
  // hash, and the hasher is then not loaded.
  static Hasher load(HashKind kind, std::string& failure);
  bool isLoaded() const { return library_ != nullptr; }
  HashKind kind() const { return kind_; }
  // A new digest; one not started where the library refuses one.
  Digest start() const;

 private:
  std::unique_ptr<HashLibrary> library_;
  HashKind kind_ = HashKind::sha256;
};

}  // namespace tq::cli
