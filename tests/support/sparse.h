// Files with holes, for the tests of the copy's holes (POSIX hosts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tq::test {

struct Extent {
  std::uint64_t at;
  std::string bytes;
};

// A file of `size` bytes holding only the extents; the rest is holes.
// Returns false if it could not be made.
bool writeSparse(const std::string& name, std::uint64_t size, const std::vector<Extent>& extents);
// The same bytes as one string, holes as zeros.
std::string sparseImage(std::uint64_t size, const std::vector<Extent>& extents);
// What the file takes on disk (st_blocks in bytes).
std::uint64_t diskBytes(const std::string& name);
// Whether the file system reports a hole in the file (SEEK_HOLE before its end).
bool holesReported(const std::string& name);

}  // namespace tq::test
