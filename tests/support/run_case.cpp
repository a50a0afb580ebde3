/*
 * Plays one table row end to end: it lays out the row's files, starts the program among them, and
 * checks what comes back against an expectation built from the same row. runCase moves the whole
 * process into the case's folder, so relative names in the row resolve there, and moves back
 * afterwards. packCase only assembles a row for it.
 */
#include "tests/support/run_case.h"

#include <filesystem>
#include <iostream>
#include <utility>

#include <gtest/gtest.h>

#include "support/host_rules.h"

namespace tq::test {

ProcessResult runCase(const RunCase& c, const Hostility& hostility) {
  SCOPED_TRACE(c.label);
  // A skipped case records no failure; its caller gets a default result, with status -1 and empty
  // output.
  if (!namesKeepTheirBytes(c.before) || !namesKeepTheirBytes(c.made)) {
    std::cout << "[ SKIPPED  ] " << c.label << ": this host's file names do not hold those bytes\n";
    return {};
  }
  // Each case its own folder, so no case sees what another left.
  static unsigned caseNumber = 0;
  const auto previous = std::filesystem::current_path();
  const auto folder = previous / ("case" + std::to_string(caseNumber++));
  std::filesystem::create_directory(folder);
  std::filesystem::current_path(folder);
  makeFiles(c.before);
  Files expected = c.before;
  for (const auto& [name, target] : c.links) {
    std::filesystem::create_hard_link(target, name);
    // at throws for a target missing from before, so a link cannot name another link.
    expected[name] = c.before.at(target);
  }
  if (!c.readOnly.empty()) {
    using std::filesystem::perms;
    std::filesystem::permissions(c.readOnly, perms::owner_read | perms::group_read | perms::others_read);
  }
  const ProcessResult run = runProgramUnder(hostility, c.call.program, c.call.arguments, c.call.input);
  // EXPECT carries on after a mismatch, so the current folder is still put back below.
  EXPECT_EQ(run.status, c.status);
  if (!hostility.outputReaderGone && !hostility.outputClosed) {
    EXPECT_EQ(run.out, hostText(c.out));
  }
  EXPECT_EQ(run.err, c.err);
  // Applied last, so a rewritten file replaces its earlier bytes.
  for (const auto& [name, bytes] : c.made) {
    expected[name] = bytes;
  }
  EXPECT_EQ(folderContents(folder), expected);
  std::filesystem::current_path(previous);
  return run;
}

RunCase packCase(std::string label, Files files, const Files& shared, Call call, int status, std::string out,
                 std::string err, const std::optional<std::string>& archive) {
  // insert leaves a key that is already there: A=1 with shared A=2, B=3 gives A=1, B=3.
  files.insert(shared.begin(), shared.end());
  return {std::move(label),
          std::move(files),
          std::move(call),
          status,
          std::move(out),
          std::move(err),
          archive ? Files{{"T.TQ", *archive}} : Files{}};
}

}  // namespace tq::test
