// The files on disk a TQ file is packed from: each source as a walk found
// and opened it, held open from that look to its copy where the budget of
// open files allows, else opened again the way the walk reached it, and
// the member source that copies them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/copy.h"
#include "host/file.h"
#include "host/folder.h"
#include "host/held_files.h"
#include "tq/place/context.h"
#include "tq/place/tq_file_writer.h"

namespace tq::cli::disk {

struct Source {
  std::string path;  // as shown, below the folder -C names
  // Named itself, not found in a folder; else how much of path is the
  // folder the command line named, the rest being what the walk found.
  bool named = false;
  std::size_t namedSize = 0;
  // Opened as the walk found it, from its own folder, and held for its copy
  // where the budget of open files allows: one open a member. Its place
  // among the files held.
  std::size_t slot = 0;
  host::SourceFacts facts;
};

// A file a walk found, and the name it is stored as, UTF-8 until encoded.
struct Found {
  Source source;
  std::string stored;
};

// The sources and, one a source, the members they become.
struct Gathered {
  std::vector<Source> sources;
  std::vector<PackedMember> members;
  int status = kSucceeded;

  // The name as text, encoded once the renaming options have had it.
  void add(Found&& found) {
    members.emplace_back().name = std::move(found.stored);
    members.back().size = found.source.facts.size;
    sources.push_back(std::move(found.source));
  }
};

// Kept for the standard streams, the archive, the folders being walked and
// the libraries' own.
constexpr std::size_t kOwnFiles = 64;

// A source past the budget of open files, opened again at its turn the way
// the walk reached it.
host::Result<host::File> reopen(const host::Folder& base, bool dereference, const Source& source);

// The files on disk, each kept open from its check to its copy where the
// budget of open files allows, else opened again at its turn.
class FilesOnDisk : public MemberSource {
 public:
  FilesOnDisk(host::Copier& copier, host::HeldFiles& held, Gathered& gathered, std::string shownArchive)
      : copier_(copier),
        held_(held),
        sources_(gathered.sources),
        shownArchive_(std::move(shownArchive)),
        members_(std::move(gathered.members)) {}
  const std::vector<PackedMember>& members() const override { return members_; }

  // Only the plain layout's rule reads a member's bytes before its copy, and
  // it stops at the first member that does not chain: most lists cost one
  // read of the first member's first four bytes.
  std::size_t readAt(std::size_t k, std::uint64_t offset, format::Bytes into) override {
    Source& source = sources_[k];
    host::File reopened;
    host::File* file = held_.held(source.slot);
    if (file == nullptr) {
      host::SourceFacts facts;
      const FillOutcome outcome = openAgain(k, reopened, facts);
      if (!outcome.done()) {
        if (readFailure_.done()) {
          readFailure_ = outcome;
        }
        return 0;
      }
      file = &reopened;
    }
    const auto got = file->readAt(offset, into);
    if (!got.ok() && readFailure_.done()) {
      readFailure_ = {Fill::cannotRead, shownPath(source.path), got.error, {}};
    }
    return got.value;
  }
  FillOutcome readFailure() const override { return readFailure_; }

  FillOutcome copy(std::size_t k, host::File& out, std::span<const std::uint8_t> head, const host::HeldInterrupts& held,
                   Progress& progress) override {
    Source& source = sources_[k];
    host::File file;
    if (host::File* kept = held_.held(source.slot)) {
      file = std::move(*kept);
    } else {
      const FillOutcome outcome = openAgain(k, file, source.facts);
      if (!outcome.done()) {
        return outcome;
      }
    }
    // A file that grew meanwhile would be stored cut at the size measured:
    // on standard output the stream could not be taken back. The copy's
    // last read tells whether it goes on.
    const host::PastCount past = source.facts.regular ? host::PastCount::told : host::PastCount::ignored;
    const Span span{0, members_[k].size, source.facts.sparse, head, past};
    const PieceCopy copy = copyInPieces(copier_, {file, source.facts}, span, out, progress, held);
    file = host::File{};  // opened for reading only: nothing to lose
    if (copy.result.ok() && !copy.interrupted) {
      if (copy.result.goesOn) {
        return {Fill::changed, shownPath(source.path), 0, {}};
      }
      return {};  // the names are spelt for a message only
    }
    return copyOutcome(copy, shownPath(source.path), shownArchive_);
  }

 private:
  host::Copier& copier_;
  host::HeldFiles& held_;
  std::vector<Source>& sources_;
  std::string shownArchive_;
  std::vector<PackedMember> members_;
  FillOutcome readFailure_;

  // Member k opened again, which must be the regular file of the size the
  // walk opened, never a file put in its place since.
  FillOutcome openAgain(std::size_t k, host::File& into, host::SourceFacts& facts) {
    const Source& source = sources_[k];
    const host::FileIdentity seen = source.facts.identity;
    auto file = held_.reopen(source.slot, copier_, facts);
    if (!file.ok()) {
      return {Fill::cannotOpen, shownPath(source.path), file.error, {}};
    }
    if (!facts.regular || facts.identity != seen || facts.size != members_[k].size) {
      return {Fill::changed, shownPath(source.path), 0, {}};
    }
    into = std::move(file.value);
    return {};
  }
};

}  // namespace tq::cli::disk
