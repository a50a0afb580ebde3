// Looking at the file system by name without opening anything: what a path
// is, what a folder holds, and the few changes of names that a writer needs
// to put a finished file in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/file.h"
#include "host/result.h"

namespace tq::host {

// What the host's names do: on Windows a device name (CON, NUL.TXT) reaches a
// device, and SUB and sub are one file.
// On every host but Windows a member's `\` is made `/` (hostPath).
#ifdef _WIN32
inline constexpr bool kDeviceNamesReserved = true;
inline constexpr bool kNamesIgnoreCase = true;
inline constexpr bool kBackslashKept = true;
#else
inline constexpr bool kDeviceNamesReserved = false;
inline constexpr bool kNamesIgnoreCase = false;
inline constexpr bool kBackslashKept = false;
#endif

enum class PathKind { missing, regular, folder, symbolicLink, other };

struct PathInfo {
  PathKind kind = PathKind::missing;
  bool writable = false;  // some write permission bit is set (Windows: not read-only)
  std::uint64_t size = 0;
  FileIdentity identity;
  // Filled by Folder::look on POSIX hosts, for a replacement to keep them.
  std::uint32_t mode = 0;  // the permission bits
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint64_t links = 1;  // names the file has
};

enum class Follow { links, notLinks };

// What a path is, without opening it (a named pipe or a device is not
// disturbed by the look): the path itself, or what its symbolic links lead
// to. A missing path is a success with kind missing; any other failure is
// returned.
Result<PathInfo> examine(const std::string& path, Follow follow);

// Whether two looks found one file; never when either identity is unknown.
inline bool sameFile(const PathInfo& one, const PathInfo& other) {
  return one.identity != FileIdentity{} && one.identity == other.identity;
}

struct FolderEntry {
  std::string name;
  PathKind kind = PathKind::other;  // the entry itself, links not followed
  FileIdentity identity;            // where the host gives it with the listing (POSIX)
};

// The entries of a folder, "." and ".." left out, in no particular order.
Result<std::vector<FolderEntry>> listFolder(const std::string& path);

// Creates one folder; EEXIST when the name is taken.
Status makeFolder(const std::string& path);
Status removeFile(const std::string& path);

// The host's sentence for an error code ("Permission denied").
std::string errorText(int error);

// The modification time of an open file, in seconds since 1970.
Result<std::int64_t> modificationTime(File& file);

// The folder where libraries put their temporary files: TMPDIR, or the
// system's own.
std::string temporaryFolder();

// The folder that holds the running program's file, or empty where the host
// does not tell it.
std::string programFolder();

}  // namespace tq::host
