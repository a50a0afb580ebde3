// tq unmount: takes a tq mount away, and only a tq mount, once nothing in it
// is open; a mount whose process has died is cleared the same way.
#include "host/mounts.h"
#include "tq/commands.h"

namespace tq::cli {

int runUnmount(Context& context, const UnmountOptions& options) {
  const std::string shown = shownPath(options.folder);
  const auto found = host::mountAt(options.folder);
  if (!found.ok()) {
    return complain(context, "cannot read the mount table" + because(found.error));
  }
  if (!found.value) {
    return complain(context, shown + " is not a tq mount: nothing is mounted there");
  }
  if (found.value->type != "fuse.tq") {
    return complain(context, shown + " is not a tq mount: its type is " + shownPath(found.value->type));
  }
  const host::Status done = host::unmountAndWait(found.value->point);
  if (done.error == EBUSY) {
    return complain(context, shown + " is busy");
  }
  if (!done.ok()) {
    return complain(context, "cannot unmount " + shown + because(done.error));
  }
  return kSucceeded;
}

}  // namespace tq::cli
