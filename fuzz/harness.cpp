#include "fuzz/harness.h"

#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

// The fuzz targets link with -Wl,--wrap for these, so every open that the
// tools' code makes comes here first (fuzz/CMakeLists.txt).
extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_open64(const char* path, int flags, ...);
int __real_openat(int folder, const char* path, int flags, ...);
int __real_openat64(int folder, const char* path, int flags, ...);
int __real_creat(const char* path, mode_t mode);
int __real_creat64(const char* path, mode_t mode);
}

namespace tq::fuzz {
namespace {

struct Guard {
  bool active = false;
  Reach reach = Reach::archiveOnly;
  std::string folder;  // the scratch folder of the current run, canonical
  // Grows over the whole process and is not reset between inputs, so a run is judged by the
  // difference.
  unsigned long opens = 0;
};

Guard guard;

constexpr std::array<std::string_view, 5> kHarmlessDevices{"/dev/null", "/dev/zero", "/dev/full", "/dev/random",
                                                           "/dev/urandom"};

[[noreturn]] void finding(const char* what, const char* path) {
  std::fprintf(stderr, "fuzz guard: %s: \"%s\"\n", what, path);
  std::abort();
}

// Whether the open may go ahead; false makes it fail with EACCES.
bool admit(int folder, const char* path, int flags) {
  if (!guard.active) {
    return true;
  }
  ++guard.opens;
  // A name relative to a folder handle (the unpackers make their members
  // in the folders their check found) starts where the handle leads.
  std::filesystem::path start = guard.folder;
  if (folder != AT_FDCWD && path[0] != '/') {
    std::error_code error;
    start = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(folder), error);
    if (error) {
      finding("open relative to a folder handle that has no name", path);
    }
  }
  // No link exists inside the scratch folder, so the names resolve as they
  // read.
  const std::filesystem::path name(path);
  const std::string full = (name.is_absolute() ? name : start / name).lexically_normal().string();
  if (full == guard.folder || full.starts_with(guard.folder + "/")) {
    return true;
  }
  if ((flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0) {
    finding("a file opened for writing outside the scratch folder", path);
  }
  if (guard.reach == Reach::archiveOnly) {
    finding("a file read outside the scratch folder", path);
  }
  for (auto device : kHarmlessDevices) {
    if (full == device) {
      return true;
    }
  }
  errno = EACCES;
  return false;
}

mode_t modeArgument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

const std::filesystem::path& scratchBase();

// One folder per process under the temporary folder, removed at exit; each
// input runs in a fresh folder "run" inside it. Never destroyed, so the exit
// handler can still name it.
const std::filesystem::path* makeScratchBase() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tq-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    finding("cannot make the scratch folder", pattern.c_str());
  }
  // The handler calls scratchBase() only at exit, when the static there is already set; calling it
  // during this function would re-enter its initialization.
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratchBase(), ignored);
  });
  // Canonical because the temporary folder may itself be reached through a link, while admit()
  // compares paths as text.
  return new std::filesystem::path(std::filesystem::canonical(pattern));
}

const std::filesystem::path& scratchBase() {
  static const std::filesystem::path* const base = makeScratchBase();
  return *base;
}

}  // namespace

void runInScratch(Input input, Run (*driver)(Input), Reach reach) {
  const std::filesystem::path& base = scratchBase();
  const std::filesystem::path home = std::filesystem::current_path();  // libFuzzer names its files from here
  const std::filesystem::path folder = base / "run";
  // Clears what an earlier input may have left, so that no run depends on the one before.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  std::filesystem::current_path(folder);

  guard.active = true;
  guard.reach = reach;
  guard.folder = folder.string();
  const unsigned long opensBefore = guard.opens;
  const Run run = driver(input);
  // Off before the cleanup and the return to the fuzzer, whose own files lie outside the scratch
  // folder.
  guard.active = false;

  std::filesystem::current_path(home);
  std::filesystem::remove_all(folder);
  // Without this check a target linked without the wrapping would pass every input unguarded.
  if (guard.opens == opensBefore) {
    finding("the guard saw no open: is the target linked with --wrap?", folder.c_str());
  }
  // With "run" removed the base must be empty. This catches entries made by calls that are not
  // wrapped, such as mkdir or rename to "../x".
  for (const auto& item : std::filesystem::directory_iterator(base)) {
    finding("a file left beside the scratch folder", item.path().c_str());
  }
  if (std::getenv("TQ_FUZZ_SHOW") != nullptr) {
    std::fprintf(stderr, "status %d\nout: %s\nerr: %s\n", run.status, run.out.c_str(), run.err.c_str());
  }
  if (!run.problem.empty()) {
    std::fprintf(stderr, "status %d\nout: %s\nerr: %s\n", run.status, run.out.c_str(), run.err.c_str());
    finding("unsound run", run.problem.c_str());
  }
}

}  // namespace tq::fuzz

extern "C" {

// The mode is always forwarded; the real open ignores it when the flags create nothing.
int __wrap_open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = tq::fuzz::modeArgument(flags, arguments);
  va_end(arguments);
  return tq::fuzz::admit(AT_FDCWD, path, flags) ? __real_open(path, flags, mode) : -1;
}

int __wrap_open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = tq::fuzz::modeArgument(flags, arguments);
  va_end(arguments);
  return tq::fuzz::admit(AT_FDCWD, path, flags) ? __real_open64(path, flags, mode) : -1;
}

int __wrap_openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = tq::fuzz::modeArgument(flags, arguments);
  va_end(arguments);
  return tq::fuzz::admit(folder, path, flags) ? __real_openat(folder, path, flags, mode) : -1;
}

int __wrap_openat64(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = tq::fuzz::modeArgument(flags, arguments);
  va_end(arguments);
  return tq::fuzz::admit(folder, path, flags) ? __real_openat64(folder, path, flags, mode) : -1;
}

// creat has no flags argument, so admit() gets the flags it is equivalent to, and a path outside
// the folder counts as a write.
int __wrap_creat(const char* path, mode_t mode) {
  return tq::fuzz::admit(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC) ? __real_creat(path, mode) : -1;
}

int __wrap_creat64(const char* path, mode_t mode) {
  return tq::fuzz::admit(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC) ? __real_creat64(path, mode) : -1;
}

}  // extern "C"
