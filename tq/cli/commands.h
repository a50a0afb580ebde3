// The tq commands: each a function of the context and its parsed options
// that returns the exit status, and a row of the one table of commands
// (tq/cli/command_table.cpp) that names it, describes its options and says
// what its standard output carries.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "format/code_page.h"
#include "tq/lib/archive.h"
#include "tq/cli/editing.h"
#include "tq/place/context.h"

namespace CLI {
class App;
}  // namespace CLI

namespace tq::cli {

// What a command's standard output carries, as parsed.
struct Output {
  // Its result (a listing, a check, the names -v prints): a closed standard
  // output is refused before anything is read.
  bool isResult = false;
  // An archive or a member's bytes: what say() writes goes to standard error.
  bool carriesData = false;
  // The status of a run refused before it starts (a closed standard output
  // where it carries the result): diff's trouble is 2, not its 1.
  int refused = kFailed;
};

// A command as parsed: its options bound to values, ready to run.
class Invocation {
 public:
  virtual ~Invocation() = default;
  virtual int run(Context& context) const = 0;
  virtual Output output() const = 0;
};

// A row of the table: a command's name and summary as the help gives them,
// and what describes its options on its CLI11 app, bound to an invocation
// that runs it.
struct Command {
  const char* name;
  const char* summary;
  std::unique_ptr<Invocation> (*describe)(CLI::App& app);
};

template <class Options, void (*Describe)(CLI::App&, Options&), int (*Run)(Context&, const Options&),
          Output (*Says)(const Options&)>
class BoundCommand final : public Invocation {
 public:
  static std::unique_ptr<Invocation> describe(CLI::App& app) {
    auto bound = std::make_unique<BoundCommand>();
    Describe(app, bound->options_);
    return bound;
  }
  int run(Context& context) const override { return Run(context, options_); }
  Output output() const override { return Says(options_); }

 private:
  Options options_;
};

// The row of a command made of its four parts, none of which may be left out.
template <class Options, void (*Describe)(CLI::App&, Options&), int (*Run)(Context&, const Options&),
          Output (*Says)(const Options&)>
constexpr Command commandOf(const char* name, const char* summary) {
  return {name, summary, &BoundCommand<Options, Describe, Run, Says>::describe};
}

// Every command, in the order the help lists them.
std::span<const Command> commands();

enum class ListForm { names, long_, json };

struct ListOptions {
  format::CodePage codePage = format::CodePage::cp437;  // -e: the names' code page
  PageChoice pageChoice = PageChoice::defaulted;
  std::string archive;                // - for standard input
  std::vector<std::string> members;   // none: every member
  std::vector<std::string> excluded;  // --exclude's patterns
  ListForm form = ListForm::names;
  AskedLayout layout = AskedLayout::byRule;
  std::string hash;  // --hash: md5, sha1 or sha256; "" for none
};
void describeList(CLI::App& app, ListOptions& options);
Output listOutput(const ListOptions& options);
int runList(Context& context, const ListOptions& options);

struct CheckOptions {
  format::CodePage codePage = format::CodePage::cp437;  // -e: the names' code page
  PageChoice pageChoice = PageChoice::defaulted;
  std::string archive;  // - for standard input
  AskedLayout layout = AskedLayout::byRule;
  bool salvage = false;  // also list what extract --salvage would take
  bool json = false;     // one JSON object: verdict, findings, damage map
  std::string hash;      // --hash: md5, sha1 or sha256; "" for none
};
void describeCheck(CLI::App& app, CheckOptions& options);
Output checkOutput(const CheckOptions& options);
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
void describeExtract(CLI::App& app, ExtractOptions& options);
Output extractOutput(const ExtractOptions& options);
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
void describeCreate(CLI::App& app, CreateOptions& options);
Output createOutput(const CreateOptions& options);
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
void describeConvert(CLI::App& app, ConvertOptions& options);
Output convertOutput(const ConvertOptions& options);
int runConvert(Context& context, const ConvertOptions& options);
// The conversion, where tq has libarchive (a refusal where it has not).
int convertArchive(Context& context, const ConvertOptions& options);

struct MountOptions {
  format::CodePage codePage = format::CodePage::cp437;  // -e: the names' code page
  PageChoice pageChoice = PageChoice::defaulted;
  std::string archive;
  std::string folder;
  bool foreground = false;
  AskedLayout layout = AskedLayout::byRule;
};
void describeMount(CLI::App& app, MountOptions& options);
Output mountOutput(const MountOptions& options);
int runMount(Context& context, const MountOptions& options);
// The mount, where tq has libfuse3 (a refusal where it has not).
int mountArchive(Context& context, const MountOptions& options);

struct UnmountOptions {
  std::string folder;
};
void describeUnmount(CLI::App& app, UnmountOptions& options);
Output unmountOutput(const UnmountOptions& options);
int runUnmount(Context& context, const UnmountOptions& options);
int unmountFolder(Context& context, const UnmountOptions& options);

struct IdentifyOptions {
  std::vector<std::string> paths;
  bool recursive = false;    // -r: the files below each folder
  bool dereference = false;  // follow symbolic links
  bool json = false;
  std::string hash;  // --hash: each file's checksum, md5, sha1 or sha256; "" for none
};
void describeIdentify(CLI::App& app, IdentifyOptions& options);
Output identifyOutput(const IdentifyOptions& options);
int runIdentify(Context& context, const IdentifyOptions& options);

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
void describeAdd(CLI::App& app, AddOptions& options);
Output addOutput(const AddOptions& options);
int runAdd(Context& context, const AddOptions& options);

struct DeleteOptions {
  EditOptions edit;
  std::vector<std::string> members;
};
void describeDelete(CLI::App& app, DeleteOptions& options);
Output deleteOutput(const DeleteOptions& options);
int runDelete(Context& context, const DeleteOptions& options);

struct RenameOptions {
  EditOptions edit;
  std::string from;
  std::string to;
};
void describeRename(CLI::App& app, RenameOptions& options);
Output renameOutput(const RenameOptions& options);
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
void describeDiff(CLI::App& app, DiffOptions& options);
Output diffOutput(const DiffOptions& options);
int runDiff(Context& context, const DiffOptions& options);

}  // namespace tq::cli
