// tq mount and tq unmount on a host built without libfuse3.
#include "tq/cli/commands.h"

namespace tq::cli {

int mountArchive(Context& context, const MountOptions&) {
  complain(context, "this tq was built without mount");
  return kUsage;
}

int unmountFolder(Context& context, const UnmountOptions&) {
  complain(context, "this tq was built without mount");
  return kUsage;
}

}  // namespace tq::cli
