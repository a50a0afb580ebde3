// The files on disk that tq create stores, and tq add: the walk of the
// names given (folders by their handles, each file opened from its own
// folder and looked at once) and the renaming options applied; the member
// source that copies them is tq/place/files_on_disk.h.
#pragma once

#include <string>
#include <vector>

#include "format/code_page.h"
#include "host/held_files.h"
#include "host/file.h"
#include "host/folder.h"
#include "tq/cli/commands.h"
#include "tq/place/files_on_disk.h"
#include "tq/place/context.h"
#include "tq/place/tq_file_writer.h"
#include "tq/words/packing.h"
#include "tq/lib/renaming.h"

namespace tq::cli::disk {

// What a walk through the files named needs: where they are found, the
// archive being written as the walk may meet it, and what to leave out.
struct Walk {
  const host::Folder& base;  // -C's folder, or the current one
  const CreateOptions& options;
  host::FileIdentity archive;  // when it exists
  bool rooted = false;         // a name lost its leading slash
  // The folders being walked, to refuse a link that leads back to one.
  std::vector<host::FileIdentity> above;
  // The files the walk opened, held for their copy while the budget of
  // open files allows, and how many it opened.
  host::HeldFiles& held;
  std::size_t opened = 0;
};

// Whether a path below -C's folder names the archive's path.
bool namesTheArchive(const Walk& walk, const std::string& path);

// The files the inputs name, and those below the folders they name.
Gathered gather(Context& context, Walk& walk, const std::vector<std::string>& inputs);

// The names as the renaming options leave them, encoded in the code page;
// a member -s leaves nothing of is left out. Originals keeps the names
// before, for the refusal of one still too long.
int fitAndEncode(Context& context, const Renaming& renaming, bool verbose, format::CodePage page, Gathered& gathered,
                 std::vector<std::string>& originals);

// A file named that is the archive being written, refused.
int refuseTheArchive(Context& context, const Walk& walk, const Gathered& gathered);
// That, then every problem of the names and limits.
int checkNames(Context& context, const Walk& walk, const Gathered& gathered, const TooLongHint& hint);

// The names of a -T file, one a line, a line's end of either host; "-" is
// standard input.
int readNameList(Context& context, const std::string& list, std::vector<std::string>& names);

}  // namespace tq::cli::disk
