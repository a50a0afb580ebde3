// tq unmount: takes a tq mount away, and only a tq mount, once nothing in it
// is open; a mount whose process has died is cleared the same way. The
// folder is resolved once: what is unmounted is the mount checked there.
#include "host/mounts.h"
#include "tq/cli/commands.h"

namespace tq::cli {

int unmountFolder(Context& context, const UnmountOptions& options) {
  const std::string shown = shownPath(options.folder);
  auto held = host::HeldMount::hold(options.folder);
  if (!held.ok()) {
    return complain(context, "cannot read the mount table" + because(held.error));
  }
  const auto& found = held.value.mount();
  if (!found) {
    return complain(context, shown + " is not a tq mount: nothing is mounted there");
  }
  if (found->type != "fuse.tq") {
    return complain(context, shown + " is not a tq mount: its type is " + shownPath(found->type));
  }
  const host::Status done = held.value.unmountAndWait();
  if (done.error == EBUSY) {
    return complain(context, shown + " is busy");
  }
  if (done.error == ESTALE) {
    return complain(context, "cannot unmount " + shown + ": it changed while it was looked at, and stays mounted");
  }
  if (!done.ok()) {
    return complain(context, "cannot unmount " + shown + because(done.error));
  }
  return kSucceeded;
}

}  // namespace tq::cli
