// How a command opens the archive it reads: the file (or standard input),
// its reading, the code page settled, and every failure said.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/file.h"
#include "tq/place/context.h"
#include "tq/lib/archive.h"

namespace tq::cli {

struct OpenedArchive {
  host::File file;
  TqArchive archive;
  std::optional<OtherFormat> other;  // another format, taken where the caller reads them
  // With salvage: for each member, whether it is left out (its extent in
  // archive says where its bytes stop).
  std::vector<bool> leftOut;
  int status = kSucceeded;  // kFailed once the failure is reported
  // With judged: the file is no TQ file by its size word and names (and no
  // other format); archive is then empty.
  bool notTq = false;
};

// What a command takes of the archive it opens, and what it leaves to
// itself.
struct OpenPolicy {
  bool otherFormats = false;  // the caller reads another format itself
  // The caller judges what it finds (check): a file that is not a TQ file,
  // or one that is damaged, is given to it instead of refused.
  bool judged = false;
  bool salvage = false;                                 // a damaged archive gives what of it is whole
  format::CodePage codePage = format::CodePage::cp437;  // the names are read in
  PageChoice pageChoice = PageChoice::given;            // (guessed: codePage is 437)
  bool writes = false;                                  // names are written: a guess must be sure
};

// Opens and reads the archive, the one way every command does; a file that
// cannot be read is reported, with status kFailed, and so are, unless the
// policy gives them to the caller, one that is not a TQ file, is damaged
// (without salvage, or beyond it) or is another format. The code page is
// settled as settleCodePage does.
OpenedArchive openTqArchive(Context& context, const std::string& path, AskedLayout asked, OpenPolicy policy = {});

// What extract says of another format: "x.zip is a zip archive: convert it
// first (...), or use a zip tool".
std::string otherFormatRefusal(const std::string& path, OtherFormat format);
// What every command says of a file that is neither.
std::string neitherSentence(const std::string& shown);

}  // namespace tq::cli
