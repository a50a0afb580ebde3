#include "host/held_files.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace tq::host {
namespace {

// The standard streams, the list, the archive, its read-back, a member
// opened anew and the copy's own, with some to spare.
constexpr std::size_t kRunsOwnFiles = 16;

// As many of count as the limit on open files leaves room for beside the
// run's own.
std::size_t roomFor(std::size_t count, std::size_t runsOwnFiles) {
  const std::size_t limit = openFileLimit();
  return std::min(count, limit > runsOwnFiles ? limit - runsOwnFiles : 0);
}

}  // namespace

HeldFiles::HeldFiles(std::size_t count, HeldKinds kinds)
    : files_(count), room_(roomFor(count, kRunsOwnFiles)), kinds_(kinds) {}

HeldFiles::HeldFiles(std::size_t count, std::size_t runsOwnFiles, Opener opener)
    : room_(roomFor(count, runsOwnFiles)), kinds_(HeldKinds::regularOnly), opener_(std::move(opener)) {}

void HeldFiles::keep(std::size_t k, File file) {
  if (k < room_) {
    if (k >= files_.size()) {
      files_.resize(k + 1);
    }
    files_[k] = std::move(file);
  }
}

Result<File> HeldFiles::openFile(const std::string& path) const {
  return kinds_ == HeldKinds::regularOnly ? File::openRegular(path) : File::openForReadingUnlooked(path);
}

Status HeldFiles::open(std::size_t k, const std::string& path) {
  if (k < room_) {
    auto file = openFile(path);
    if (file.ok()) {
      files_[k] = std::move(file.value);
      return {};
    }
    if (file.error != EMFILE && file.error != ENFILE) {
      return {file.error};
    }
    // The host holds fewer than its limit said: the files held last give
    // room back, to be opened anew at their turn, and no more are held.
    const std::size_t kept = k > kRunsOwnFiles ? k - kRunsOwnFiles : 0;
    for (std::size_t j = kept; j < k; ++j) {
      (void)files_[j].close();
    }
    room_ = kept;
  }
  if (kinds_ == HeldKinds::regularOnly) {
    return {openFile(path).error};
  }
  return opensForReading(path);
}

File* HeldFiles::held(std::size_t k) { return k < files_.size() && files_[k].isOpen() ? &files_[k] : nullptr; }

Result<File> HeldFiles::take(std::size_t k, const std::string& path, Copier& copier, SourceFacts& facts) {
  if (File* file = held(k)) {
    File taken = std::move(*file);
    facts = copier.look(taken);
    return {std::move(taken), 0};
  }
  return copier.openSource(openFile(path), facts);
}

Result<File> HeldFiles::reopen(std::size_t k, Copier& copier, SourceFacts& facts) const {
  return copier.openSource(opener_(k), facts);
}

}  // namespace tq::host
