#include "tq/bridges/libarchive/spool.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <limits>
#include <map>
#include <new>
#include <set>
#include <string_view>
#include <unordered_map>

#include "format/archive_layout.h"
#include "format/code_page.h"
#include "format/layout.h"
#include "host/address_space.h"
#include "tq/bridges/libarchive/libarchive_io.h"
#include "tq/lib/picking.h"

namespace tq::cli {
namespace {

// The address space reading may take beyond what tq holds as it starts:
// room for a decompressor's dictionary as large as the strongest settings
// of xz, 7-Zip and zstd write, and for the entries' names; a source that
// needs more is refused as unreadable. tq(1) gives the figure.
constexpr std::uint64_t kReadingRoom = std::uint64_t{256} << 20;

// Where an entry's data went, and how far the data blocks reached.
struct Placed {
  std::uint64_t start = 0;
  std::uint64_t size = 0;
};

// The hard links of one file: the entry of its name, and those that name it
// or one of its links.
struct LinkGroup {
  std::optional<std::size_t> target;  // the member of the linked name
  std::vector<std::size_t> links;     // the members that are links to it
};

// A path as a file system resolves it when extracted: without its empty and
// `.` parts, so that `./A`, `/A` and `A` name one file, as bsdtar finds a
// link's target on disk.
std::string resolvedPath(std::string_view path) {
  // Room for the whole path at once: it is kept, and may be megabytes long.
  std::string resolved;
  resolved.reserve(path.size());
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") {
      if (!resolved.empty()) {
        resolved += '/';
      }
      resolved += part;
    }
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
  }
  return resolved;
}

// The layouts' limits over the files read so far: a layout that one of them
// passes holds none after it, and keeps the first it could not hold.
struct Bounds {
  struct Bound {
    format::GrowingBlueprint blueprint;
    PackingFault fault = PackingFault::none;
    std::string entry;  // the one it could not hold
  };
  std::vector<Bound> layouts;

  // Whether some layout still holds the files, the entry's at that size.
  bool hold(format::PlacementFault (format::GrowingBlueprint::*step)(std::uint64_t), std::uint64_t size,
            const std::string& name) {
    bool held = false;
    for (Bound& bound : layouts) {
      if (bound.fault != PackingFault::none) {
        continue;
      }
      const format::PlacementFault fault = (bound.blueprint.*step)(size);
      if (fault == format::PlacementFault::none) {
        held = true;
      } else {
        bound.fault = fault == format::PlacementFault::tooBig ? PackingFault::memberTooBig : PackingFault::pastEnd;
        bound.entry = name;
      }
    }
    return held || layouts.empty();
  }
};

// What a TQ file does not keep, counted for the summary note.
struct Unkept {
  std::uint64_t symlinks = 0;
  std::uint64_t others = 0;  // devices, pipes, sockets
  std::set<std::string> folders;
  // The folder each entry lies in, whole, not each of its parents: a name
  // as deep as it is long costs its length once.
  std::set<std::string> parents;
  bool anyEntry = false;
};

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

// libarchive's sentence for its last error, "" for none.
std::string reasonGiven(const LibArchive& lib, archive* handle) {
  const char* said = lib.archive_error_string(handle);
  return said != nullptr ? said : "";
}

class Spooler {
 public:
  Spooler(const LibArchive& lib, Spool& spool, Reader& reader, std::span<const format::NewLayout> layouts)
      : lib_(lib), spool_(spool), reader_(reader) {
    for (const format::NewLayout layout : layouts) {
      limit_ = std::max(limit_, format::maxMembers(layout));
      bounds_.layouts.push_back({format::GrowingBlueprint(layout), PackingFault::none, {}});
    }
    if (layouts.empty()) {
      limit_ = std::numeric_limits<std::uint32_t>::max();
    }
  }

  void run() {
    for (;;) {
      archive_entry* entry = nullptr;
      const la_int64_t before = lib_.archive_filter_bytes(reader_.handle.get(), 0);
      const int got = lib_.archive_read_next_header(reader_.handle.get(), &entry);
      if (spool_.read.format.empty()) {
        spool_.read = formatRead(lib_, reader_.handle.get());
      }
      if (got == ARCHIVE_EOF) {
        if (reader_.skippedPastEnd) {
          damaged(SourceDamage::endsEarly, false);
          return;
        }
        if (passedOver(before, nullptr)) {
          return;
        }
        if (!endMarked(lib_, reader_.handle.get(), before)) {
          damaged(SourceDamage::unmarkedEnd, false);
          spool_.reason.clear();
          return;
        }
        break;
      }
      if (got != ARCHIVE_OK && got != ARCHIVE_WARN) {
        failed(got, false);
        return;
      }
      // The entry's name is held once, moved into its entry: a name may be
      // megabytes long.
      std::string name = entryName(lib_, entry);
      if (passedOver(before, entry)) {
        return;
      }
      if (got == ARCHIVE_WARN) {
        if (skippedSome(entry, name)) {
          damaged(SourceDamage::skipped, false);
          return;
        }
        warned(name);
      }
      notKept_.anyEntry = true;
      if (!take(entry, std::move(name))) {
        return;
      }
    }
    resolveLinks();
    dropReplaced();
    spool_.notKept = summary();
  }

 private:
  // One entry; false when the pass must stop. Its name moves into its
  // entry, and nothing is kept for each folder it lies below.
  bool take(archive_entry* entry, std::string name) {
    std::string linked = linkName(lib_, entry);
    const auto type = lib_.archive_entry_filetype(entry);
    if (linked.empty() && type != AE_IFREG) {
      if (type == AE_IFDIR) {
        // Each folder once, however its name is written, the source's root
        // never: it is the target's.
        if (std::string folder = resolvedPath(name); !folder.empty()) {
          notKept_.folders.insert(std::move(folder));
        }
      } else if (type == AE_IFLNK) {
        ++notKept_.symlinks;
      } else {
        ++notKept_.others;
      }
      noteBelow(name);
      SpoolEntry& skipped = spool_.entries.emplace_back();
      skipped.name = std::move(name);
      skipped.kind = type == AE_IFDIR   ? EntryKind::folder
                     : type == AE_IFLNK ? EntryKind::symbolicLink
                                        : EntryKind::other;
      return true;
    }
    noteBelow(name);
    if (++regular_ > limit_) {
      spool_.failure = SpoolFailure::tooMany;
      return false;
    }
    Placed placed;
    current_ = &name;
    const bool copied = copyData(entry, name, placed);
    current_ = nullptr;
    if (!copied) {
      return false;
    }
    SpoolEntry& taken = spool_.entries.emplace_back();
    taken.name = std::move(name);
    taken.kind = linked.empty() ? EntryKind::file : EntryKind::hardLink;
    taken.size = placed.size;
    taken.linked = std::move(linked);
    taken.start = placed.start;
    // Stored as convert stores it: leading `./` and `/` dropped.
    std::string path = storedPath(taken.name).path;
    auto stored = format::encodeName(path, spool_.codePage);
    if (path.empty()) {
      taken.fault = EntryFault::noName;
      spool_.unstorable.push_back(spool_.entries.size() - 1);
      return true;
    }
    if (!stored) {
      taken.fault = EntryFault::notInCodePage;
      spool_.unstorable.push_back(spool_.entries.size() - 1);
      return true;
    }
    taken.member = spool_.members.size();
    memberEntry_.push_back(spool_.entries.size() - 1);
    spool_.members.push_back({std::move(path), std::move(*stored), placed.size});
    spool_.starts.push_back(placed.start);
    joinGroup(spool_.members.size() - 1, resolvedPath(taken.name),
              taken.kind == EntryKind::hardLink ? std::optional(resolvedPath(taken.linked)) : std::nullopt);
    return true;
  }

  // The entry's size judged by the layouts' limits; false with the spool's
  // failure set, as the first layout's, when it passes them all.
  bool withinLimits(format::PlacementFault (format::GrowingBlueprint::*step)(std::uint64_t), std::uint64_t size,
                    const std::string& name) {
    if (bounds_.hold(step, size, name)) {
      return true;
    }
    spool_.failure = SpoolFailure::pastLimit;
    spool_.layout = bounds_.layouts.front().fault;
    spool_.entry = bounds_.layouts.front().entry;
    return false;
  }

  // The entry's data into the spool behind what is there, blocks at their
  // offsets, so that a sparse entry's holes stay holes.
  // A size the header declares is judged before a byte is held, one it
  // does not as the bytes come.
  bool copyData(archive_entry* entry, const std::string& name, Placed& placed) {
    placed.start = end_;
    const bool sized = lib_.archive_entry_size_is_set(entry) != 0 && lib_.archive_entry_size(entry) >= 0;
    const std::uint64_t declared = sized ? static_cast<std::uint64_t>(lib_.archive_entry_size(entry)) : 0;
    if (!withinLimits(&format::GrowingBlueprint::place, declared, name)) {
      return false;
    }
    std::uint64_t reached = 0;
    for (;;) {
      const void* block = nullptr;
      std::size_t length = 0;
      la_int64_t offset = 0;
      const int got = lib_.archive_read_data_block(reader_.handle.get(), &block, &length, &offset);
      if (got == ARCHIVE_EOF) {
        break;
      }
      if (got != ARCHIVE_OK && got != ARCHIVE_WARN) {
        failed(got, true);
        return false;
      }
      if (got == ARCHIVE_WARN) {
        // A warning on the data leaves it unknown whether the bytes read are
        // the entry's.
        damaged(SourceDamage::dataNotWhole, true);
        return false;
      }
      if (length == 0) {
        continue;
      }
      const auto at = static_cast<std::uint64_t>(offset);
      if (at + length > std::max(reached, declared) &&
          !withinLimits(&format::GrowingBlueprint::growLast, at + length, name)) {
        return false;
      }
      reached = std::max(reached, at + length);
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
    // A sparse entry's last hole may run past its data; any other entry
    // gives all the bytes its header declares.
    if (reader_.skippedPastEnd || (sized && lib_.archive_entry_sparse_count(entry) == 0 && reached < declared)) {
      damaged(reader_.skippedPastEnd ? SourceDamage::endsEarly : SourceDamage::dataNotWhole, true);
      spool_.reason.clear();
      return false;
    }
    placed.size = std::max(reached, declared);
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
      // A file of the very name of an earlier entry replaces that entry, as
      // tar's extraction does. Where the earlier one was the file of its
      // group, the links to that name take the data of this one; where it
      // was a link to another file's name, only the link goes, and that file
      // and its other links stay as they were.
      if (const auto earlier = named_.find(path); earlier != named_.end()) {
        LinkGroup& old = groups_[earlier->second];
        const auto isNamed = [&](std::size_t k) { return resolvedPath(spool_.entries[memberEntry_[k]].name) == path; };
        if (old.target && isNamed(*old.target)) {
          replace(*old.target);
          groups_[group].links.insert(groups_[group].links.end(), old.links.begin(), old.links.end());
          old.links.clear();
        } else {
          const auto link = std::find_if(old.links.rbegin(), old.links.rend(), isNamed);
          if (link != old.links.rend()) {
            replace(*link);
            old.links.erase(std::next(link).base());
          }
        }
      }
    }
    named_[path] = group;
  }

  void replace(std::size_t member) { spool_.entries[memberEntry_[member]].replaced = true; }

  // The members without those a later file of the same name replaced, and
  // one note naming what is left out.
  void dropReplaced() {
    if (std::none_of(memberEntry_.begin(), memberEntry_.end(),
                     [&](std::size_t k) { return spool_.entries[k].replaced; })) {
      return;
    }
    std::vector<PackedMember> members;
    std::vector<std::uint64_t> starts;
    std::vector<std::size_t> memberEntry;
    for (std::size_t k = 0; k < spool_.members.size(); ++k) {
      SpoolEntry& entry = spool_.entries[memberEntry_[k]];
      if (entry.replaced) {
        spool_.replaced.push_back(memberEntry_[k]);
        entry.member.reset();
        continue;
      }
      entry.member = members.size();
      members.push_back(std::move(spool_.members[k]));
      starts.push_back(spool_.starts[k]);
      memberEntry.push_back(memberEntry_[k]);
    }
    spool_.members = std::move(members);
    spool_.starts = std::move(starts);
    memberEntry_ = std::move(memberEntry);
  }

  // The folders the entry lies below hold something.
  void noteBelow(const std::string& name) {
    std::string path = resolvedPath(name);
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
      path.resize(slash);
      notKept_.parents.insert(std::move(path));
    }
  }

  // Whether some entry lies below the folder: in it, or in a folder below
  // it, whose names sort together just after folder + "/".
  bool holdsSomething(const std::string& folder) const {
    if (notKept_.parents.count(folder) != 0) {
      return true;
    }
    const std::string below = folder + '/';
    const auto next = notKept_.parents.lower_bound(below);
    return next != notKept_.parents.end() && next->starts_with(below);
  }

  void unreadable() {
    spool_.failure = SpoolFailure::unreadable;
    spool_.error = reader_.error;
    spool_.reason = reasonOf(lib_, reader_.handle.get());
  }

  // The source is damaged in the entry being read, or after the last whole one.
  void damaged(SourceDamage damage, bool inEntry) {
    spool_.failure = SpoolFailure::damaged;
    spool_.damage = damage;
    spool_.inEntry = inEntry;
    // The entry being read is the one take holds; the last read whole, the
    // last entry kept.
    spool_.damagedAt = inEntry && current_ != nullptr ? *current_
                       : spool_.entries.empty()       ? std::string()
                                                      : spool_.entries.back().name;
    spool_.reason = reasonGiven(lib_, reader_.handle.get());
  }

  // What libarchive's failure says of the source: a read of the file failed,
  // the file ended, a header cannot be read (ARCHIVE_RETRY, after which
  // libarchive would read on past it), or libarchive's own reason.
  void failed(int got, bool inEntry) {
    // Memory refused (a decoder's dictionary past the cap) is tq's limit,
    // not the source's damage.
    if (reader_.error != 0 || lib_.archive_errno(reader_.handle.get()) == ENOMEM) {
      unreadable();
    } else if (reader_.skippedPastEnd) {
      damaged(SourceDamage::endsEarly, inEntry);
    } else if (got == ARCHIVE_RETRY) {
      damaged(inEntry ? SourceDamage::dataNotWhole : SourceDamage::badHeader, inEntry);
    } else {
      damaged(SourceDamage::unreadable, inEntry);
    }
  }

  // Whether libarchive read more from the position before this header
  // than the format has between entries; the spool's failure set when so.
  bool passedOver(la_int64_t before, archive_entry* entry) {
    const auto most = mostBetweenEntries(lib_, reader_.handle.get(), entry);
    const la_int64_t after = lib_.archive_filter_bytes(reader_.handle.get(), 0);
    if (!most || before < 0 || after < before || static_cast<std::uint64_t>(after - before) <= *most) {
      return false;
    }
    damaged(SourceDamage::skipped, false);
    spool_.reason.clear();
    return true;
  }

  // Whether the warning on a header says libarchive passed over some of the
  // source: an entry it gives without a name or a type, or the sentences of
  // its readers that skip to the next header they recognise (cpio) or
  // ignore a folder or file out of place (ISO 9660).
  bool skippedSome(archive_entry* entry, const std::string& name) const {
    if (name.empty() || lib_.archive_entry_filetype(entry) == 0) {
      return true;
    }
    const std::string said = reasonGiven(lib_, reader_.handle.get());
    return said.starts_with("Skipped ") || said.find("Ignoring out-of-order") != std::string::npos;
  }

  void warned(const std::string& name) { spool_.warnings.push_back({name, reasonOf(lib_, reader_.handle.get())}); }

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
          spool_.unstorable.push_back(memberEntry_[k]);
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

  NotKept summary() const {
    NotKept kept{.symlinks = notKept_.symlinks,
                 .folders = notKept_.folders.size(),
                 .others = notKept_.others,
                 .anyEntry = notKept_.anyEntry};
    for (const std::string& folder : notKept_.folders) {
      kept.emptyFolders += holdsSomething(folder) ? 0u : 1u;
    }
    return kept;
  }

  const LibArchive& lib_;
  Spool& spool_;
  Reader& reader_;
  std::uint32_t limit_ = 0;
  std::uint32_t regular_ = 0;
  // The name of the entry being read, where take holds it until it moves
  // into its entry: a name may be megabytes long, and is held once.
  const std::string* current_ = nullptr;
  std::uint64_t end_ = 0;
  std::vector<std::size_t> memberEntry_;  // each member's entry
  std::vector<LinkGroup> groups_;
  std::map<std::string, std::size_t> named_;    // the group each resolved path names now
  std::map<std::string, std::size_t> awaited_;  // the groups of targets not seen yet
  Bounds bounds_;
  Unkept notKept_;
};

// The pass over the source, within the address space it may take: a
// decompressor that cannot have its dictionary fails inside libarchive,
// and tq's own memory running out ends the pass as a read that failed.
void readWithin(const LibArchive& lib, Spool& spool, Reader& reader, std::span<const format::NewLayout> layouts) {
  try {
    Spooler(lib, spool, reader, layouts).run();
  } catch (const std::bad_alloc&) {
    spool.failure = SpoolFailure::unreadable;
    spool.error = ENOMEM;
  }
}

// The reader at the source's start; false with the spool's failure set.
bool openSource(const LibArchive& lib, Reader& reader, host::File& source, Spool& spool) {
  switch (openReader(lib, reader, source)) {
    case ReaderOpened::opened:
      return true;
    case ReaderOpened::notAnArchive:
      spool.failure = SpoolFailure::notAnArchive;
      return false;
    case ReaderOpened::zipWithoutDirectory:
      spool.failure = SpoolFailure::damaged;
      spool.damage = SourceDamage::noDirectory;
      return false;
    case ReaderOpened::failed: {
      // A read of the file failed, or libarchive did; memory refused (a
      // decoder's dictionary past the cap) is tq's limit, not damage.
      const bool unread = reader.error != 0 || lib.archive_errno(reader.handle.get()) == ENOMEM;
      spool.failure = unread ? SpoolFailure::unreadable : SpoolFailure::damaged;
      spool.damage = unread ? SourceDamage::none : SourceDamage::unreadable;
      spool.error = reader.error;
      spool.reason = unread ? reasonOf(lib, reader.handle.get()) : reasonGiven(lib, reader.handle.get());
      return false;
    }
  }
  return false;
}

}  // namespace

Spool readEntries(const LibArchive& lib, host::File& source, format::CodePage page) {
  Spool spool;
  spool.codePage = page;
  {
    const host::AddressSpaceCap capped(kReadingRoom);
    Reader reader;
    if (!openSource(lib, reader, source, spool)) {
      return spool;
    }
    readWithin(lib, spool, reader, {});
  }
  return spool;
}

Spool spoolMembers(const LibArchive& lib, host::File& source, const host::Folder& folder,
                   std::span<const format::NewLayout> layouts, format::CodePage page) {
  Spool spool;
  spool.codePage = page;
  {
    const host::AddressSpaceCap capped(kReadingRoom);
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
    readWithin(lib, spool, reader, layouts);
    if (spool.failure != SpoolFailure::none) {
      return spool;
    }
  }
  // A trailing hole is part of the last member too, and an entry whose
  // name TQ cannot hold keeps its bytes: a rename may store it.
  std::uint64_t end = 0;
  for (std::size_t k = 0; k < spool.members.size(); ++k) {
    end = std::max(end, spool.starts[k] + spool.members[k].size);
  }
  for (const SpoolEntry& entry : spool.entries) {
    if (!entry.member && (entry.kind == EntryKind::file || entry.kind == EntryKind::hardLink)) {
      end = std::max(end, entry.start + entry.size);
    }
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
