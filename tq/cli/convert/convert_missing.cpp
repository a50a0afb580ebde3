// tq convert, and tq list and check of another format, on a host built
// without libarchive.
#include "tq/cli/commands.h"
#include "tq/cli/convert/other_format.h"
#include "tq/words/formats.h"

namespace tq::cli {
namespace {

int cannotRead(Context& context, const std::string& shown, OtherFormat format) {
  return complain(context,
                  shown + " is " + anArchiveOf(format) + ", which this tq, built without libarchive, cannot read");
}

}  // namespace

int listOther(Context& context, host::File&, OtherFormat format, const ListOptions& options) {
  return cannotRead(context, shownPath(options.archive), format);
}

int checkOther(Context& context, host::File&, OtherFormat format, const std::string& shown, format::CodePage) {
  return cannotRead(context, shown, format);
}

int convertArchive(Context& context, const ConvertOptions&) {
  complain(context, "convert is not available: this tq was built without libarchive");
  return kUsage;
}

}  // namespace tq::cli
