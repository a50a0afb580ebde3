/*
 * Lowers the soft limit on address space while an AddressSpaceCap lives and puts the old one back
 * when it is destroyed. The constructor adds the room to what the process has mapped; if a step
 * fails, capped_ stays false and the destructor changes nothing. The limit belongs to the whole
 * process, so it binds every thread.
 */
#include "host/address_space.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define TQ_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define TQ_SHADOW_MEMORY 1
#endif
#endif

namespace tq::host {

#if defined(__linux__) && !defined(TQ_SHADOW_MEMORY)
namespace {

// The bytes the process's mappings take, from /proc; 0 if unread.
std::uint64_t heldNow() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) {
    return 0;
  }
  unsigned long long pages = 0;
  const bool read = std::fscanf(statm, "%llu", &pages) == 1;
  (void)std::fclose(statm);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  // The first field of statm counts pages: 1000 pages of 4096 bytes are 4096000 bytes.
  return read && pageSize > 0 ? pages * static_cast<std::uint64_t>(pageSize) : 0;
}

}  // namespace

AddressSpaceCap::AddressSpaceCap(std::uint64_t room) {
  rlimit limit{};
  const std::uint64_t held = heldNow();
  if (held == 0 || ::getrlimit(RLIMIT_AS, &limit) != 0) {
    return;
  }
  const std::uint64_t wanted = held + room;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= wanted) {
    return;  // already as low
  }
  before_ = limit.rlim_cur;
  limit.rlim_cur = static_cast<rlim_t>(wanted);
  capped_ = ::setrlimit(RLIMIT_AS, &limit) == 0;
}

AddressSpaceCap::~AddressSpaceCap() {
  rlimit limit{};
  // Reads the limit again so that the hard limit goes back as it stands now and only the soft one
  // changes.
  if (capped_ && ::getrlimit(RLIMIT_AS, &limit) == 0) {
    limit.rlim_cur = static_cast<rlim_t>(before_);
    (void)::setrlimit(RLIMIT_AS, &limit);
  }
}
#else
// Nothing capped, nothing to put back.
AddressSpaceCap::AddressSpaceCap(std::uint64_t) {
  (void)capped_;
  (void)before_;
}
AddressSpaceCap::~AddressSpaceCap() = default;
#endif

}  // namespace tq::host
