// tq create: packs files, and the regular files below folders, into a new TQ
// file of either layout, byte for byte what tqmake or tqpak writes for the
// same names. Every name, size and limit is checked, and every member opened
// from the folder its walk found it in and looked at, before the archive's
// temporary file is created; a member stays open from that look to its copy
// where the budget of open files allows.
#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>
#include <vector>

#include "format/archive_layout.h"
#include "format/layout.h"
#include "format/member_name.h"
#include "format/code_page.h"
#include "host/held_files.h"
#include "tq/cli/commands.h"
#include "tq/cli/disk_members.h"
#include "tq/lib/formats.h"
#include "tq/place/tq_file_writer.h"
#include "tq/lib/picking.h"
#include "tq/place/standard_streams.h"
#include <CLI/CLI.hpp>
#include "tq/cli/options.h"
#include "tq/words/packing.h"
#include "tq/words/renaming.h"

namespace tq::cli {

// The walk and the files on disk, shared with tq add.
using namespace disk;

int runCreate(Context& context, const CreateOptions& options) {
  if (options.inputs.empty() && options.lists.empty()) {
    complain(context, "no files to store: name them, or a file that lists them with -T");
    return kUsage;
  }
  const ParsedRenaming renaming = parseRenaming(options.substitutions, options.flatten, options.shortNames);
  if (renaming.fault != SubstitutionFault::none) {
    complain(context, substitutionFaultSentence(renaming.fault, renaming.faulty));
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
  // Each source by its place among the files held, once the walk has found
  // them all: one past the budget is opened again the way the walk reached it.
  std::vector<const Source*> bySlot;
  host::HeldFiles held(std::numeric_limits<std::size_t>::max(), kOwnFiles,
                       [&](std::size_t slot) { return reopen(base.value, options.dereference, *bySlot[slot]); });
  Walk walk{base.value,
            options,
            target.existing.kind == host::PathKind::regular ? target.existing.identity : host::FileIdentity{},
            false,
            {},
            held,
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
  bySlot.assign(walk.opened, nullptr);
  for (const Source& source : gathered.sources) {
    bySlot[source.slot] = &source;
  }
  FilesOnDisk members(context.copier, held, gathered, target.shown);
  const Destination destination = targetDestination(target);
  return writeTqFile(context,
                     {.destination = destination,
                      .framed = options.framed,
                      .verbose = options.verbose,
                      .quiet = options.quiet,
                      .namesChecked = true},
                     members, {});
}

void describeCreate(CLI::App& create, CreateOptions& options) {
  create.add_flag("--framed", options.framed, "Write tqpak's framed layout instead of the plain one");
  auto* force = create.add_flag("--force", options.force, "Replace the target even if it is not a TQ file");
  create
      .add_flag("-k,--keep-old-files", options.keepExisting,
                "Refuse the run, before any write, if the target exists; never replace it")
      ->excludes(force);
  create.add_flag("-v", options.verbose, "Print each name as its member is written");
  create.add_flag("-q", options.quiet, "Show no progress");
  create.add_option("-C", options.folder, "Find the files in this folder (ARCHIVE and -T stay where tq started)")
      ->type_name("DIR");
  create
      .add_option("-T,--files-from", options.lists,
                  "Add the files named in this file, one a line (- reads standard input)")
      ->type_name("FILE")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  addExcludeOption(create, options.excluded, "files");
  create.add_flag("--dereference", options.dereference, "Follow symbolic links, storing what they lead to");
  addRenamingOptions(create, options.substitutions, options.flatten, options.shortNames);
  addCodePageOption(create, options.codePage, options.pageChoice, false);
  create.add_option("ARCHIVE", options.archive, "The TQ file to write, - for standard output")->required();
  create.add_option("FILE", options.inputs, "Files, and folders whose files are added");
}

Output createOutput(const CreateOptions& options) {
  const bool carriesData = isStandardStream(options.archive);
  return {.isResult = carriesData || options.verbose, .carriesData = carriesData};
}

}  // namespace tq::cli
