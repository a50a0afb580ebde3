// The one table of tq's commands: a command is a row here and a file in
// commands/, its options, its run and what its output carries together.
#include "tq/cli/commands.h"

namespace tq::cli {

namespace {

constexpr Command kCommands[] = {
    commandOf<ListOptions, describeList, runList, listOutput>("list", "List the members of a TQ file, one name a line"),
    commandOf<CheckOptions, describeCheck, runCheck, checkOutput>("check",
                                                                  "Read a TQ file whole and say whether it is sound"),
    commandOf<ExtractOptions, describeExtract, runExtract, extractOutput>(
        "extract", "Unpack the members of a TQ file, or the ones named"),
    commandOf<CreateOptions, describeCreate, runCreate, createOutput>("create",
                                                                      "Pack files and folders into a new TQ file"),
    commandOf<ConvertOptions, describeConvert, runConvert, convertOutput>(
        "convert", "Convert between TQ and tar, zip, 7z or cpio, chosen by the target's extension"),
    commandOf<MountOptions, describeMount, runMount, mountOutput>(
        "mount", "Show a TQ file as a read-only folder until unmounted"),
    commandOf<UnmountOptions, describeUnmount, runUnmount, unmountOutput>("unmount",
                                                                          "Unmount a folder that tq mount made"),
    commandOf<IdentifyOptions, describeIdentify, runIdentify, identifyOutput>(
        "identify", "Say of each file whether it is a TQ file, how sure tq is, or which archive it is"),
};

}  // namespace

std::span<const Command> commands() { return kCommands; }

}  // namespace tq::cli
