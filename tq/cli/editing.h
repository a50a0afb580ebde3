// What tq add, delete and rename share: the archive read and refused as
// extract refuses it, the new list of members (those kept, copied from their
// byte ranges in the archive, and files from disk), every check before the
// first write, and the new archive written next to the old one through the
// one writer and put in its place with its mode and owner.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tq/place/context.h"
#include "tq/cli/opening.h"
#include "tq/place/tq_file_writer.h"
#include "tq/words/packing.h"
#include "tq/place/writing.h"

namespace CLI {
class App;
}  // namespace CLI

namespace tq::cli {

struct EditOptions {
  std::string archive;
  AskedLayout layout = AskedLayout::byRule;
  format::CodePage codePage = format::CodePage::cp437;
  PageChoice pageChoice = PageChoice::defaulted;
  bool quiet = false;  // no progress line
};

// -q, --layout and ARCHIVE, which add, delete and rename share.
void describeEditing(CLI::App& command, EditOptions& edit);

// The archive opened to be changed, and the name it goes back to.
struct Edited {
  OpenedArchive opened;
  Target target;
  bool framed = false;  // the layout it keeps
  int status = kSucceeded;
};

// Opens and reads the archive (standard input is a usage error: there is no
// file to change) and judges its name as create judges a target it
// replaces, a read-only archive refused.
Edited openForEditing(Context& context, const std::string& command, const EditOptions& options);

// One member of the new archive: a member kept from the archive (under its
// own name or a new one), or a file from another source.
struct EditedMember {
  PackedMember packed;
  bool fromArchive = true;
  std::size_t index = 0;  // the archive's member, or the other source's
  bool named = false;     // a name the archive did not hold: judged by the name policy
};

// The members of the archive as they stand.
std::vector<EditedMember> keptMembers(const TqArchive& archive);

// The index of the last member whose name is the same once ASCII case and
// kind of slash are folded, or members.size().
std::size_t lastOfName(const std::vector<EditedMember>& members, std::string_view name);

// Writes the new archive: the problems given, those of the new names and
// the layout's limits and rule, reported together before the first write;
// then the new archive, synced, put in the old one's place. other supplies
// the members not from the archive (nullptr where there are none).
int writeEdited(Context& context, Edited& edited, const EditOptions& options, const std::vector<EditedMember>& members,
                MemberSource* other, std::vector<std::string> problems, const TooLongHint& hint = {});

}  // namespace tq::cli
