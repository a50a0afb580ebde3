// tq rename: one member, or one folder (every member below it), given a new
// name where it stands; no member's bytes change, but every one is copied
// once the directory has changed.
#include <optional>
#include <string>

#include "format/code_page.h"
#include "format/member_name.h"
#include "tq/cli/commands.h"
#include "tq/cli/editing.h"
#include "tq/lib/picking.h"
#include <CLI/CLI.hpp>
#include "tq/cli/options.h"
#include "tq/words/names.h"

namespace tq::cli {
namespace {

// The name without trailing slashes of either kind.
std::string withoutTrailingSlashes(std::string name) {
  while (!name.empty() && format::isSeparator(name.back())) {
    name.pop_back();
  }
  return name;
}

// Whether the name lies below the folder, compared as picking compares
// names; the rest of the name after the folder and its separator.
std::optional<std::string_view> below(std::string_view name, const std::string& foldedFolder) {
  const std::string folded = format::foldedName(name, true);
  if (folded.size() <= foldedFolder.size() + 1 || !folded.starts_with(foldedFolder) ||
      folded[foldedFolder.size()] != '/') {
    return std::nullopt;
  }
  return name.substr(foldedFolder.size() + 1);
}

}  // namespace

int runRename(Context& context, const RenameOptions& options) {
  const std::string from = withoutTrailingSlashes(storedPath(options.from).path);
  const std::string to = withoutTrailingSlashes(storedPath(options.to).path);
  if (from.empty() || to.empty()) {
    complain(context, "tq rename takes the name of a member or a folder, and its new name");
    return kUsage;
  }
  Edited edited = openForEditing(context, "rename", options.edit);
  if (edited.status != kSucceeded) {
    return edited.status;
  }
  const format::CodePage page = edited.opened.archive.codePage;
  std::vector<EditedMember> members = keptMembers(edited.opened.archive);
  std::vector<std::size_t> renamed;
  const std::size_t same = lastOfName(members, from);
  std::vector<std::string> problems;
  const auto rename = [&](EditedMember& member, const std::string& name) {
    const auto stored = format::encodeName(name, page);
    if (!stored) {
      problems.push_back("cannot store " + shownPath(name) + ": " + notSpelledBy(page));
      return;
    }
    member.packed.name = name;
    member.packed.stored = *stored;
    member.named = true;
  };
  if (same < members.size()) {
    rename(members[same], to);
  } else {
    const std::string folder = format::foldedName(from, true);
    for (EditedMember& member : members) {
      if (const auto rest = below(member.packed.name, folder)) {
        // The separator the member was stored with stays.
        const char separator = member.packed.name[member.packed.name.size() - rest->size() - 1];
        rename(member, to + separator + std::string(*rest));
        renamed.push_back(member.index);
      }
    }
    if (renamed.empty()) {
      return complain(context, edited.target.shown + " holds no member " + shownPath(options.from));
    }
  }
  return writeEdited(context, edited, options.edit, members, nullptr, std::move(problems));
}

void describeRename(CLI::App& rename, RenameOptions& options) {
  addCodePageOption(rename, options.edit.codePage, options.edit.pageChoice, true);
  describeEditing(rename, options.edit);
  rename.add_option("OLD", options.from, "The member, or the folder, to rename")->required();
  rename.add_option("NEW", options.to, "Its new name")->required();
}

Output renameOutput(const RenameOptions&) { return {}; }

}  // namespace tq::cli
