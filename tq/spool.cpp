#include "tq/spool.h"

#include <limits>
#include <map>
#include <set>
#include <string_view>

#include "format/archive_layout.h"
#include "format/code_page.h"
#include "format/layout.h"
#include "tq/libarchive_io.h"
#include "tq/picking.h"

namespace tq::cli {
namespace {

// Where an entry's data went, and how far the data blocks reached.
struct Placed {
  std::uint64_t start = 0;
  // May exceed what the blocks covered, when the header states a larger size.
  std::uint64_t size = 0;
};

// The hard links of one file: the entry of its name, and those that name it
// or one of its links.
struct LinkGroup {
  std::optional<std::size_t> target;  // the member of the linked name
  // Stays empty for a file nothing links to; each stored regular file gets a group, as a link to
  // it may still follow.
  std::vector<std::size_t> links;     // the members that are links to it
};

// A path as a file system resolves it when extracted: without its empty and
// `.` parts, so that `./A`, `/A` and `A` name one file, as bsdtar finds a
// link's target on disk.
std::string resolvedPath(std::string_view path) {
  std::string resolved;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") {
      resolved += (resolved.empty() ? "" : "/") + std::string(part);
    }
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
  }
  return resolved;
}

// What a TQ file does not keep, counted for the summary note.
struct NotKept {
  std::uint64_t symlinks = 0;
  std::uint64_t others = 0;  // devices, pipes, sockets
  std::set<std::string> folders;
  // Compared with folders to find the empty ones, so both sets hold paths without trailing
  // slashes.
  std::set<std::string> holding;  // the folders some entry lies below
  bool anyEntry = false;
};

// The UTF-8 form is preferred, then the raw bytes; with neither the name is empty.
std::string entryName(const LibArchive& lib, archive_entry* entry) {
  const char* utf8 = lib.archive_entry_pathname_utf8(entry);
  const char* bytes = lib.archive_entry_pathname(entry);
  return utf8 != nullptr ? utf8 : bytes != nullptr ? bytes : "";
}

std::string linkName(const LibArchive& lib, archive_entry* entry) {
  const char* utf8 = lib.archive_entry_hardlink_utf8(entry);
  const char* bytes = lib.archive_entry_hardlink(entry);
  return utf8 != nullptr ? utf8 : bytes != nullptr ? bytes : "";
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

class Spooler {
 public:
  Spooler(const LibArchive& lib, Spool& spool, Reader& reader, std::uint32_t limit)
      : lib_(lib), spool_(spool), reader_(reader), limit_(limit) {}

  void run() {
    for (;;) {
      archive_entry* entry = nullptr;
      const int got = lib_.archive_read_next_header(reader_.handle.get(), &entry);
      if (got == ARCHIVE_EOF) {
        break;
      }
      // libarchive's codes fall as they get worse, so below ARCHIVE_WARN means the entry failed or
      // the whole archive did. A warning itself only adds a note, and the entry is still taken.
      if (got < ARCHIVE_WARN) {
        unreadable();
        return;
      }
      const std::string name = entryName(lib_, entry);
      if (got == ARCHIVE_WARN) {
        warned(name);
      }
      notKept_.anyEntry = true;
      if (!take(entry, name)) {
        return;
      }
    }
    resolveLinks();
    spool_.notKept = summary();
  }

 private:
  // One entry; false when the pass must stop.
  bool take(archive_entry* entry, const std::string& name) {
    const std::string linked = linkName(lib_, entry);
    const auto type = lib_.archive_entry_filetype(entry);
    if (linked.empty() && type != AE_IFREG) {
      if (type == AE_IFDIR) {
        notKept_.folders.insert(withoutTrailingSlashes(name));
      } else if (type == AE_IFLNK) {
        ++notKept_.symlinks;
      } else {
        ++notKept_.others;
      }
      SpoolEntry skipped;
      skipped.name = name;
      skipped.kind = type == AE_IFDIR   ? EntryKind::folder
                     : type == AE_IFLNK ? EntryKind::symbolicLink
                                        : EntryKind::other;
      spool_.entries.push_back(std::move(skipped));
      noteBelow(name);
      return true;
    }
    noteBelow(name);
    if (++regular_ > limit_) {
      spool_.failure = SpoolFailure::tooMany;
      return false;
    }
    Placed placed;
    if (!copyData(entry, placed)) {
      return false;
    }
    SpoolEntry& taken = spool_.entries.emplace_back();
    taken.name = name;
    taken.kind = linked.empty() ? EntryKind::file : EntryKind::hardLink;
    taken.size = placed.size;
    taken.linked = linked;
    taken.start = placed.start;
    // Stored as convert stores it: leading `./` and `/` dropped.
    const std::string path = storedPath(name).path;
    const auto stored = format::encodeName(path, spool_.codePage);
    if (path.empty()) {
      taken.fault = EntryFault::noName;
      spool_.problems.push_back(cannotStore(taken));
      return true;
    }
    if (!stored) {
      taken.fault = EntryFault::notInCodePage;
      spool_.problems.push_back(cannotStore(taken));
      return true;
    }
    const std::size_t k = spool_.members.size();
    taken.member = k;
    memberEntry_.push_back(spool_.entries.size() - 1);
    spool_.members.push_back({path, *stored, placed.size});
    spool_.starts.push_back(placed.start);
    joinGroup(k, resolvedPath(name), linked.empty() ? std::nullopt : std::optional(resolvedPath(linked)));
    return true;
  }

  // The entry's data into the spool behind what is there, blocks at their
  // offsets, so that a sparse entry's holes stay holes.
  bool copyData(archive_entry* entry, Placed& placed) {
    placed.start = end_;
    // Blocks may leave gaps, so this tracks the furthest end seen rather than a sum of lengths.
    std::uint64_t reached = 0;
    for (;;) {
      const void* block = nullptr;
      std::size_t length = 0;
      la_int64_t offset = 0;
      const int got = lib_.archive_read_data_block(reader_.handle.get(), &block, &length, &offset);
      if (got == ARCHIVE_EOF) {
        break;
      }
      if (got < ARCHIVE_WARN) {
        unreadable();
        return false;
      }
      if (got == ARCHIVE_WARN) {
        warned(entryName(lib_, entry));
      }
      if (length == 0) {
        continue;
      }
      const auto at = static_cast<std::uint64_t>(offset);
      reached = std::max(reached, at + length);
      // Comes after reached is updated, so readEntries() still gets the sizes.
      if (!spool_.file.isOpen()) {
        continue;  // read for its size only
      }
      const host::Status written = spool_.file.writeAllAt(end_ + at, {static_cast<const std::uint8_t*>(block), length});
      if (!written.ok()) {
        spool_.failure = SpoolFailure::noRoom;
        spool_.error = written.error;
        return false;
      }
    }
    const bool sized = lib_.archive_entry_size_is_set(entry) != 0 && lib_.archive_entry_size(entry) >= 0;
    // A header size beyond the last block stands for a trailing hole. With one block of 4096 bytes
    // and a stated size of 10000, the member takes 10000 and the next entry starts that much
    // further on.
    placed.size = std::max(reached, sized ? static_cast<std::uint64_t>(lib_.archive_entry_size(entry)) : 0);
    end_ += placed.size;
    return true;
  }

  // The member joins the group of the file it names, as extracting one entry
  // after another finds it: a link joins the file its target names at that
  // point, the target's own or that of a link to it (a chain C to B to A); a
  // file starts a group of its own, or completes the one of links that named
  // it before it came. Its name then stands for that group.
  void joinGroup(std::size_t member, const std::string& path, const std::optional<std::string>& linkedPath) {
    const auto fresh = [&] {
      groups_.emplace_back();
      return groups_.size() - 1;
    };
    std::size_t group = 0;
    if (linkedPath) {
      const auto named = named_.find(*linkedPath);
      const auto awaited = awaited_.find(*linkedPath);
      group = named != named_.end() ? named->second : awaited != awaited_.end() ? awaited->second : fresh();
      if (named == named_.end()) {
        awaited_.emplace(*linkedPath, group);
      }
      groups_[group].links.push_back(member);
    } else {
      const auto awaited = awaited_.find(path);
      group = awaited != awaited_.end() ? awaited->second : fresh();
      if (awaited != awaited_.end()) {
        awaited_.erase(awaited);
      }
      groups_[group].target = member;
    }
    named_[path] = group;
  }

  // The folders the entry lies below hold something.
  void noteBelow(const std::string& name) {
    // Trimming first keeps a folder from holding itself: `a/b/` marks only `a`, and `a/b/c` marks
    // `a` and `a/b`.
    const std::string path = withoutTrailingSlashes(name);
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      notKept_.holding.insert(path.substr(0, slash));
    }
  }

  void unreadable() {
    spool_.failure = SpoolFailure::unreadable;
    spool_.error = reader_.error;
    spool_.reason = reasonOf(lib_, reader_.handle.get());
  }

  void warned(const std::string& name) {
    spool_.notes.push_back(shownPath(name) + ": " + reasonOf(lib_, reader_.handle.get()));
  }

  // Every link gets the data of its file, from whichever of its entries
  // carries it; a link whose file is in no entry, and that carries none
  // itself, is refused.
  void resolveLinks() {
    for (const LinkGroup& group : groups_) {
      if (group.links.empty()) {
        continue;
      }
      std::vector<std::size_t> all = group.links;
      if (group.target) {
        all.insert(all.begin(), *group.target);
      }
      std::optional<std::size_t> carrier;
      for (const std::size_t k : all) {
        if (spool_.members[k].size > 0) {
          carrier = k;
          break;
        }
      }
      if (!carrier && !group.target) {
        for (const std::size_t k : group.links) {
          SpoolEntry& link = spool_.entries[memberEntry_[k]];
          link.fault = EntryFault::linkWithoutData;
          spool_.problems.push_back(cannotStore(link));
        }
        continue;
      }
      const std::size_t from = carrier.value_or(*group.target);
      for (const std::size_t k : all) {
        spool_.members[k].size = spool_.members[from].size;
        spool_.starts[k] = spool_.starts[from];
        spool_.entries[memberEntry_[k]].size = spool_.members[from].size;
      }
    }
  }

  std::string cannotStore(const SpoolEntry& entry) const {
    return "cannot store " + shownPath(entry.name) + ": " + entryFaultReason(entry, spool_.codePage);
  }

  std::string summary() const {
    std::vector<std::string> items;
    const auto count = [&](std::uint64_t n, std::string_view one, std::string_view many) {
      if (n > 0) {
        items.push_back(std::to_string(n) + " " + std::string(n == 1 ? one : many));
      }
    };
    count(notKept_.symlinks, "symlink", "symlinks");
    std::uint64_t empty = 0;
    for (const std::string& folder : notKept_.folders) {
      // With folders `a` and `a/b` and a file `a/x`, only `a` holds something, which gives `2
      // folders (1 empty)`.
      empty += notKept_.holding.count(folder) == 0 ? 1u : 0u;
    }
    if (!notKept_.folders.empty()) {
      items.push_back(std::to_string(notKept_.folders.size()) +
                      (notKept_.folders.size() == 1 ? " folder" : " folders") +
                      (empty > 0 ? " (" + std::to_string(empty) + " empty)" : ""));
    }
    count(notKept_.others, "other file", "other files");
    if (notKept_.anyEntry) {
      items.push_back("modification times");
      items.push_back("modes");
    }
    if (items.empty()) {
      return {};
    }
    std::string text = "not kept: ";
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) {
        text += ", ";
      }
      text += items[i];
    }
    return text;
  }

  const LibArchive& lib_;
  Spool& spool_;
  Reader& reader_;
  std::uint32_t limit_;
  std::uint32_t regular_ = 0;
  std::uint64_t end_ = 0;
  std::vector<std::size_t> memberEntry_;  // each member's entry
  std::vector<LinkGroup> groups_;
  std::map<std::string, std::size_t> named_;    // the group each resolved path names now
  std::map<std::string, std::size_t> awaited_;  // the groups of targets not seen yet
  NotKept notKept_;
};

// The reader at the source's start; false with the spool's failure set.
bool openSource(const LibArchive& lib, Reader& reader, host::File& source, Spool& spool) {
  switch (openReader(lib, reader, source)) {
    case ReaderOpened::opened:
      return true;
    case ReaderOpened::notAnArchive:
      spool.failure = SpoolFailure::notAnArchive;
      return false;
    case ReaderOpened::failed:
      spool.failure = SpoolFailure::unreadable;
      spool.error = reader.error;
      spool.reason = reasonOf(lib, reader.handle.get());
      return false;
  }
  return false;
}

}  // namespace

std::string entryFaultReason(const SpoolEntry& entry, format::CodePage page) {
  switch (entry.fault) {
    case EntryFault::none:
      break;
    case EntryFault::notInCodePage:
      return "not a name code page " + std::to_string(format::codePageNumber(page)) + " can spell";
    case EntryFault::linkWithoutData:
      return "it is a hard link to " + shownPath(entry.linked) + ", whose data the source does not hold";
    case EntryFault::noName:
      return "a file needs a name, not . or an empty one";
  }
  return {};
}

std::string spoolFailureSentence(const Spool& spool, const std::string& shownSource, const std::string& shownFolder,
                                 bool framed, std::uint32_t limit) {
  switch (spool.failure) {
    case SpoolFailure::none:
      break;
    case SpoolFailure::notAnArchive:
      return shownSource + " is not an archive tq converts";
    case SpoolFailure::unreadable:
      // A system error number, when there is one, takes precedence over libarchive's own reason.
      return "cannot read " + shownSource + ": " + (spool.error != 0 ? host::errorText(spool.error) : spool.reason);
    case SpoolFailure::noRoom:
      return "cannot hold the members of " + shownSource + " in " + shownFolder + " for the copy" +
             because(spool.error) + " (it needs room for about twice their size)";
    case SpoolFailure::tooMany:
      return "too many members: more than " + std::to_string(limit) + " (the " + (framed ? "framed" : "plain") +
             " layout's limit)";
  }
  return {};
}

Spool readEntries(const LibArchive& lib, host::File& source, format::CodePage page) {
  Spool spool;
  spool.codePage = page;
  Reader reader;
  if (!openSource(lib, reader, source, spool)) {
    return spool;
  }
  Spooler(lib, spool, reader, std::numeric_limits<std::uint32_t>::max()).run();
  return spool;
}

Spool spoolMembers(const LibArchive& lib, host::File& source, const host::Folder& folder, std::uint32_t limit,
                   format::CodePage page) {
  Spool spool;
  spool.codePage = page;
  Reader reader;
  if (!openSource(lib, reader, source, spool)) {
    return spool;
  }
  auto file = folder.createScratch();
  if (!file.ok()) {
    spool.failure = SpoolFailure::noRoom;
    spool.error = file.error;
    return spool;
  }
  spool.file = std::move(file.value);
  Spooler(lib, spool, reader, limit).run();
  if (spool.failure != SpoolFailure::none) {
    return spool;
  }
  // A trailing hole is part of the last member too.
  std::uint64_t end = 0;
  for (std::size_t k = 0; k < spool.members.size(); ++k) {
    end = std::max(end, spool.starts[k] + spool.members[k].size);
  }
  const host::Status sized = spool.file.setSize(end);
  if (!sized.ok()) {
    spool.failure = SpoolFailure::noRoom;
    spool.error = sized.error;
    return spool;
  }
  return spool;
}

}  // namespace tq::cli
