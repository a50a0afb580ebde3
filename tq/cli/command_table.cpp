// The one table of tq's commands: a command is a row here and a file in
// commands/, its options, its run and what its output carries together.
#include "tq/cli/commands.h"

namespace tq::cli {

namespace {

// Each row gives commandOf an options type and the three functions that take it, so a function
// written for another options type does not compile. A row holds only two strings and a pointer to
// BoundCommand's describe, which lets the table be constexpr; no options exist until describe is
// called. For list, that call makes a BoundCommand holding ListOptions and lets describeList bind
// the app's options to it; run later hands the same object to runList. The returned Invocation
// must therefore outlive the parse, which writes into it.
constexpr Command kCommands[] = {
    commandOf<ListOptions, describeList, runList, listOutput>("list", "List the members of a TQ file, one name a line"),
    commandOf<CheckOptions, describeCheck, runCheck, checkOutput>("check",
                                                                  "Read a TQ file whole and say whether it is sound"),
    commandOf<ExtractOptions, describeExtract, runExtract, extractOutput>(
        "extract", "Unpack the members of a TQ file, or the ones named"),
    commandOf<DiffOptions, describeDiff, runDiff, diffOutput>(
        "diff", "Compare a TQ file with a folder or with another TQ file"),
    commandOf<CreateOptions, describeCreate, runCreate, createOutput>("create",
                                                                      "Pack files and folders into a new TQ file"),
    commandOf<AddOptions, describeAdd, runAdd, addOutput>(
        "add", "Add files to a TQ file, replacing the members of their names"),
    commandOf<DeleteOptions, describeDelete, runDelete, deleteOutput>("delete", "Delete members from a TQ file"),
    commandOf<RenameOptions, describeRename, runRename, renameOutput>(
        "rename", "Rename a member, or a folder of members, of a TQ file"),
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

// The span views a static array, so it stays valid for the whole run, and it takes its length from
// the array: a new row needs no count changed.
std::span<const Command> commands() { return kCommands; }

}  // namespace tq::cli
