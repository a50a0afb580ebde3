// Windows side of host/paths.h, through the ANSI calls the rest of host/
// uses.
#include <windows.h>

#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/paths.h"
#include "host/windows_errors.h"

namespace tq::host {
namespace {}  // namespace

// Lists folders, makes and removes names, and finds the temporary and program folders through ANSI
// Win32 calls. Where a Win32 failure is reported, its last error is turned into an errno value, so
// callers meet the same kind of code as on POSIX hosts; modificationTime uses the C runtime, which
// sets errno itself. The two folder lookups have no error to return and answer a failure with "."
// or an empty string.
Result<std::vector<FolderEntry>> listFolder(const std::string& path) {
  WIN32_FIND_DATAA found{};
  const HANDLE search = ::FindFirstFileA((path + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return {{}, errnoFromLastError()};
  }
  std::vector<FolderEntry> entries;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") {
      continue;
    }
    PathKind kind = PathKind::regular;
    // Tested before the directory bit, since a link to a folder carries both and would otherwise
    // be listed as a plain folder.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      kind = PathKind::symbolicLink;
    } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      kind = PathKind::folder;
    }
    entries.push_back({name, kind, {}});
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
  return {std::move(entries), 0};
}

Status makeFolder(const std::string& path) {
  if (!::CreateDirectoryA(path.c_str(), nullptr)) {
    return {errnoFromLastError()};
  }
  return {};
}

Status removeFile(const std::string& path) {
  if (!::DeleteFileA(path.c_str())) {
    return {errnoFromLastError()};
  }
  return {};
}

std::string errorText(int error) { return std::strerror(error); }

Result<std::int64_t> modificationTime(File& file) {
  struct _stati64 st {};
  if (::_fstati64(file.handle(), &st) != 0) {
    return {0, errno};
  }
  return {static_cast<std::int64_t>(st.st_mtime), 0};
}

std::string temporaryFolder() {
  char path[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathA(sizeof path, path);
  return length > 0 && length <= MAX_PATH ? std::string(path, length) : std::string(".");
}

std::string programFolder() {
  char path[MAX_PATH + 1] = {};
  const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A path too long for the buffer is cut and the buffer's size returned, so a length of MAX_PATH
  // means a cut path.
  if (length == 0 || length >= MAX_PATH) {
    return {};
  }
  const std::string whole(path, length);
  const std::size_t slash = whole.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : whole.substr(0, slash);
}

}  // namespace tq::host
