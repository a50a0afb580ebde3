#include "tq/bridges/hash/hash.h"

namespace tq::cli {

std::optional<HashKind> hashNamed(std::string_view name) {
  for (const HashKind kind : {HashKind::md5, HashKind::sha1, HashKind::sha256}) {
    if (name == hashName(kind)) {
      return kind;
    }
  }
  return std::nullopt;
}

std::string_view hashName(HashKind kind) {
  switch (kind) {
    case HashKind::md5:
      return "md5";
    case HashKind::sha1:
      return "sha1";
    case HashKind::sha256:
      return "sha256";
  }
  return "sha256";
}

}  // namespace tq::cli
