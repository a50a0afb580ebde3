// tq add: files, and the regular files below folders, stored after the last
// member of a TQ file, found and named as create finds and names them; a
// name the archive holds already replaces that member where it stands.
#include <limits>
#include <vector>

#include "format/code_page.h"
#include "host/held_files.h"
#include "format/member_name.h"
#include "tq/cli/commands.h"
#include "tq/cli/disk_members.h"
#include "tq/cli/editing.h"
#include "tq/lib/renaming.h"
#include "tq/words/renaming.h"
#include <CLI/CLI.hpp>
#include "tq/cli/options.h"

namespace tq::cli {

// Works in stages: the usage checks, the opening of the archive, the walk over the disk, then a
// merge of the files found into the list of kept members, which writeEdited gets in one call.
// Mistakes in the command line itself return kUsage, before the archive is opened; later failures
// return kFailed or the status of the step that failed.
int runAdd(Context& context, const AddOptions& options) {
  if (options.inputs.empty() && options.lists.empty()) {
    complain(context, "no files to add: name them, or a file that lists them with -T");
    return kUsage;
  }
  const ParsedRenaming renaming = parseRenaming(options.substitutions, options.flatten, options.shortNames);
  if (renaming.fault != SubstitutionFault::none) {
    complain(context, substitutionFaultSentence(renaming.fault, renaming.faulty));
    return kUsage;
  }
  Edited edited = openForEditing(context, "add", options.edit);
  if (edited.status != kSucceeded) {
    return edited.status;
  }
  // A copy, because options is const and the names read from the -T lists join those of the
  // command line.
  std::vector<std::string> inputs = options.inputs;
  for (const std::string& list : options.lists) {
    if (disk::readNameList(context, list, inputs) != kSucceeded) {
      return kFailed;
    }
  }
  const auto base = host::Folder::open(options.folder);
  if (!base.ok()) {
    return complain(context, "cannot open folder " + shownPath(options.folder) + because(base.error));
  }
  // The walk takes create's options, so the fields that matter to it are carried over and the rest
  // keep their defaults. framed comes from the archive as opened, since add has no such option of
  // its own.
  CreateOptions walked;
  walked.archive = options.edit.archive;
  walked.folder = options.folder;
  walked.excluded = options.excluded;
  walked.dereference = options.dereference;
  walked.framed = edited.framed;
  const auto identity = edited.opened.file.identity();
  // Each source by its place among the files held, once the walk has found
  // them all: one past the budget is opened again the way the walk reached it.
  std::vector<const disk::Source*> bySlot;
  // The lambda holds bySlot by reference while it is still empty. No slot may be reopened before
  // the walk has ended and bySlot is filled below, or the index would run past its end.
  host::HeldFiles heldFiles(std::numeric_limits<std::size_t>::max(), disk::kOwnFiles, [&](std::size_t slot) {
    return disk::reopen(base.value, options.dereference, *bySlot[slot]);
  });
  disk::Walk walk{base.value, walked, identity.ok() ? identity.value : host::FileIdentity{}, false, {}, heldFiles, 0};
  disk::Gathered gathered = disk::gather(context, walk, inputs);
  // Filled by fitAndEncode with the names before renaming, in step with the gathered files:
  // originals[k] belongs to files.members()[k].
  std::vector<std::string> originals;
  const format::CodePage page = edited.opened.archive.codePage;
  if (gathered.status != kSucceeded ||
      disk::fitAndEncode(context, renaming.renaming, options.verbose, page, gathered, originals) != kSucceeded ||
      disk::refuseTheArchive(context, walk, gathered) != kSucceeded) {
    return kFailed;
  }
  // Sized by the slots the walk opened, not by the number of sources, so a slot without a source
  // stays null. The pointers lead into gathered.sources, which must not grow or move from here on.
  bySlot.assign(walk.opened, nullptr);
  for (const disk::Source& source : gathered.sources) {
    bySlot[source.slot] = &source;
  }
  disk::FilesOnDisk files(context.copier, heldFiles, gathered, edited.target.shown);

  // Each file after the last member, or in the place of the last member of
  // its name.
  std::vector<EditedMember> members = keptMembers(edited.opened.archive);
  // Taken before the loop adds anything: places below held came from the archive's own list, those
  // from held on are files appended in this run.
  const std::size_t held = members.size();
  std::vector<std::string> problems;
  std::vector<std::string> replaced;
  std::vector<std::string> original(members.size());  // the name before renaming, for a hint
  for (std::size_t k = 0; k < files.members().size(); ++k) {
    const PackedMember& file = files.members()[k];
    const EditedMember added{file, false, k, true};
    // With A, B, A in the archive, held is 3: adding A finds place 2 and replaces it, leaving the
    // first A, while adding C appends at place 3. A match at held or later is a file of this run,
    // not a member to replace.
    const std::size_t same = lastOfName(members, file.name);
    if (same < held && members[same].fromArchive) {
      if (options.keepExisting) {
        // Collected rather than returned at once, so that writeEdited gets every clash of the run
        // together.
        problems.push_back("will not replace member " + shownName(members[same].packed.name) + " of " +
                           edited.target.shown + ": it exists (-k)");
        continue;
      }
      replaced.push_back(members[same].packed.name);
      members[same] = added;
      original[same] = originals[k];
      continue;
    }
    members.push_back(added);
    // original grows with members on each append, because the hint below looks up a name by its
    // place in members.
    original.push_back(originals[k]);
  }
  // The length that counts is that of the name encoded in the archive's page, so the hint measures
  // with the same encoding.
  const Encoder encoded = [&](std::string_view text) { return format::encodeName(text, page); };
  const TooLongHint hint = [&](std::size_t k) { return tooLongHint(original[k], renaming.renaming, encoded); };
  const int written = writeEdited(context, edited, options.edit, members, &files, std::move(problems), hint);
  // Said once done: a refusal replaces nothing.
  if (written == kSucceeded) {
    for (const std::string& name : replaced) {
      note(context, "replaced member " + shownName(name) + " of " + edited.target.shown);
    }
  }
  return written;
}

void describeAdd(CLI::App& add, AddOptions& options) {
  add.add_flag("-k,--keep-old-files", options.keepExisting,
               "Refuse the run if the archive holds a name already, instead of replacing that member");
  add.add_flag("-v", options.verbose, "Print each name the renaming options change");
  add.add_option("-C", options.folder, "Find the files in this folder (ARCHIVE and -T stay where tq started)")
      ->type_name("DIR");
  // Each -T takes exactly one value, so in "-T names.txt A.TXT" the second word stays a FILE to
  // add; TakeAll keeps the values of a repeated -T instead of just one.
  add.add_option("-T,--files-from", options.lists,
                 "Add the files named in this file, one a line (- reads standard input)")
      ->type_name("FILE")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  addExcludeOption(add, options.excluded, "files");
  add.add_flag("--dereference", options.dereference, "Follow symbolic links, storing what they lead to");
  addRenamingOptions(add, options.substitutions, options.flatten, options.shortNames);
  // Bound to the fields in options.edit, the part that openForEditing is given.
  addCodePageOption(add, options.edit.codePage, options.edit.pageChoice, true);
  describeEditing(add, options.edit);
  add.add_option("FILE", options.inputs, "Files, and folders whose files are added");
}

// The defaults: standard output carries neither a result nor data, and a refused run ends with
// kFailed.
Output addOutput(const AddOptions&) { return {}; }

}  // namespace tq::cli
