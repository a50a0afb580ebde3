// tq convert on a host built without libarchive.
#include "tq/commands.h"

namespace tq::cli {

int runConvert(Context& context, const ConvertOptions&) {
  complain(context, "convert is not available: this tq was built without libarchive");
  return kUsage;
}

}  // namespace tq::cli
