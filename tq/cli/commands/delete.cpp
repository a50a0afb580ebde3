// tq delete: members of a TQ file left out of it, picked as extract picks
// them (a name, a folder, a pattern); an argument that picks nothing is an
// error naming it, and nothing is written.
#include "tq/cli/commands.h"
#include "tq/cli/editing.h"
#include "tq/words/picking.h"
#include "tq/lib/picking.h"
#include <CLI/CLI.hpp>
#include "tq/cli/options.h"

namespace tq::cli {

int runDelete(Context& context, const DeleteOptions& options) {
  Edited edited = openForEditing(context, "delete", options.edit);
  if (edited.status != kSucceeded) {
    return edited.status;
  }
  const TqArchive& archive = edited.opened.archive;
  const Picked picked = pickMembers(archive.members, options.members, {});
  if (reportAll(context, unpickedProblems(edited.target.shown, options.members, picked)) != kSucceeded) {
    return kFailed;
  }
  std::vector<EditedMember> members;
  for (EditedMember& member : keptMembers(archive)) {
    if (!picked.taken[member.index]) {
      members.push_back(std::move(member));
    }
  }
  return writeEdited(context, edited, options.edit, members, nullptr, {});
}

void describeDelete(CLI::App& del, DeleteOptions& options) {
  addCodePageOption(del, options.edit.codePage, options.edit.pageChoice, true);
  describeEditing(del, options.edit);
  del.add_option("MEMBER", options.members, kMemberHelp)->required();
}

Output deleteOutput(const DeleteOptions&) { return {}; }

}  // namespace tq::cli
