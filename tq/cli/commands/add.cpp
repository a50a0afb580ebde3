// tq add: files, and the regular files below folders, stored after the last
// member of a TQ file, found and named as create finds and names them; a
// name the archive holds already replaces that member where it stands.
#include "format/code_page.h"
#include "format/member_name.h"
#include "tq/cli/commands.h"
#include "tq/cli/disk_members.h"
#include "tq/cli/editing.h"
#include "tq/lib/renaming.h"

namespace tq::cli {

int runAdd(Context& context, const AddOptions& options) {
  if (options.inputs.empty() && options.lists.empty()) {
    complain(context, "no files to add: name them, or a file that lists them with -T");
    return kUsage;
  }
  const ParsedRenaming renaming = parseRenaming(options.substitutions, options.flatten, options.shortNames);
  if (!renaming.problem.empty()) {
    complain(context, renaming.problem);
    return kUsage;
  }
  Edited edited = openForEditing(context, "add", options.edit);
  if (edited.status != kSucceeded) {
    return edited.status;
  }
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
  CreateOptions walked;
  walked.archive = options.edit.archive;
  walked.folder = options.folder;
  walked.excluded = options.excluded;
  walked.dereference = options.dereference;
  walked.framed = edited.framed;
  const auto identity = edited.opened.file.identity();
  const std::size_t limit = host::openFileLimit();
  disk::Walk walk{base.value, walked, identity.ok() ? identity.value : host::FileIdentity{},
                  false,      {},     limit > disk::kOwnFiles ? limit - disk::kOwnFiles : 0,
                  0};
  disk::Gathered gathered = disk::gather(context, walk, inputs);
  std::vector<std::string> originals;
  const format::CodePage page = edited.opened.archive.codePage;
  if (gathered.status != kSucceeded ||
      disk::fitAndEncode(context, renaming.renaming, options.verbose, page, gathered, originals) != kSucceeded ||
      disk::refuseTheArchive(context, walk, gathered) != kSucceeded) {
    return kFailed;
  }
  disk::FilesOnDisk files(context.copier, base.value, options.dereference, gathered, edited.target.shown);

  // Each file after the last member, or in the place of the last member of
  // its name.
  std::vector<EditedMember> members = keptMembers(edited.opened.archive);
  const std::size_t held = members.size();
  std::vector<std::string> problems;
  std::vector<std::string> replaced;
  std::vector<std::string> original(members.size());  // the name before renaming, for a hint
  for (std::size_t k = 0; k < files.members().size(); ++k) {
    const PackedMember& file = files.members()[k];
    const EditedMember added{file, false, k, true};
    const std::size_t same = lastOfName(members, file.name);
    if (same < held && members[same].fromArchive) {
      if (options.keepExisting) {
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
    original.push_back(originals[k]);
  }
  const Encoder encoded = [&](std::string_view text) { return format::encodeName(text, page); };
  const TooLongHint hint = [&](std::size_t k) { return tooLongHint(original[k], renaming.renaming, encoded); };
  if (problems.empty()) {
    for (const std::string& name : replaced) {
      note(context, "replacing member " + shownName(name) + " of " + edited.target.shown);
    }
  }
  return writeEdited(context, edited, options.edit, members, &files, std::move(problems), hint);
}

}  // namespace tq::cli
