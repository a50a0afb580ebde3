// tq create: packs files, and the regular files below folders, into a new TQ
// file of either layout, byte for byte what tqmake or tqpak writes for the
// same names. Every name, size and limit is checked, and every member opened
// once, before the archive's temporary file is created.
#include <algorithm>
#include <vector>

#include "format/archive_layout.h"
#include "format/layout.h"
#include "format/member_name.h"
#include "host/names.h"
#include "tq/code_page.h"
#include "tq/commands.h"
#include "tq/name_rules.h"
#include "tq/writing.h"

namespace tq::cli {
namespace {

constexpr std::uint32_t kMaxFramedMembers = 1023;
constexpr std::uint64_t kMaxFramedMember = 0x7FFFFFFFu;

struct Source {
  std::string path;    // as the host opens it
  std::string stored;  // UTF-8 until encoded, then the stored bytes
  std::uint64_t size = 0;
  std::string head;  // the first bytes, up to 4: what a reader takes for a frame length
};

struct Gathered {
  std::vector<Source> sources;
  int status = kSucceeded;
};

void note(Context& context, const std::string& sentence) {
  (void)host::writeText(context.console.err, "tq: note: " + sentence + "\n");
}

// The regular files below a folder, their stored names the folder's and
// their path below it joined with `\`; links and other files are skipped.
int gatherFolder(Context& context, const std::string& path, const std::string& stored,
                 std::vector<Source>& found) {
  const auto entries = host::listFolder(path);
  if (!entries.ok()) {
    return complain(context, "cannot read folder " + shownPath(path) + because(entries.error));
  }
  const bool endsInSlash = path.back() == '/' || path.back() == '\\';
  for (const host::FolderEntry& entry : entries.value) {
    const std::string childPath = endsInSlash ? path + entry.name : path + "/" + entry.name;
    const std::string childStored = stored.empty() ? entry.name : stored + "\\" + entry.name;
    switch (entry.kind) {
      case host::PathKind::regular:
        found.push_back({childPath, childStored, 0, {}});
        break;
      case host::PathKind::folder:
        if (gatherFolder(context, childPath, childStored, found) != kSucceeded) {
          return kFailed;
        }
        break;
      case host::PathKind::symbolicLink:
        note(context, "skipping symbolic link " + shownPath(childPath));
        break;
      default:
        note(context, "skipping " + shownPath(childPath) + ": not a regular file");
        break;
    }
  }
  return kSucceeded;
}

std::string folderPrefix(std::string argument) {
  while (argument.size() > 1 && (argument.back() == '/' || argument.back() == '\\')) {
    argument.pop_back();
  }
  return argument == "." ? std::string() : argument;
}

int encodeNames(Context& context, std::vector<Source>& sources) {
  for (Source& source : sources) {
    const auto encoded = encodeCodePage437(source.stored);
    if (!encoded) {
      return complain(context, "cannot store " + shownPath(source.stored) + ": not a name code page 437 can spell");
    }
    source.stored = *encoded;
  }
  return kSucceeded;
}

Gathered gather(Context& context, const std::vector<std::string>& inputs) {
  Gathered gathered;
  for (const std::string& input : inputs) {
    const auto info = host::examineTarget(input);
    if (!info.ok() || info.value.kind == host::PathKind::missing) {
      gathered.status = complain(context, "cannot find " + shownPath(input) + because(info.ok() ? ENOENT : info.error));
      return gathered;
    }
    std::vector<Source> found;
    if (info.value.kind == host::PathKind::regular) {
      found.push_back({input, input, 0, {}});
    } else if (info.value.kind == host::PathKind::folder) {
      if (gatherFolder(context, input, folderPrefix(input), found) != kSucceeded) {
        gathered.status = kFailed;
        return gathered;
      }
    } else {
      gathered.status = complain(context, "cannot store " + shownPath(input) + ": not a regular file or a folder");
      return gathered;
    }
    if (encodeNames(context, found) != kSucceeded) {
      gathered.status = kFailed;
      return gathered;
    }
    std::sort(found.begin(), found.end(), [](const Source& a, const Source& b) { return a.stored < b.stored; });
    gathered.sources.insert(gathered.sources.end(), found.begin(), found.end());
  }
  return gathered;
}

int checkNames(Context& context, const CreateOptions& options, const std::vector<Source>& sources) {
  const std::uint32_t limit = options.framed ? kMaxFramedMembers : format::kMaxPlainMembers;
  if (sources.size() > limit) {
    return complain(context, "too many members: the " + std::string(options.framed ? "framed" : "plain") +
                                 " layout holds " + std::to_string(limit));
  }
  for (std::size_t k = 0; k < sources.size(); ++k) {
    const std::string shown = shownName(sources[k].stored);
    const std::string refusal = storeRefusal(sources[k].stored);
    if (!refusal.empty()) {
      return complain(context, "cannot store " + shown + ": " + refusal);
    }
    if (format::sameMemberPath(host::hostPath(sources[k].path), host::hostPath(options.archive))) {
      return complain(context, "cannot store " + shown + ": it is the archive being written");
    }
    for (std::size_t j = 0; j < k; ++j) {
      if (sameNameFolded(sources[j].stored, sources[k].stored)) {
        return complain(context, "cannot store " + shown + " twice: names must differ in more than case");
      }
    }
  }
  return kSucceeded;
}

// Opens each member once: its size, its first bytes, and that it is not the
// archive under another name.
int measure(Context& context, const CreateOptions& options, std::vector<Source>& sources) {
  const auto archive = host::examineTarget(options.archive);
  const bool archiveExists = archive.ok() && archive.value.kind != host::PathKind::missing;
  for (Source& source : sources) {
    auto file = host::File::openForReading(source.path);
    if (!file.ok()) {
      return complain(context, "cannot open " + shownPath(source.path) + because(file.error));
    }
    const auto identity = file.value.identity();
    if (archiveExists && identity.ok() && identity.value == archive.value.identity) {
      return complain(context, "cannot store " + shownName(source.stored) + ": it is the archive being written");
    }
    const auto size = file.value.size();
    std::uint8_t head[format::kFrameLengthSize] = {};
    const auto got = size.ok() ? file.value.readFull(head) : host::Result<std::size_t>{0, size.error};
    if (!got.ok()) {
      return complain(context, "cannot read " + shownPath(source.path) + because(got.error));
    }
    source.size = size.value;
    source.head.assign(reinterpret_cast<const char*>(head), got.value);
    (void)file.value.close();
  }
  return kSucceeded;
}

struct Blueprint {
  std::vector<std::uint8_t> image;  // the size word and the directory
  std::uint64_t size = 0;           // of the whole archive
};

// The size word and directory of the archive to write, or a refusal of a
// member that would not fit.
int layOut(Context& context, const CreateOptions& options, const std::vector<Source>& sources, Blueprint& layout) {
  const auto members = static_cast<std::uint32_t>(sources.size());
  const std::uint32_t directoryBytes = format::directorySize(members);
  layout.image.assign(format::kSizeWordBytes + directoryBytes, 0);
  format::writeU16(layout.image, 0, static_cast<std::uint16_t>(directoryBytes));
  format::DirectoryImage directory(format::Bytes(layout.image).subspan(format::kSizeWordBytes));
  std::uint64_t at = format::kSizeWordBytes + directoryBytes;
  for (std::uint32_t k = 0; k < members; ++k) {
    const Source& source = sources[k];
    const std::string shown = shownName(source.stored);
    if (options.framed && source.size > kMaxFramedMember) {
      return complain(context, "cannot store " + shown + ": the framed layout holds members under 2 GiB");
    }
    if (at > format::kMaxPosition) {
      return complain(context, "cannot store " + shown + ": the archive would pass 4 GiB");
    }
    directory.setOffset(k, static_cast<std::uint32_t>(at));
    (void)directory.setName(k, source.stored);
    at += (options.framed ? format::kFrameLengthSize : 0) + source.size;
    if (!options.framed && at > format::kMaxPosition) {
      return complain(context, "cannot store " + shown + ": the archive would pass 4 GiB");
    }
  }
  layout.size = at;
  return kSucceeded;
}

// The four bytes the archive would hold at a member's offset, from the first
// bytes of that member and, where it is shorter, of the ones after it.
std::optional<std::uint32_t> wordAt(const std::vector<Source>& sources, const format::DirectoryImage& directory,
                                    std::uint64_t offset) {
  std::string bytes;
  for (std::size_t k = 0; k < sources.size() && bytes.size() < format::kFrameLengthSize; ++k) {
    if (directory.offset(k) >= offset && (bytes.size() > 0 || directory.offset(k) == offset)) {
      bytes += sources[k].head;
    }
  }
  if (bytes.size() < format::kFrameLengthSize) {
    return std::nullopt;
  }
  return format::readU32(format::ConstBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
}

// A plain archive whose members happen to chain as frames would be read as
// framed by every reader: refused.
int checkReadsAsPlain(Context& context, const std::vector<Source>& sources, Blueprint& layout) {
  const auto members = static_cast<std::uint32_t>(sources.size());
  const format::DirectoryImage directory(format::Bytes(layout.image).subspan(format::kSizeWordBytes));
  const auto verdict = format::classifyLayout(directory, members, format::directorySize(members), layout.size,
                                              [&](std::uint64_t offset) { return wordAt(sources, directory, offset); });
  if (verdict.layout == format::ArchiveLayout::plain || verdict.layout == format::ArchiveLayout::empty) {
    return kSucceeded;
  }
  return complain(context, "cannot write a plain archive of these files: from member " +
                               shownName(sources.front().stored) +
                               " on, their bytes chain as frames and it would read as framed (use --framed)");
}

FillOutcome writeMembers(const CreateOptions& options, const std::vector<Source>& sources, const Blueprint& layout,
                         host::File& out, const host::HeldInterrupts& held, Progress& progress) {
  const host::Status head = out.writeAll(layout.image);
  if (!head.ok()) {
    return {"cannot write " + shownPath(options.archive) + because(head.error), false};
  }
  for (const Source& source : sources) {
    auto file = host::File::openForReading(source.path);
    if (!file.ok()) {
      return {"cannot open " + shownPath(source.path) + because(file.error), false};
    }
    const auto size = file.value.size();
    if (!size.ok() || size.value != source.size) {
      return {shownPath(source.path) + " changed while the archive was written", false};
    }
    if (options.framed) {
      std::uint8_t length[format::kFrameLengthSize];
      format::writeU32(length, 0, static_cast<std::uint32_t>(source.size));
      const host::Status written = out.writeAll(length);
      if (!written.ok()) {
        return {"cannot write " + shownPath(options.archive) + because(written.error), false};
      }
    }
    const PieceCopy copy = copyInPieces(file.value, out, source.size, progress, held);
    if (copy.interrupted) {
      return {"", true};
    }
    if (copy.result.failure == host::CopyFailure::write) {
      return {"cannot write " + shownPath(options.archive) + because(copy.result.error), false};
    }
    if (!copy.result.ok()) {
      return {"cannot read " + shownPath(source.path) + (copy.result.error != 0 ? because(copy.result.error) : ": it shrank"), false};
    }
  }
  return {};
}

}  // namespace

int runCreate(Context& context, const CreateOptions& options) {
  Gathered gathered = gather(context, options.inputs);
  if (gathered.status != kSucceeded || checkNames(context, options, gathered.sources) != kSucceeded ||
      measure(context, options, gathered.sources) != kSucceeded) {
    return kFailed;
  }
  const std::vector<Source>& sources = gathered.sources;
  Blueprint layout;
  if (layOut(context, options, sources, layout) != kSucceeded) {
    return kFailed;
  }
  if (!options.framed && checkReadsAsPlain(context, sources, layout) != kSucceeded) {
    return kFailed;
  }
  const auto existing = host::examinePath(options.archive);
  if (!existing.ok()) {
    return complain(context, "cannot examine " + shownPath(options.archive) + because(existing.error));
  }
  const std::string refused = replaceRefusal(existing.value, false);
  if (!refused.empty()) {
    return complain(context, "will not replace " + shownPath(options.archive) + ": " + refused);
  }

  std::uint64_t total = 0;
  for (const Source& source : sources) {
    total += source.size;
  }
  Progress progress(context, !options.quiet, total);
  const int written = writeThroughTemporary(context, options.archive, shownPath(options.archive),
                                            [&](host::File& out, const host::HeldInterrupts& held) {
                                              return writeMembers(options, sources, layout, out, held, progress);
                                            });
  progress.finish();
  if (written != kSucceeded) {
    return written;
  }
  if (options.verbose) {
    std::string names;
    for (const Source& source : sources) {
      names += shownName(source.stored) + "\n";
    }
    return say(context, names) ? kSucceeded : kFailed;
  }
  return kSucceeded;
}

}  // namespace tq::cli
