// Linux side of host/mounts.h: /proc/self/mountinfo, umount2 and
// fusermount3.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/mounts.h"

// Handed to posix_spawnp, so that fusermount3 gets this process's environment.
extern char** environ;

namespace tq::host {
namespace {

// The table writes a space, a tab, a line end and `\` as octal escapes.
std::string unescaped(const std::string& field) {
  std::string text;
  for (std::size_t k = 0; k < field.size(); ++k) {
    const auto isOctal = [&](std::size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
    // A backslash counts as an escape only with three octal digits after it: \040 is 0 * 64 + 4 *
    // 8 + 0 = 32, a space. Otherwise it is copied as it is.
    if (field[k] == '\\' && isOctal(k + 1) && isOctal(k + 2) && isOctal(k + 3)) {
      text.push_back(static_cast<char>((field[k + 1] - '0') * 64 + (field[k + 2] - '0') * 8 + (field[k + 3] - '0')));
      k += 3;
    } else {
      text.push_back(field[k]);
    }
  }
  return text;
}

std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// The id tells apart two mounts on the same point, which unmountAndWait relies on.
struct Listed {
  std::string id;
  MountEntry entry;
};

// The topmost entry at the absolute point, or none.
Result<std::optional<Listed>> listedAt(const std::string& point) {
  std::ifstream table("/proc/self/mountinfo");
  if (!table) {
    // A stream need not set errno when it fails to open, and a zero here would pass for success.
    return {std::nullopt, errno != 0 ? errno : ENOENT};
  }
  std::optional<Listed> found;
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::vector<std::string> before;
    std::string field;
    // The number of fields before the lone "-" varies from line to line, so the type and source
    // are found by the dash and not by counting.
    while (fields >> field && field != "-") {
      before.push_back(field);
    }
    std::string type;
    std::string source;
    fields >> type >> source;
    if (before.size() >= 5 && unescaped(before[4]) == point) {
      // A later line replaces an earlier one: of mounts stacked on one point, the last listed is
      // the topmost.
      found = Listed{before[0], {point, unescaped(type), unescaped(source)}};
    }
  }
  return {found, 0};
}

// fusermount3 -u, its complaint read for the one failure that matters.
Status fusermountUnmount(const std::string& point) {
  int complaint[2];
  if (::pipe2(complaint, O_CLOEXEC) != 0) {
    return {errno};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made as handle 2 does not close on exec, while both pipe ends do, so the child holds
  // the pipe only as its error stream.
  posix_spawn_file_actions_adddup2(&actions, complaint[1], 2);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string program = "fusermount3";
  std::string flag = "-u";
  std::string target = point;
  char* arguments[] = {program.data(), flag.data(), target.data(), nullptr};
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, "fusermount3", &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(complaint[1]);
  std::string said;
  char buffer[512];
  // Ends when the last write end closes, which is why this process closed its own first. Reading
  // to the end before waitpid keeps the child from blocking on a full pipe. An interrupted read
  // appends nothing and is tried again.
  for (ssize_t got; (got = ::read(complaint[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno != EINTR) {
      break;
    }
    said.append(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  ::close(complaint[0]);
  // posix_spawnp returns its error and does not leave it in errno. There is no child to wait for
  // then.
  if (spawned != 0) {
    return {spawned};
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    return {};
  }
  return {said.find(std::strerror(EBUSY)) != std::string::npos ? EBUSY : EPERM};
}

}  // namespace

std::string absoluteFolder(const std::string& given) {
  std::string folder = given;
  // Slashes at the end go, or the leaf below would be empty; a lone "/" stays.
  while (folder.size() > 1 && folder.back() == '/') {
    folder.pop_back();
  }
  if (std::string whole = realPath(folder); !whole.empty()) {
    return whole;
  }
  const std::size_t slash = folder.rfind('/');
  // The parent of "a" is ".", of "/a" it is "/", and of "/b/a" it is "/b".
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  const std::string leaf = slash == std::string::npos ? folder : folder.substr(slash + 1);
  std::string above = realPath(parent);
  // "." and ".." are no names of their own within the parent, so joining them would give a path
  // that the mount table never lists.
  if (above.empty() || leaf.empty() || leaf == "." || leaf == "..") {
    return {};
  }
  return above == "/" ? "/" + leaf : above + "/" + leaf;
}

Result<std::optional<MountEntry>> mountAt(const std::string& folder) {
  const std::string point = absoluteFolder(folder);
  if (point.empty()) {
    // A folder without an absolute path counts as one with no mount, not as an error.
    return {std::nullopt, 0};
  }
  const auto listed = listedAt(point);
  if (!listed.ok() || !listed.value) {
    return {std::nullopt, listed.error};
  }
  return {listed.value->entry, 0};
}

Status unmountAndWait(const std::string& point) {
  // Looked up before the unmount, since its id is what the wait below compares with.
  const auto before = listedAt(point);
  if (!before.ok()) {
    return {before.error};
  }
  if (::geteuid() == 0) {
    // Flags 0 ask for neither a forced nor a lazy unmount, so a mount in use is refused with
    // EBUSY.
    if (::umount2(point.c_str(), 0) != 0) {
      return {errno};
    }
  } else if (const Status done = fusermountUnmount(point); !done.ok()) {
    return done;
  }
  // Gone from the table at once after umount2; fusermount3 may leave it a
  // moment longer. Ten seconds at most.
  for (int tries = 0; tries < 1000; ++tries) {
    const auto now = listedAt(point);
    // Another id at the point also ends the wait: it is a mount that lay beneath the one removed,
    // or a new one.
    if (!now.ok() || !now.value || !before.value || now.value->id != before.value->id) {
      return {};
    }
    const struct timespec pause { 0, 10'000'000 };
    ::nanosleep(&pause, nullptr);
  }
  return {EBUSY};
}

}  // namespace tq::host
