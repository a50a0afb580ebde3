// The copy on hosts without mapped windows and kernel copies: every route
// but the buffer is refused, and the buffer needs only what File offers.
#include "host/copy_job.h"

namespace tq::host {

Copier::State::~State() = default;

SourceFacts examineSource(File& from, Copier::State&) {
  SourceFacts facts;
  facts.regular = from.isRegular();
  facts.positioned = facts.regular;
  if (facts.regular) {
    const auto size = from.size();
    facts.size = size.ok() ? size.value : 0;
  }
  if (const auto identity = from.identity(); identity.ok()) {
    facts.identity = identity.value;
  }
  return facts;
}

RouteOutcome tryRoute(CopyJob&, Copier::State&, CopyRoute) { return RouteOutcome::refused; }

std::optional<std::uint64_t> targetPosition(File&) { return std::nullopt; }

}  // namespace tq::host
