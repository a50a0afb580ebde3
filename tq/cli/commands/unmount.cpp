// tq unmount: its options; the unmount is tq/cli/mount/unmounting.cpp
// where tq has libfuse3.
#include <CLI/CLI.hpp>

#include "tq/cli/commands.h"

namespace tq::cli {

void describeUnmount(CLI::App& unmount, UnmountOptions& options) {
  unmount.add_option("DIR", options.folder, "The folder")->required();
}

Output unmountOutput(const UnmountOptions&) { return {}; }

int runUnmount(Context& context, const UnmountOptions& options) { return unmountFolder(context, options); }

}  // namespace tq::cli
