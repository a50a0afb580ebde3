// The copy on hosts without mapped windows and kernel copies: chooseRoute
// sends every copy through the buffer, which needs only what File offers.
#include "host/copy_job.h"

namespace tq::host {

Copier::State::~State() = default;

SourceFacts examineSource(CopyJob& job, Copier::State&) {
  SourceFacts facts;
  facts.regular = job.from.isRegular();
  facts.positioned = facts.regular;
  if (facts.regular) {
    const auto size = job.from.size();
    facts.size = size.ok() ? size.value : 0;
  }
  return facts;
}

void copyByRoute(CopyJob&, Copier::State&, CopyRoute) {}

std::uint64_t targetPosition(File&) { return 1; }

}  // namespace tq::host
