#include "host/member_folders.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include "host/paths.h"

namespace tq::host {
namespace {

// The standard streams, the archive, the list, a member, a folder found
// again, and one to spare.
constexpr std::size_t kRunsOwnFiles = 8;

// The identity of an open folder; none where the host does not tell it.
FileIdentity identityOf(const Folder& folder) {
  const auto info = folder.lookAt(".", Follow::links);
  return info.ok() ? info.value.identity : FileIdentity{};
}

bool tooMany(int error) { return error == EMFILE || error == ENFILE; }

bool sameIdentity(const FileIdentity& one, const FileIdentity& other) { return one != FileIdentity{} && one == other; }

}  // namespace

MemberFolders::MemberFolders(std::span<const std::string> paths) {
  const std::size_t limit = openFileLimit();
  room_ = limit > kRunsOwnFiles ? limit - kRunsOwnFiles : 0;
  std::map<std::string, std::size_t> byPath;
  for (const std::string& path : paths) {
    const std::size_t cut = path.find_last_of(kPathSeparators);
    const std::string folderPath = cut == std::string::npos ? "" : path.substr(0, cut + 1);
    Place place{0, cut == std::string::npos ? path : path.substr(cut + 1)};
    if (const auto known = byPath.find(folderPath); known != byPath.end()) {
      place.found = known->second;
      places_.push_back(std::move(place));
      continue;
    }
    auto folder = Folder::openForCreating(folderPath);
    // The process holds more than the run's own files (some from whoever
    // started it): the folders held last give room back, to be found again
    // at their turns, and no more are held.
    while (tooMany(folder.error) && giveBack()) {
      folder = Folder::openForCreating(folderPath);
    }
    Found found{folderPath, folder.error, {}, false, {}};
    if (folder.ok()) {
      found.identity = identityOf(folder.value);
      // Another path to a folder found already (A and A/, a link to it).
      const auto same = std::find_if(found_.begin(), found_.end(), [&](const Found& other) {
        return other.error == 0 && sameIdentity(other.identity, found.identity);
      });
      if (same != found_.end()) {
        place.found = static_cast<std::size_t>(same - found_.begin());
        byPath.emplace(folderPath, place.found);
        places_.push_back(std::move(place));
        continue;
      }
      if (held_ < room_) {
        found.folder = std::move(folder.value);
        found.held = true;
        ++held_;
      }
    }
    place.found = found_.size();
    byPath.emplace(folderPath, place.found);
    found_.push_back(std::move(found));
    places_.push_back(std::move(place));
  }
  // Room, whatever else the process holds, for what a member's turn opens
  // beside the held folders: its folder found again and its file.
  for (;;) {
    const auto one = Folder::openForCreating("");
    const auto other = Folder::openForCreating("");
    if (!(tooMany(one.error) || tooMany(other.error)) || !giveBack()) {
      break;
    }
  }
}

bool MemberFolders::giveBack() {
  const auto last = std::find_if(found_.rbegin(), found_.rend(), [](const Found& one) { return one.held; });
  if (last == found_.rend()) {
    return false;
  }
  last->folder = Folder{};
  last->held = false;
  room_ = --held_;
  return true;
}

Result<const Folder*> MemberFolders::folderOf(std::size_t k, Folder& spare) const {
  const Found& found = found_[places_[k].found];
  if (found.error != 0) {
    return {nullptr, found.error};
  }
  if (found.held) {
    return {&found.folder, 0};
  }
  auto again = Folder::openForCreating(found.path);
  if (!again.ok()) {
    return {nullptr, again.error};
  }
  const FileIdentity identity = identityOf(again.value);
  if (found.identity != FileIdentity{} && identity != found.identity) {
    return {nullptr, ENOENT};  // the folder found is no longer there
  }
  spare = std::move(again.value);
  return {&spare, 0};
}

bool MemberFolders::reaches(std::size_t k, const FileIdentity& identity) const {
  Folder spare;
  const auto folder = folderOf(k, spare);
  if (!folder.ok()) {
    return false;
  }
  const auto info = folder.value->lookAt(places_[k].leaf, Follow::links);
  return info.ok() && info.value.kind != PathKind::missing && sameIdentity(info.value.identity, identity);
}

Result<File> MemberFolders::create(std::size_t k, std::span<const FileIdentity> ownFiles) const {
  Folder spare;
  const auto folder = folderOf(k, spare);
  if (!folder.ok()) {
    return {File{}, folder.error};
  }
  return folder.value->create(places_[k].leaf, ownFiles);
}

}  // namespace tq::host
