// tq create: packs files, and the regular files below folders, into a new TQ
// file of either layout, byte for byte what tqmake or tqpak writes for the
// same names. Every name, size and limit is checked, and every member opened
// from the folder its walk found it in and looked at, before the archive's
// temporary file is created; a member stays open from that look to its copy
// where the budget of open files allows.
#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "format/archive_layout.h"
#include "format/layout.h"
#include "format/member_name.h"
#include "format/code_page.h"
#include "tq/cli/commands.h"
#include "tq/cli/disk_members.h"
#include "tq/lib/formats.h"
#include "tq/lib/packing.h"
#include "tq/lib/picking.h"
#include "tq/place/standard_streams.h"

namespace tq::cli {

// The walk and the files on disk, shared with tq add.
using namespace disk;

int runCreate(Context& context, const CreateOptions& options) {
  if (options.inputs.empty() && options.lists.empty()) {
    complain(context, "no files to store: name them, or a file that lists them with -T");
    return kUsage;
  }
  const ParsedRenaming renaming = parseRenaming(options.substitutions, options.flatten, options.shortNames);
  if (!renaming.problem.empty()) {
    complain(context, renaming.problem);
    return kUsage;
  }
  const auto named = formatByExtension(options.archive);
  if (named && *named != Format::tq) {
    complain(context, "will not write a TQ file named " + shownPath(options.archive) +
                          ": its extension names another format (tq convert writes it from a TQ file)");
    return kUsage;
  }
  const bool toOutput = isStandardStream(options.archive);
  const Target target = toOutput ? standardOutputTarget(context)
                                 : openTarget(context, options.archive, options.force, nullptr, options.keepExisting);
  if (target.status != kSucceeded) {
    return target.status;
  }
  std::vector<std::string> inputs = options.inputs;
  for (const std::string& list : options.lists) {
    if (readNameList(context, list, inputs) != kSucceeded) {
      return kFailed;
    }
  }
  const auto base = host::Folder::open(options.folder);
  if (!base.ok()) {
    return complain(context, "cannot open folder " + shownPath(options.folder) + because(base.error));
  }
  const std::size_t limit = host::openFileLimit();
  Walk walk{base.value,
            options,
            target.existing.kind == host::PathKind::regular ? target.existing.identity : host::FileIdentity{},
            false,
            {},
            limit > kOwnFiles ? limit - kOwnFiles : 0,
            0};
  Gathered gathered = gather(context, walk, inputs);
  std::vector<std::string> originals;
  if (gathered.status != kSucceeded ||
      fitAndEncode(context, renaming.renaming, options.verbose, options.codePage, gathered, originals) != kSucceeded) {
    return kFailed;
  }
  const Encoder encoded = [&](std::string_view text) { return format::encodeName(text, options.codePage); };
  const TooLongHint hint = [&](std::size_t k) { return tooLongHint(originals[k], renaming.renaming, encoded); };
  if (checkNames(context, walk, gathered, hint) != kSucceeded) {
    return kFailed;
  }
  FilesOnDisk members(context.copier, base.value, options.dereference, gathered, target.shown);
  const Destination destination = targetDestination(target);
  return writeTqFile(context, {destination, options.framed, options.verbose, options.quiet, true, {}}, members, {});
}

}  // namespace tq::cli
