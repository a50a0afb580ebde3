// Files by name, byte for byte: the only way the tools reach the file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "host/result.h"

namespace tq::host {

enum class Whence { start, current, end };

// Identifies a file independently of the name it was opened by.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();  // closes silently; call close() where the outcome matters

  // Opens an existing file for reading. A directory counts as a file that
  // cannot be opened (EISDIR).
  static Result<File> openForReading(const std::string& name);
  // The same, but a folder is left for the caller to refuse from its own
  // look at what was opened (the copy's, host::Copier::openSource).
  static Result<File> openForReadingUnlooked(const std::string& name);
  // An existing regular file, links followed, opened without waiting for a
  // pipe's writer: what a look at the open file shows is any other kind of
  // file is refused (EINVAL), so a pipe put in its place is never read.
  static Result<File> openRegular(const std::string& name);
  // Creates a file for writing, truncating an existing one; a new file is an
  // ordinary readable and writable file. An existing file without any write
  // permission bit is refused (EACCES), whoever runs the tool, and left
  // untouched; ownFiles are those this run created itself, which a umask may
  // have made read-only and which are rewritten all the same, for any user:
  // one the user may not open for writing is made again.
  static Result<File> create(const std::string& name, std::span<const FileIdentity> ownFiles = {});

  // A file of its own for what the host's handle (a standard stream) holds,
  // which stays open when this one is closed.
  static Result<File> duplicate(int handle);

  bool isOpen() const { return handle_ >= 0; }

  // Reads up to buffer.size() bytes; 0 only at the end of the file.
  Result<std::size_t> read(std::span<std::uint8_t> buffer);
  // Reads up to buffer.size() bytes from the offset given, on files that
  // have offsets; where the position moves meanwhile is the host's affair.
  Result<std::size_t> readSomeAt(std::uint64_t offset, std::span<std::uint8_t> buffer);
  // Reads until the buffer is full or the file ends; the value is what was read.
  Result<std::size_t> readFull(std::span<std::uint8_t> buffer);
  // readFull at an absolute position; the file's own position is undefined after.
  Result<std::size_t> readAt(std::uint64_t position, std::span<std::uint8_t> buffer);
  // Writes up to buffer.size() bytes; the value is how many the file accepted.
  Result<std::size_t> write(std::span<const std::uint8_t> buffer);
  // Writes every byte; a write that accepts nothing is ENOSPC.
  Status writeAll(std::span<const std::uint8_t> buffer);

  Result<std::uint64_t> seek(std::int64_t offset, Whence whence);
  Result<std::uint64_t> tell();
  // The size of the file, without moving the position.
  Result<std::uint64_t> size();
  // Makes a regular file this long: cut, or grown by a hole.
  Status setSize(std::uint64_t size);
  // Writes every byte at the offset; the position afterwards is not defined.
  Status writeAllAt(std::uint64_t offset, std::span<const std::uint8_t> buffer);
  bool isRegular();
  Result<FileIdentity> identity();
  // The stretch of the file that starts at offset: a hole or data, and
  // where it ends, as the file system reports them; one of data to the end
  // where the host or the file system does not tell. Moves the position.
  struct Extent {
    bool hole = false;
    std::uint64_t end = UINT64_MAX;
  };
  Extent extentAt(std::uint64_t offset);

  Status close();

  // The host's handle, for the bulk copy in host/.
  int handle() const { return handle_; }

 private:
  friend class Folder;
  explicit File(int handle) : handle_(handle) {}
#ifndef _WIN32
  // create, for a name relative to an open folder (Folder::create).
  static Result<File> createIn(int folder, const std::string& name, std::span<const FileIdentity> ownFiles);
#endif
  // The position of the end, found by seeking there and back: the size of a
  // file the host gives none for (a device).
  Result<std::uint64_t> endBySeeking();
  int handle_ = -1;
};

// Whether a file of this name exists and is the file with this identity.
bool namesFile(const std::string& name, const FileIdentity& identity);

// Whether the file opens for reading; it is closed again at once. On POSIX
// hosts a folder opens too: callers look the name up first.
Status opensForReading(const std::string& name);

// How many files the process may hold open at once, the soft limit first
// raised to the hard one where the host has both.
std::size_t openFileLimit();

}  // namespace tq::host
