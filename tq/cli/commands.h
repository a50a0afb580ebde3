// The tq commands, each a function of the context and its parsed options
// that returns the exit status.
#pragma once

#include <string>
#include <vector>

#include "format/code_page.h"
#include "tq/lib/archive.h"
#include "tq/cli/editing.h"
#include "tq/cli/messages.h"

namespace tq::cli {

enum class ListForm { names, long_, json };

struct ListOptions {
  format::CodePage codePage = format::CodePage::cp437;  // -e: the names' code page
  PageChoice pageChoice = PageChoice::defaulted;
  std::string archive;                // - for standard input
  std::vector<std::string> members;   // none: every member
  std::vector<std::string> excluded;  // --exclude's patterns
  ListForm form = ListForm::names;
  AskedLayout layout = AskedLayout::byRule;
};
int runList(Context& context, const ListOptions& options);

struct CheckOptions {
  format::CodePage codePage = format::CodePage::cp437;  // -e: the names' code page
  PageChoice pageChoice = PageChoice::defaulted;
  std::string archive;  // - for standard input
  AskedLayout layout = AskedLayout::byRule;
  bool salvage = false;  // also list what extract --salvage would take
};
int runCheck(Context& context, const CheckOptions& options);

struct ExtractOptions {
  format::CodePage codePage = format::CodePage::cp437;  // -e: the names' code page
  PageChoice pageChoice = PageChoice::defaulted;
  std::string archive;  // - for standard input
  std::vector<std::string> members;
  std::vector<std::string> excluded;
  std::string folder;  // empty: the current folder
  unsigned stripComponents = 0;
  bool keepExisting = false;      // -k: refuse the run
  bool skipOld = false;           // --skip-old-files: skip the member
  bool toStandardOutput = false;  // -O: the members' bytes on standard output, nothing on disk
  bool verbose = false;
  bool quiet = false;
  AskedLayout layout = AskedLayout::byRule;
  bool salvage = false;    // a damaged archive gives what of it is whole
  bool ownFolder = false;  // --folder: into a new folder named after the archive
};
int runExtract(Context& context, const ExtractOptions& options);

struct CreateOptions {
  format::CodePage codePage = format::CodePage::cp437;  // -e: the names' code page
  PageChoice pageChoice = PageChoice::defaulted;
  std::string archive;  // - for standard output
  std::vector<std::string> inputs;
  std::vector<std::string> lists;          // -T: files of names, "-" standard input
  std::string folder;                      // -C: where the inputs are found; empty: the current folder
  std::vector<std::string> excluded;       // matched against the stored names
  bool dereference = false;                // follow symbolic links below folders
  std::vector<std::string> substitutions;  // -s /OLD/NEW/[gp], the first that matches applying
  bool flatten = false;                    // every folder part dropped
  bool shortNames = false;                 // DOS short names for the names that do not fit
  bool framed = false;
  bool force = false;         // replace any regular file
  bool keepExisting = false;  // -k: replace nothing
  bool verbose = false;
  bool quiet = false;
};
int runCreate(Context& context, const CreateOptions& options);

struct ConvertOptions {
  format::CodePage codePage = format::CodePage::cp437;  // -e: the names' code page
  PageChoice pageChoice = PageChoice::defaulted;
  std::string source;                // - for standard input
  std::string target;                // - for standard output
  std::string format;                // --format: the target's format, "" for its extension's
  std::vector<std::string> members;  // none: every member
  std::vector<std::string> excluded;
  unsigned stripComponents = 0;
  std::vector<std::string> substitutions;  // for a TQ target, as create's
  bool flatten = false;
  bool shortNames = false;
  bool framed = false;
  bool force = false;
  bool keepExisting = false;  // -k: replace nothing
  bool verbose = false;
  bool quiet = false;
};
int runConvert(Context& context, const ConvertOptions& options);

struct MountOptions {
  format::CodePage codePage = format::CodePage::cp437;  // -e: the names' code page
  PageChoice pageChoice = PageChoice::defaulted;
  std::string archive;
  std::string folder;
  bool foreground = false;
  AskedLayout layout = AskedLayout::byRule;
};
int runMount(Context& context, const MountOptions& options);

struct UnmountOptions {
  std::string folder;
};
int runUnmount(Context& context, const UnmountOptions& options);

// tq add, delete and rename: the archive changed in place.
struct AddOptions {
  EditOptions edit;
  std::vector<std::string> inputs;
  std::vector<std::string> lists;  // -T
  std::string folder;              // -C
  std::vector<std::string> excluded;
  bool dereference = false;
  std::vector<std::string> substitutions;
  bool flatten = false;
  bool shortNames = false;
  bool keepExisting = false;  // -k: a name the archive holds is refused, not replaced
  bool verbose = false;       // the renames said
};
int runAdd(Context& context, const AddOptions& options);

struct DeleteOptions {
  EditOptions edit;
  std::vector<std::string> members;
};
int runDelete(Context& context, const DeleteOptions& options);

struct RenameOptions {
  EditOptions edit;
  std::string from;
  std::string to;
};
int runRename(Context& context, const RenameOptions& options);

// tq diff: statuses as diff's, 0 the same, 1 different, 2 trouble.
struct DiffOptions {
  format::CodePage codePage = format::CodePage::cp437;
  PageChoice pageChoice = PageChoice::defaulted;
  std::string archive;  // - for standard input
  std::string other;    // a folder, or another TQ file
  bool all = false;     // also the folder's files that no member names
  bool json = false;
  AskedLayout layout = AskedLayout::byRule;
};
int runDiff(Context& context, const DiffOptions& options);

}  // namespace tq::cli
