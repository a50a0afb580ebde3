#include "tq/place/context.h"

#include "host/paths.h"
#include "text/shown.h"

namespace tq::cli {

std::string shownName(std::string_view name) { return text::shown(name, text::kTq); }

std::string shownPath(std::string_view path) { return text::shown(path, text::kTq); }

std::string shownArchive(const std::string& path) { return path == "-" ? "standard input" : shownPath(path); }

std::string asciiLowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return lower;
}

std::string eitherOf(const std::vector<std::string>& words) {
  std::string text;
  for (std::size_t k = 0; k < words.size(); ++k) {
    text += (k == 0 ? "" : k + 1 == words.size() ? " or " : ", ") + words[k];
  }
  return text;
}

std::string counted(std::uint64_t count, std::string_view noun) {
  if (count != 1 && noun.ends_with("y")) {
    return std::to_string(count) + " " + std::string(noun.substr(0, noun.size() - 1)) + "ies";
  }
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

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
  if (error == EPIPE && !context.pipeSignalIgnored) {
    context.readerGone = true;
  }
  return context.readerGone;
}

bool say(Context& context, std::string_view text) {
  const host::Status written =
      host::writeText(context.outputCarriesData ? context.console.err : context.console.out, text);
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
