// The copy on hosts without mapped windows and kernel copies: chooseRoute
// sends every copy through the buffer, which needs only what File offers.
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

void copyByRoute(CopyJob&, Copier::State&, CopyRoute) {}

std::uint64_t targetPosition(File&) { return 1; }

}  // namespace tq::host
