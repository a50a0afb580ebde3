// Byte streams for the console and for list files, so a program's work can
// run against the real console or against memory (support/'s, for the
// tests and fuzz targets).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/file.h"
#include "host/result.h"

namespace tq::host {

#ifdef _WIN32
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

inline constexpr int kEndOfInput = -1;

class ByteInput {
 public:
  virtual ~ByteInput() = default;
  // The next byte (0 to 255), or kEndOfInput at the end or after an error.
  virtual int get() = 0;
  // The error that ended the input, 0 if it simply ended.
  virtual int error() const = 0;
  // The host's handle behind the stream, -1 for one in memory; a caller
  // that reads through it takes over from get(), which it must not mix in.
  virtual int handle() const { return -1; }
};

class ByteOutput {
 public:
  virtual ~ByteOutput() = default;
  // Writes every byte, or reports why not.
  virtual Status write(std::span<const std::uint8_t> bytes) = 0;
  // The host's handle behind the stream, -1 for one in memory.
  virtual int handle() const { return -1; }
};

struct Console {
  ByteInput& in;
  ByteOutput& out;
  ByteOutput& err;
};

// Writes the bytes unchanged.
Status writeRaw(ByteOutput& out, std::string_view bytes);
// Writes text: each "\n" reaches the output as the host's line end.
Status writeText(ByteOutput& out, std::string_view text);

// Buffered reading of an open handle (standard input, a list file).
class HandleInput final : public ByteInput {
 public:
  explicit HandleInput(int handle) : handle_(handle) {}
  int get() override;
  int error() const override { return error_; }
  int handle() const override { return handle_; }

 private:
  int handle_;
  int error_ = 0;
  bool ended_ = false;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  std::uint8_t buffer_[4096];
};

// Unbuffered writes to an open handle (standard output and error, a list file).
class HandleOutput final : public ByteOutput {
 public:
  explicit HandleOutput(int handle) : handle_(handle) {}
  Status write(std::span<const std::uint8_t> bytes) override;
  int handle() const override { return handle_; }

 private:
  int handle_;
};

// Ignores the signals that would end the process in the middle of its job:
// SIGPIPE when standard output's reader has gone, SIGXFSZ at the file-size
// limit. The write then fails and takes the path a failed write takes, so a
// lost console costs only the console output. Nothing to do on Windows.
Status ignoreConsoleSignals();

// Ends the process by SIGPIPE with its default action, as a filter ends
// whose reader has gone (status 141 in a shell). Returns only on Windows.
void endByPipeSignal();

// Which standard streams the process was started without, and whether it
// was started with SIGPIPE ignored (always so on Windows, which has none).
struct ClosedAtStart {
  bool input = false;
  bool output = false;
  bool error = false;
  bool pipeSignalIgnored = false;
};

// Opens the null device on each of the standard streams (0, 1, 2) that the
// process was started without, and says which they were. Otherwise the next
// file the tool opens would take that number, and console output would land
// in it: an archive with its progress lines inside.
Result<ClosedAtStart> fillClosedStandardStreams();

// Runs a program's work on the process's own standard streams, in binary
// mode so that line ends come from writeText alone and "\r\n" stays 2 bytes,
// with the closed ones filled and ignoreConsoleSignals in force (the work
// runs even if either failed); returns the work's exit status.
int runOnProcessConsole(const std::function<int(Console&)>& work);
// The same, the work told which streams were closed at the start (a program
// whose output is its result fails without one).
int runOnProcessConsoleTelling(const std::function<int(Console&, const ClosedAtStart&)>& work);

// Whether the process's handle (0, 1, 2) is a terminal.
bool isTerminal(int handle);

}  // namespace tq::host
