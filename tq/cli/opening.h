// How a command opens the archive it reads: the file (or standard input),
// its reading, the code page settled, and every failure said.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/file.h"
#include "tq/cli/messages.h"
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
};

struct Opening {
  bool otherFormats = false;                            // the caller reads another format itself
  bool salvage = false;                                 // a damaged archive gives what of it is whole
  format::CodePage codePage = format::CodePage::cp437;  // the names are read in
  PageChoice pageChoice = PageChoice::given;            // (guessed: codePage is 437)
  bool writes = false;                                  // names are written: a guess must be sure
};

// Opens and reads the archive; a file that cannot be read, is not a TQ file
// or is damaged (without salvage, or beyond it) is reported, with status
// kFailed, and so is another format unless the caller reads it. The code
// page is settled as settleCodePage does.
OpenedArchive openTqArchive(Context& context, const std::string& path, AskedLayout asked, Opening opening = {});

// What extract says of another format: "x.zip is a zip archive: convert it
// first (...), or use a zip tool".
std::string otherFormatRefusal(const std::string& path, OtherFormat format);
// What every command says of a file that is neither.
std::string neitherSentence(const std::string& shown);

}  // namespace tq::cli
