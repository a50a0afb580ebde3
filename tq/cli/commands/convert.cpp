// tq convert: its options; the conversion is tq/cli/convert/converting.cpp
// where tq has libarchive.
#include <CLI/CLI.hpp>

#include "tq/cli/commands.h"
#include "tq/cli/options.h"
#include "tq/lib/formats.h"
#include "tq/place/standard_streams.h"
#include "tq/words/formats.h"

namespace tq::cli {

// Binds convert's command line to ConvertOptions, works out what standard output will carry, and
// hands the run to convertArchive. CLI11 keeps references to the fields and fills them while
// parsing, after this function has returned, so options must outlive the parse; the other two
// functions read meaningful values only after it.
void describeConvert(CLI::App& convert, ConvertOptions& options) {
  convert.add_flag("--framed", options.framed, "A TQ target in the framed layout");
  // Kept so that -k can exclude it: giving both is a parse error.
  auto* force = convert.add_flag("--force", options.force, "Replace the target even if it is not an archive");
  convert
      .add_flag("-k,--keep-old-files", options.keepExisting,
                "Refuse the run, before any write, if the target exists; never replace it")
      ->excludes(force);
  convert.add_flag("-v", options.verbose, "Print each name as its member is written");
  convert.add_flag("-q", options.quiet, "Show no progress");
  addStripOption(convert, options.stripComponents);
  addExcludeOption(convert, options.excluded, "members");
  addRenamingOptions(convert, options.substitutions, options.flatten, options.shortNames);
  addCodePageOption(convert, options.codePage, options.pageChoice, true);
  const std::string extensions = extensionList();
  // The check runs during parsing, so an extension formatByName does not know never reaches
  // runConvert.
  convert
      .add_option("--format", options.format,
                  "Write this format, named by one of the extensions below, whatever the target's name (needed for -)")
      ->type_name("EXT")
      ->check(takes("an extension convert knows (" + extensions + ")",
                    [](const std::string& value) { return formatByName(value).has_value(); }));
  // Positionals fill in the order they are added: SOURCE, then TARGET, then MEMBER.
  convert.add_option("SOURCE", options.source, "The archive to read, - for standard input")->required();
  convert.add_option("TARGET", options.target, "The archive to write, - for standard output")->required();
  convert.add_option("MEMBER", options.members, kMemberHelp);
  convert.footer("The extensions convert knows: " + extensions + ".");
}

Output convertOutput(const ConvertOptions& options) {
  const bool carriesData = isStandardStream(options.target);
  // With TARGET as -, both are true even without -v; with a named target, -v makes only isResult
  // true.
  return {.isResult = carriesData || options.verbose, .carriesData = carriesData};
}

int runConvert(Context& context, const ConvertOptions& options) { return convertArchive(context, options); }

}  // namespace tq::cli
