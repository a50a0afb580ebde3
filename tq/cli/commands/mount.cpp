// tq mount: its options; the mount is tq/cli/mount/mounting.cpp where tq
// has libfuse3.
#include <CLI/CLI.hpp>

#include "tq/cli/commands.h"
#include "tq/cli/options.h"

namespace tq::cli {

// Declares the options of the mount command and passes the parsed result straight to mountArchive,
// whose status becomes the command's own. The parser fills options when it parses, so they must
// outlive it; archive and folder are both required, in that order.
void describeMount(CLI::App& mount, MountOptions& options) {
  mount.add_flag("-f", options.foreground, "Stay in the foreground until unmounted or interrupted");
  addLayoutOption(mount, options.layout);
  addCodePageOption(mount, options.codePage, options.pageChoice, true);
  mount.add_option("ARCHIVE", options.archive, "The TQ file")->required();
  mount.add_option("DIR", options.folder, "The folder to mount it on")->required();
}

Output mountOutput(const MountOptions&) { return {}; }

int runMount(Context& context, const MountOptions& options) { return mountArchive(context, options); }

}  // namespace tq::cli
