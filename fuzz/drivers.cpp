#include "fuzz/drivers.h"

#include <filesystem>
#include <fstream>

#include "host/console.h"
#include "interactive/tqmake.h"

namespace tq::fuzz {
namespace {

// Lets B be copied twice but not three times.
constexpr std::uint64_t kTqmakeLimit = 20000;

void writeBytes(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string_view asText(Input input) { return {reinterpret_cast<const char*>(input.data()), input.size()}; }

bool isFile(const std::string& name) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(name, ignored);
}

// The interactive tools: the prompts, then nothing on success and one
// message line on failure; nothing on standard error.
std::string interactiveProblem(const Run& run, const std::string& prompts) {
  if (run.status != 0 && run.status != 255) {
    return "status " + std::to_string(run.status);
  }
  if (!run.err.empty()) {
    return "wrote to standard error";
  }
  if (run.out.compare(0, prompts.size(), prompts) != 0) {
    return "prompts missing";
  }
  const std::string message = run.out.substr(prompts.size());
  if (run.status == 0 && !message.empty()) {
    return "a message on success";
  }
  if (run.status != 0 && (message.empty() || message.back() != '\n')) {
    return "a failure without a message line";
  }
  return {};
}

}  // namespace

void makeMemberFiles() {
  writeBytes("A", "abc");
  std::string big(8001, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) {
    big[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  }
  writeBytes("B", big);
  writeBytes("E", "");
  std::filesystem::create_directory("D");
}

Run tqmakeList(Input list) {
  makeMemberFiles();
  writeBytes("LIST", asText(list));
  host::MemoryInput in("T.TQ LIST");
  host::MemoryOutput out, err;
  host::Console console{in, out, err};
  Run run;
  run.status = interactive::runTqmake(console, interactive::TqmakeLimits{kTqmakeLimit});
  run.out = out.text;
  run.err = err.text;
  run.problem = interactiveProblem(run, "TQ file to create? list file? ");
  if (run.problem.empty() && run.status == 0 && !isFile("T.TQ")) {
    run.problem = "success without the TQ file";
  }
  return run;
}

}  // namespace tq::fuzz
