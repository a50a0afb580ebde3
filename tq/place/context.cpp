/*
 * Words failures and notes on standard error and turns them into statuses, so that a caller can
 * return what complain() gives. say() puts out ordinary text and sorts its failures: a reader gone
 * is remembered in the context and stays quiet, while another error is reported.
 */
#include "tq/place/context.h"

#include "host/paths.h"

namespace tq::cli {

std::string because(int error) { return ": " + host::errorText(error); }

int complain(Context& context, const std::string& sentence) {
  (void)host::writeText(context.console.err, "tq: " + sentence + "\n");
  return kFailed;
}

int reportAll(Context& context, const std::vector<std::string>& problems) {
  for (const std::string& problem : problems) {
    complain(context, problem);
  }
  return problems.empty() ? kSucceeded : kFailed;
}

void note(Context& context, const std::string& sentence) {
  (void)host::writeText(context.console.err, "tq: note: " + sentence + "\n");
}

int refuseClosedOutput(Context& context, bool outputIsResult) {
  return outputIsResult && context.outputClosed ? complain(context, "standard output is closed") : kSucceeded;
}

bool readerHasGone(Context& context, int error) {
  // The flag stays set: after one EPIPE that counts, a later call with any other error gives true
  // as well.
  if (error == EPIPE && !context.pipeSignalIgnored) {
    context.readerGone = true;
  }
  return context.readerGone;
}

bool say(Context& context, std::string_view text) {
  const host::Status written =
      host::writeText(context.outputCarriesData ? context.console.err : context.console.out, text);
  // While output carries data the text went to standard error, so a failure there is not taken for
  // standard output's reader leaving.
  if (!written.ok() && !context.outputCarriesData && readerHasGone(context, written.error)) {
    return false;
  }
  if (!written.ok()) {
    complain(context, std::string("cannot write to ") +
                          (context.outputCarriesData ? "standard error" : "standard output") + because(written.error));
    return false;
  }
  return true;
}

}  // namespace tq::cli
