// tq convert: from TQ to the format the target's extension names, or from
// any archive libarchive reads to TQ. Names are checked before anything is
// written; member data is streamed, never held whole; the target is put in
// place through a temporary file.
#include <optional>

#include "format/code_page.h"
#include "tq/place/archive_file.h"
#include "tq/cli/opening.h"
#include "tq/cli/code_page_choice.h"
#include "tq/cli/convert/convert_job.h"
#include "tq/lib/name_rules.h"
#include "tq/words/damage.h"
#include "tq/words/names.h"
#include "tq/lib/picking.h"
#include "tq/place/standard_streams.h"
#include "tq/words/picking.h"
#include "tq/words/renaming.h"
#include "tq/words/formats.h"

namespace tq::cli {
namespace {

// The target's folder and what its name holds, judged as create judges its
// archive, another format also replacing an archive of its own; never the
// source itself.
Target openConvertTarget(Context& context, const ConvertOptions& options, Format format, host::File& source,
                         const LibArchive& lib) {
  // A TQ target hands over an empty test, while another format hands over one that reads the
  // existing file through libarchive as that same format. That test holds lib by reference, so the
  // library has to be loaded before this is called for such a target.
  Target target =
      isStandardStream(options.target)
          ? standardOutputTarget(context)
          : openTarget(
                context, options.target, options.force,
                format == Format::tq ? std::function<bool(host::File&)>()
                                     : [format, &lib](host::File& file) { return readsAs(lib, file, format); },
                options.keepExisting);
  // Compares the identity of the open source with that of whatever stands at the target, not the
  // two path texts. An earlier refusal keeps its own status, a missing target has nothing to
  // compare, and options.force plays no part in this refusal.
  const auto identity = source.identity();
  if (target.status == kSucceeded && identity.ok() && target.existing.kind != host::PathKind::missing &&
      target.existing.identity == identity.value) {
    target.status = complain(context, "will not replace " + target.shown + ": " + replaceText(Replace::isSource));
  }
  return target;
}

}  // namespace

Destination destinationOf(const ConvertJob& job) { return targetDestination(job.target); }

// Index k means the same name in stored, picked.taken, renamed.names and renamed.before, so
// callers can index their own lists with it. Anything left out must therefore stay as an empty
// slot and never be erased.
Renamed renamedMembers(ConvertJob& job, const std::vector<std::string_view>& names, bool codePage) {
  std::vector<std::string> stored;
  bool rooted = false;
  for (const std::string_view name : names) {
    Relative relative = storedPath(name);
    // Gathered over all the names so that the note below is given once, however many of them were
    // rooted.
    rooted = rooted || relative.rooted;
    stored.push_back(std::move(relative.path));
  }
  if (rooted) {
    note(job.context, std::string(kRootDropped));
  }
  std::vector<Named> named;
  for (std::size_t k = 0; k < names.size(); ++k) {
    // The arguments are matched against the path with its root dropped, but before anything is
    // stripped or renamed.
    named.push_back({stored[k], stored[k]});
  }
  const ConvertOptions& options = job.options;
  const Picked picked = pick(named, options.members, options.excluded);
  Renamed renamed;
  // A failure here does not return yet: the stripping note still goes out and both lists are
  // filled to full length before the status is looked at below.
  renamed.status = reportAll(job.context, unpickedProblems(job.shownSource, options.members, picked));
  std::size_t strippedAway = 0;
  for (std::size_t k = 0; k < names.size(); ++k) {
    std::optional<std::string> name;
    // An empty slot has two causes, not picked or stripped to nothing, and only the second is
    // counted for the note.
    if (picked.taken[k]) {
      name = strippedName(stored[k], options.stripComponents);
      strippedAway += name ? 0U : 1U;
    }
    renamed.names.push_back(std::move(name));
  }
  if (strippedAway > 0) {
    note(job.context, strippedAwayNote(strippedAway, codePage ? "member" : "entry", options.stripComponents));
  }
  // The places of the names still in play, since the renaming works on a list without gaps. If
  // name 1 of four was left out, this holds 0, 2, 3, and the renamed name at position 1 goes back
  // to slot 2.
  std::vector<std::size_t> at;
  for (std::size_t k = 0; k < names.size(); ++k) {
    // Taken after stripping and before the renaming options. A name left out gets an empty text,
    // which keeps the indexes in step.
    renamed.before.push_back(renamed.names[k] ? *renamed.names[k] : std::string());
    if (renamed.names[k]) {
      at.push_back(k);
    }
  }
  // With no renaming asked for, the stripped names stand as they are and the count of changed
  // names stays 0.
  if (renamed.status != kSucceeded || !job.renaming.any()) {
    return renamed;
  }
  std::vector<std::string> before;
  for (const std::size_t k : at) {
    before.push_back(renamed.before[k]);
  }
  // For a TQ source this is the code page the archive was read in, because convertArchive stores
  // it in the options before any job runs.
  const Encoder encoded = [&](std::string_view text) { return format::encodeName(text, options.codePage); };
  const FittedNames fitted = fitNames(job.context, before, job.renaming, encoded, options.verbose);
  renamed.status = fitted.status;
  renamed.renamed = fitted.renamed;
  // Nothing is taken over from a failed renaming; the callers see the status and stop.
  for (std::size_t i = 0; i < at.size() && renamed.status == kSucceeded; ++i) {
    const RenamedName& name = fitted.outcome.names[i];
    std::optional<std::string>& target = renamed.names[at[i]];
    // Names are text here, from either side: encoded as they are stored.
    if (name.dropped) {
      // A name the renaming drops ends up like one that was never picked, so callers need only one
      // test.
      target.reset();
    } else {
      target = name.name;
    }
  }
  return renamed;
}

std::optional<std::vector<Member>> convertedMembers(ConvertJob& job, const std::vector<Member>& members) {
  std::vector<std::string_view> read;
  for (const Member& member : members) {
    read.push_back(member.name);
  }
  // The target may be unpacked on any host, so case is folded.
  const DotsDropped undotted = withoutLeadingDots(read, true);
  if (undotted.dropped > 0) {
    note(job.context, leadingDotsNote(undotted.dropped));
  }
  // The arguments are matched inside this call, so they meet the names already without their
  // leading dots.
  const Renamed renamed =
      renamedMembers(job, std::vector<std::string_view>(undotted.names.begin(), undotted.names.end()), true);
  if (renamed.status != kSucceeded) {
    return std::nullopt;
  }
  std::vector<Member> converted;
  job.originals.clear();
  for (std::size_t k = 0; k < members.size(); ++k) {
    if (renamed.names[k]) {
      // The whole member is copied and only its name changed, so its size and dataStart still
      // point into the source. The original name is pushed in the same step, which pairs
      // originals[i] with converted[i].
      converted.push_back(members[k]);
      converted.back().name = *renamed.names[k];
      job.originals.push_back(renamed.before[k]);
    }
  }
  return converted;
}

TqFileWrite tqFileWrite(const ConvertJob& job, const Destination& destination) {
  return {.destination = destination,
          .framed = job.options.framed,
          .verbose = job.options.verbose,
          .quiet = job.options.quiet,
          .tooLongHint = [&job](std::size_t k) {
            // Runs when the writer asks, not when this struct is built: job must outlive the
            // struct, and job.originals must be filled by then.
            return tooLongHint(job.originals[k], job.renaming, [&job](std::string_view text) {
              return format::encodeName(text, job.options.codePage);
            });
          }};
}

// TQ to TQ: the layout --framed asks for.

int tqToTq(ConvertJob& job, const TqArchive& archive) {
  RangedMembers members(job.context.copier, job.source, job.shownSource);
  members.shownTarget = job.shownTarget;
  const auto converted = convertedMembers(job, archive.members);
  if (!converted) {
    return kFailed;
  }
  // Written in the code page they are read in: the same bytes, but where a
  // name lost a part or two of them.
  std::vector<std::string> problems;
  // Problems are gathered over all the members and handed to writeTqFile together, instead of
  // stopping at the first.
  for (const Member& member : *converted) {
    if (!member.whole) {
      problems.push_back(
          "cannot convert member " + shownName(member.name) + ": " +
          refusalSentence(format::NameRefusal::undecodable, format::NameJudge::tqExtract, archive.codePage));
      continue;
    }
    // A name read whole that the code page cannot spell is one -s gave it.
    const auto stored = format::encodeName(member.name, archive.codePage);
    if (!stored) {
      problems.push_back("cannot store " + shownName(member.name) + ": " + notSpelledBy(archive.codePage));
      continue;
    }
    // The data is not spooled: each member is a range of the source file, given by its dataStart
    // and size.
    members.add({member.name, *stored, member.size}, member.dataStart);
  }
  const Destination destination = destinationOf(job);
  return writeTqFile(job.context, tqFileWrite(job, destination), members, std::move(problems));
}

// Where the spool goes, as messages name it: the target's folder.

// The target's format: the one --format names, else its extension's.
std::optional<Format> targetFormat(Context& context, const ConvertOptions& options) {
  // An explicit --format wins over the extension. Each path that returns nothing has already
  // complained, so the caller only has to return kUsage.
  if (!options.format.empty()) {
    const auto named = formatByName(options.format);
    if (!named) {
      complain(context,
               "--format takes an extension convert knows (" + extensionList() + "), not " + shownPath(options.format));
    }
    return named;
  }
  if (isStandardStream(options.target)) {
    complain(context, "convert to standard output needs --format (" + extensionList() + ")");
    return std::nullopt;
  }
  const auto format = formatByExtension(options.target);
  if (!format) {
    complain(context,
             "cannot tell the format of " + shownPath(options.target) + " by its extension (" + extensionList() + ")");
  }
  return format;
}

// The format and the renaming options are judged before the source is opened, so a usage mistake
// costs no reading. After that the order matters: source, code page, libarchive, target, then the
// job that fits the two formats.
int convertArchive(Context& context, const ConvertOptions& given) {
  ConvertOptions options = given;  // a guessed code page is settled once the source is read
  const auto format = targetFormat(context, options);
  if (!format) {
    return kUsage;
  }
  ParsedRenaming renaming = parseRenaming(options.substitutions, options.flatten, options.shortNames);
  if (renaming.fault != SubstitutionFault::none) {
    complain(context, substitutionFaultSentence(renaming.fault, renaming.faulty));
    return kUsage;
  }
  if (renaming.renaming.any() && *format != Format::tq) {
    complain(context,
             "-s, --flatten and --short-names rename the members of a TQ target, not of " + anArchiveOf(*format));
    return kUsage;
  }
  OpenedArchive opened = openTqArchive(
      context, options.source, AskedLayout::byRule,
      {.otherFormats = true, .codePage = options.codePage, .pageChoice = options.pageChoice, .writes = true});
  if (opened.status != kSucceeded) {
    return opened.status;
  }
  // The job refers to the local options instead of copying them, so the code page settled below is
  // seen by every later step.
  ConvertJob job{context,
                 options,
                 *format,
                 std::move(opened.file),
                 shownArchive(options.source),
                 isStandardStream(options.target) ? "standard output" : shownPath(options.target),
                 {},
                 {},
                 std::move(renaming.renaming),
                 {}};
  // From here on, an empty value means that the source is in another format.
  std::optional<TqArchive> read;
  if (!opened.other) {
    read = std::move(opened.archive);
    options.codePage = read->codePage;
  } else if (options.pageChoice == PageChoice::guessed) {
    complain(context, "--code-page auto guesses the code page of a TQ file's names, not of " + job.shownSource +
                          "'s: give the code page to store them in");
    return kUsage;
  }
  if (!read && *format != Format::tq) {
    complain(context, "neither " + job.shownSource + " nor " + job.shownTarget + " is a TQ file");
    return kUsage;
  }
  // libarchive only where another format is read or written.
  if (!read || *format != Format::tq) {
    // Loaded before the target is judged, since judging a target in another format may read the
    // existing file through it.
    const std::string unloaded = loadLibArchive(job.lib);
    if (!unloaded.empty()) {
      return complain(context, "cannot convert " + (read ? "to " + job.shownTarget : job.shownSource) +
                                   ": libarchive is not available (" + shownPath(unloaded) + ")");
    }
  }
  job.target = openConvertTarget(context, options, *format, job.source, job.lib);
  if (job.target.status != kSucceeded) {
    return job.target.status;
  }
  if (!read) {
    return otherToTq(job);
  }
  // Three pairings are left, because neither side being TQ was refused above.
  return *format == Format::tq ? tqToTq(job, *read) : tqToOther(job, *read);
}

}  // namespace tq::cli
