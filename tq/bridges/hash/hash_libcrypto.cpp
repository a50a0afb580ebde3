// The hashes through libcrypto's EVP interface, which takes the processor's
// SHA instructions where it has them. The library is found by the name the
// loader knows it by, given by the build (TQ_LIBCRYPTO_NAME).
#include <openssl/evp.h>

#include <utility>

#include "host/library.h"
#include "tq/bridges/hash/hash.h"

#include "text/shown.h"

namespace tq::cli {

// clang-format off
#define TQ_LIBCRYPTO_CALLS(CALL) \
  CALL(EVP_MD_CTX_new) \
  CALL(EVP_MD_CTX_free) \
  CALL(EVP_DigestInit_ex) \
  CALL(EVP_DigestUpdate) \
  CALL(EVP_DigestFinal_ex) \
  CALL(EVP_md5) \
  CALL(EVP_sha1) \
  CALL(EVP_sha256)
// clang-format on

struct HashLibrary {
  host::Library library;
  const EVP_MD* method = nullptr;
#define TQ_LIBCRYPTO_ENTRY(name) decltype(&::name) name = nullptr;
  TQ_LIBCRYPTO_CALLS(TQ_LIBCRYPTO_ENTRY)
#undef TQ_LIBCRYPTO_ENTRY
};

bool hashingBuilt() { return true; }

Digest::Digest(Digest&& other) noexcept : library_(other.library_), context_(std::exchange(other.context_, nullptr)) {}

Digest& Digest::operator=(Digest&& other) noexcept {
  if (this != &other) {
    if (context_ != nullptr) {
      library_->EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
    }
    library_ = other.library_;
    context_ = std::exchange(other.context_, nullptr);
  }
  return *this;
}

Digest::~Digest() {
  if (context_ != nullptr) {
    library_->EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
  }
}

void Digest::add(std::span<const std::uint8_t> bytes) {
  if (context_ != nullptr && !bytes.empty() &&
      library_->EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), bytes.data(), bytes.size()) != 1) {
    // A digest that missed bytes is no digest: it ends with none.
    library_->EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
    context_ = nullptr;
  }
}

std::string Digest::finish() {
  if (context_ == nullptr) {
    return {};
  }
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const bool done = library_->EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), value, &length) == 1;
  library_->EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
  context_ = nullptr;
  if (!done) {
    return {};
  }
  return text::hexOf(std::string_view(reinterpret_cast<const char*>(value), length));
}

Hasher::Hasher() = default;
Hasher::Hasher(Hasher&& other) noexcept = default;
Hasher& Hasher::operator=(Hasher&& other) noexcept = default;
Hasher::~Hasher() = default;

Hasher Hasher::load(HashKind kind, std::string& failure) {
  auto library = std::make_unique<HashLibrary>();
  library->library = host::Library::load(TQ_LIBCRYPTO_NAME, failure);
  if (!library->library.isLoaded()) {
    return {};
  }
  // Each entry from the void-taking type, which matches any function, to
  // its own.
#define TQ_LIBCRYPTO_LOOK_UP(name)                                                          \
  library->name = reinterpret_cast<decltype(library->name)>(library->library.entry(#name)); \
  if (library->name == nullptr) {                                                           \
    failure = std::string(TQ_LIBCRYPTO_NAME) + " has no " #name;                            \
    return {};                                                                              \
  }
  TQ_LIBCRYPTO_CALLS(TQ_LIBCRYPTO_LOOK_UP)
#undef TQ_LIBCRYPTO_LOOK_UP
  switch (kind) {
    case HashKind::md5:
      library->method = library->EVP_md5();
      break;
    case HashKind::sha1:
      library->method = library->EVP_sha1();
      break;
    case HashKind::sha256:
      library->method = library->EVP_sha256();
      break;
  }
  if (library->method == nullptr) {
    failure = std::string(TQ_LIBCRYPTO_NAME) + " has no " + std::string(hashName(kind));
    return {};
  }
  Hasher hasher;
  hasher.library_ = std::move(library);
  hasher.kind_ = kind;
  return hasher;
}

Digest Hasher::start() const {
  Digest digest;
  if (library_ == nullptr) {
    return digest;
  }
  EVP_MD_CTX* context = library_->EVP_MD_CTX_new();
  if (context == nullptr) {
    return digest;
  }
  if (library_->EVP_DigestInit_ex(context, library_->method, nullptr) != 1) {
    library_->EVP_MD_CTX_free(context);
    return digest;
  }
  digest.library_ = library_.get();
  digest.context_ = context;
  return digest;
}

}  // namespace tq::cli
