/*
 * Prepares and inspects test folders, builds archive bytes by hand and watches a named pipe.
 * makeFiles and folderContents share one notation, so a tree can be made, worked on and compared
 * as a map. ScratchDir changes the working directory of the whole process, so scratch folders
 * alive together must end in the reverse order of their making. The pipe watch runs a thread that
 * shares two atomic flags with its caller.
 */
#include "support/scratch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <random>
#include <sstream>

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tq::test {
namespace {

int processId() {
#ifdef _WIN32
  return ::_getpid();
#else
  return ::getpid();
#endif
}

}  // namespace

ScratchDir::ScratchDir() : previous_(std::filesystem::current_path()) {
  static std::atomic<unsigned> counter{0};
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    const auto candidate = base / ("tq-test-" + std::to_string(processId()) + "-" + std::to_string(counter++));
    // False means the name is already there, and the next number is tried; any other failure
    // throws, so the loop cannot spin on it.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      break;
    }
  }
  std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The folder is left before it is removed, because Windows does not delete a working directory.
  // The error_code forms keep the destructor from throwing.
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed ASSERT returns from this helper only; the calling test goes on.
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool exists(const std::filesystem::path& path) {
  std::error_code ignored;
  // The link itself is looked at, so a dangling link exists too.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

void makeFiles(const Files& files) {
  for (const auto& [name, bytes] : files) {
    if (const std::filesystem::path path(name); !name.ends_with('/') && path.has_parent_path()) {
      std::filesystem::create_directories(path.parent_path());
    }
    if (name.ends_with('/')) {
      std::filesystem::create_directories(name);
    } else if (bytes.starts_with("-> ")) {
      std::filesystem::create_symlink(bytes.substr(3), name);
    } else {
      writeFile(name, bytes);
    }
  }
}

Files folderContents(const std::filesystem::path& folder) {
  Files contents;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = item.path().lexically_relative(folder).generic_string();
    // Asked before is_directory, which follows links and would list a link to a folder as a
    // folder.
    if (item.is_symlink()) {
      contents[name] = "-> " + std::filesystem::read_symlink(item.path()).string();
    } else if (item.is_directory()) {
      // Parent folders get entries of their own: a tree made from "a/b" alone comes back as "a/"
      // and "a/b".
      contents[name + "/"] = "";
    } else {
      contents[name] = readFile(item.path());
    }
  }
  return contents;
}

bool namesKeepTheirBytes(const Files& files) {
#ifdef _WIN32
  for (const auto& [name, bytes] : files) {
    for (const char c : name) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte >= 0x80) {
        return false;
      }
    }
  }
#else
  (void)files;
#endif
  return true;
}

std::string patternBytes(std::size_t n, std::uint32_t seed) {
  // Each run of 256 bytes is a shuffled permutation of all byte values.
  std::mt19937 generator(seed);
  std::string block(256, '\0');
  for (int v = 0; v < 256; ++v) {
    block[static_cast<std::size_t>(v)] = static_cast<char>(v);
  }
  std::string bytes;
  bytes.reserve(n + 256);
  // Whole blocks are added and the surplus cut off: n = 300 builds 512 bytes and keeps 300.
  while (bytes.size() < n) {
    std::shuffle(block.begin(), block.end(), generator);
    bytes += block;
  }
  bytes.resize(n);
  return bytes;
}

std::string u16le(std::uint16_t value) { return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; }

std::string u32le(std::uint32_t value) {
  return u16le(static_cast<std::uint16_t>(value & 0xFFFF)) + u16le(static_cast<std::uint16_t>(value >> 16));
}

std::string entry(std::uint32_t offset, std::string_view name) {
  std::string field(13, '\0');
  // Overwrites the front and leaves NULs behind it; a name over 13 bytes would lengthen the entry.
  field.replace(0, name.size(), name);
  return u32le(offset) + field;
}

std::string plainArchive(const std::vector<std::pair<std::string, std::string>>& members) {
  // One entry more than members, for the terminator: two members give 51, so data begins at 53.
  // The size word holds at most 65535, which is 3854 members.
  const auto directoryBytes = static_cast<std::uint32_t>(17 * (members.size() + 1));
  std::string archive = u16le(static_cast<std::uint16_t>(directoryBytes));
  std::uint32_t offset = 2 + directoryBytes;
  std::string data;
  for (const auto& [name, bytes] : members) {
    archive += entry(offset, name);
    offset += static_cast<std::uint32_t>(bytes.size());
    data += bytes;
  }
  return archive + entry(0, "") + data;
}

#ifndef _WIN32
FifoWatch::FifoWatch(std::filesystem::path fifo) : fifo_(std::move(fifo)) {
  watcher_ = std::thread([this] {
    while (!stopping_) {
      const int fd = ::open(fifo_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR) {
          continue;
        }
        break;
      }
      // A reader that reads to its end waits for this close, so its open is
      // told before the program can finish.
      if (!stopping_) {
        // Skipped when the open was ended by stop(), whose own opening is no reader to report.
        opened_ = true;
      }
      ::close(fd);
    }
  });
}

FifoWatch::~FifoWatch() { stop(); }

bool FifoWatch::stop() {
  // False on a second call, as from the destructor after stop(), which then only returns the
  // result.
  if (watcher_.joinable()) {
    stopping_ = true;
    // Held open until the watcher is gone, so its open returns whenever it
    // comes to it.
    const int ending = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    watcher_.join();
    if (ending >= 0) {
      ::close(ending);
    }
  }
  return opened_;
}
#endif

}  // namespace tq::test
