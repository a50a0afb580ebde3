/*
 * Writes files with holes, builds the same contents in memory, and asks the file system how much
 * of a file is stored and whether it has a hole.
 */
#include "tests/support/sparse.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tq::test {

std::string sparseImage(std::uint64_t size, const std::vector<Extent>& extents) {
  std::string image(size, '\0');
  for (const auto& e : extents) {
    // An extent has to end within size, as one reaching past it would lengthen the image.
    image.replace(e.at, e.bytes.size(), e.bytes);
  }
  return image;
}

#ifndef _WIN32

bool writeSparse(const std::string& name, std::uint64_t size, const std::vector<Extent>& extents) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    return false;
  }
  bool ok = true;
  for (const auto& e : extents) {
    ok = ok &&
         ::pwrite(fd, e.bytes.data(), e.bytes.size(), static_cast<off_t>(e.at)) == static_cast<ssize_t>(e.bytes.size());
  }
  // Setting the size last also makes the hole behind the last extent, which no write reaches.
  ok = ok && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  return ::close(fd) == 0 && ok;
}

std::uint64_t diskBytes(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_blocks) * 512 : 0;
}

bool holesReported(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY);
  if (fd < 0) {
    return false;
  }
  // A file without holes reports its end as the hole, hence the comparison with the size below.
  const off_t hole = ::lseek(fd, 0, SEEK_HOLE);
  struct stat st {};
  const bool statted = ::fstat(fd, &st) == 0;
  ::close(fd);
  return statted && hole >= 0 && hole < st.st_size;
}

#endif

}  // namespace tq::test
