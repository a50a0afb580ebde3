// The bench's yardstick: the same bytes moved by nothing but the kernel's
// own copy, with no directory, no checks beyond the calls' results.
//   catcopy cat OUTPUT HEAD INPUT...         HEAD zero bytes, then the inputs
//   catcopy checkcat OUTPUT HEAD INPUT...    the same, each input first looked
//                                            up, opened and closed, as a packer
//                                            checks its list before writing
//   catcopy split INPUT HEAD SIZE OUTPUT...  cuts INPUT, from byte HEAD on,
//                                            into files of SIZE bytes
//   catcopy unnamedsplit INPUT HEAD SIZE OUTPUT...
//                                            the same, each file written
//                                            unnamed and linked in once whole,
//                                            as tq puts a new member in place
// With HEAD 0 every file starts on a page of the other; a HEAD as long as an
// archive's directory puts the data where the archive has it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kCallCap = std::size_t{1} << 30;

// Copies count bytes, or to the end of the input when count is SIZE_MAX.
bool kernelCopy(int from, int to, std::size_t count) {
  while (count > 0) {
    const ssize_t moved = ::copy_file_range(from, nullptr, to, nullptr, count < kCallCap ? count : kCallCap, 0);
    if (moved < 0 && errno == EINTR) {
      continue;
    }
    if (moved < 0) {
      std::perror("copy_file_range");
      return false;
    }
    if (moved == 0) {
      return count == SIZE_MAX;
    }
    if (count != SIZE_MAX) {
      count -= static_cast<std::size_t>(moved);
    }
  }
  return true;
}

int openOrSay(const char* name, int flags) {
  const int fd = ::open(name, flags, 0666);
  if (fd < 0) {
    std::perror(name);
  }
  return fd;
}

// What a packer must do for every member before the first write.
bool checkAll(int count, char** names) {
  for (int i = 0; i < count; ++i) {
    struct stat st {};
    const int fd = ::stat(names[i], &st) == 0 ? openOrSay(names[i], O_RDONLY) : -1;
    if (fd < 0 || ::close(fd) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc >= 4 && std::strcmp(argv[1], "checkcat") == 0;
  if (check && !checkAll(argc - 4, argv + 4)) {
    return 1;
  }
  if (argc >= 4 && (check || std::strcmp(argv[1], "cat") == 0)) {
    // The head is a hole made by extending the file. A head of 0 must not
    // call ftruncate: on ext4 a truncation to 0 marks the file as replaced,
    // and its close then starts the writeback of every page, inside the
    // timing (the older bench's bare copy paid that, the tools never did).
    const int out = openOrSay(argv[2], O_WRONLY | O_CREAT | O_TRUNC);
    const long long head = std::strtoll(argv[3], nullptr, 10);
    if (out < 0 || (head > 0 && ::ftruncate(out, head) != 0) || ::lseek(out, 0, SEEK_END) < 0) {
      return 1;
    }
    for (int i = 4; i < argc; ++i) {
      const int in = openOrSay(argv[i], O_RDONLY);
      if (in < 0 || !kernelCopy(in, out, SIZE_MAX)) {
        return 1;
      }
      ::close(in);
    }
    return ::close(out) == 0 ? 0 : 1;
  }
  const bool unnamed = argc >= 5 && std::strcmp(argv[1], "unnamedsplit") == 0;
  if (argc >= 5 && (unnamed || std::strcmp(argv[1], "split") == 0)) {
    const int in = openOrSay(argv[2], O_RDONLY);
    const std::size_t size = std::strtoull(argv[4], nullptr, 10);
    if (in < 0 || ::lseek(in, std::strtoll(argv[3], nullptr, 10), SEEK_SET) < 0) {
      return 1;
    }
    for (int i = 5; i < argc; ++i) {
      const int out = unnamed ? openOrSay(".", O_WRONLY | O_TMPFILE) : openOrSay(argv[i], O_WRONLY | O_CREAT | O_TRUNC);
      if (out < 0 || !kernelCopy(in, out, size)) {
        return 1;
      }
      if (unnamed && ::linkat(out, "", AT_FDCWD, argv[i], AT_EMPTY_PATH) != 0) {
        std::perror(argv[i]);
        return 1;
      }
      if (::close(out) != 0) {
        return 1;
      }
    }
    return 0;
  }
  std::fputs(
      "usage: catcopy cat|checkcat OUTPUT HEAD INPUT... | catcopy split|unnamedsplit INPUT HEAD SIZE OUTPUT...\n",
      stderr);
  return 2;
}
