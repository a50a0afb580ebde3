#include "tq/place/files_on_disk.h"

namespace tq::cli::disk {

// A source past the budget of open files, opened again at its turn the way
// the walk reached it: the folder named, followed, then each folder below
// it and the file from their parents, links followed only with
// --dereference. The caller checks that it is the file the walk opened.
host::Result<host::File> reopen(const host::Folder& base, bool dereference, const Source& source) {
  if (source.named) {
    return base.openAt(source.path, host::Follow::links);
  }
  const std::string& path = source.path;
  auto folder = base.folderAt(path.substr(0, source.namedSize));
  std::size_t start = source.namedSize;
  while (folder.ok()) {
    while (start < path.size() && path[start] == '/') {
      ++start;
    }
    const std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) {
      return folder.value.openAt(path.substr(start), dereference ? host::Follow::links : host::Follow::notLinks);
    }
    const std::string part = path.substr(start, slash - start);
    folder = dereference ? folder.value.folderAt(part) : folder.value.openBelow(part, false);
    start = slash + 1;
  }
  return {host::File{}, folder.error};
}

}  // namespace tq::cli::disk
