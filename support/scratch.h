// A scratch folder per test, and small file helpers.
#pragma once

#include <cstdint>
#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tq::test {

// A fresh folder under the system's temporary folder; the test's working
// directory while it lives, so relative names land inside it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

void writeFile(const std::filesystem::path& path, std::string_view bytes);
std::string readFile(const std::filesystem::path& path);
bool exists(const std::filesystem::path& path);

// The files of a folder by name: a file as its bytes, a folder as its name
// and "/" (with no bytes), a symbolic link as "-> " and its target.
using Files = std::map<std::string, std::string>;
// Makes them, relative to the current folder, with the folders they lie in.
void makeFiles(const Files& files);
// Everything below the folder, in the same form.
Files folderContents(const std::filesystem::path& folder);
// Whether every name reaches this host's file system as its own bytes, so a
// case's folder can be made and compared byte for byte. On Windows a name
// goes through the ANSI code page (bytes from 0x80 up change) and may not
// hold a control character at all.
bool namesKeepTheirBytes(const Files& files);

// n bytes of a fixed pseudo-random pattern that uses every byte value.
std::string patternBytes(std::size_t n, std::uint32_t seed = 1);

// Little-endian encodings, for building expected archives by hand.
std::string u16le(std::uint16_t value);
std::string u32le(std::uint32_t value);
// A 17-byte directory entry.
std::string entry(std::uint32_t offset, std::string_view name);

// A plain-layout archive: members back to back behind the directory.
std::string plainArchive(const std::vector<std::pair<std::string, std::string>>& members);

#ifndef _WIN32
// Watches a named pipe for a reader: while it runs, a thread waits in an
// open of the pipe's writing end, which returns once someone opens it for
// reading (that reader then sees its end at once); stop() opens it for
// reading itself to end the wait.
class FifoWatch {
 public:
  explicit FifoWatch(std::filesystem::path fifo);
  ~FifoWatch();
  // Stops the watch; whether a reader ever opened the pipe.
  bool stop();

 private:
  std::filesystem::path fifo_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> opened_{false};
  std::thread watcher_;
};
#endif

// A fixture with a scratch folder as the working directory.
class ScratchTest : public ::testing::Test {
 protected:
  ScratchDir scratch;
};

}  // namespace tq::test
