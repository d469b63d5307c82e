// Routing of std::cout, std::cerr and std::clog to the trace output.
#pragma once

#include <functional>
#include <mutex>
#include <streambuf>
#include <string>

// A stream buffer without a put area: every character written to the routed streams reaches
// overflow(), under a lock, so several threads may write.
class RouteCout : public std::streambuf {
public:
  enum class Mode {
    // The studio: each character is also written to the process's standard output; the line
    // goes to the trace when that write answers a line feed, or fails (no usable standard
    // output: then every character goes on its own).
    EchoToStdout,
    // The photon renderer: text is collected up to each line feed, then the line and a
    // separate line feed go to the trace; nothing is written to standard output.
    LinesOnly,
  };
  // Writes one character to standard output; answers it, or EOF when the write failed.
  using StdoutWriter = std::function<int(int ch)>;
  // Receives a text for the trace (never used as a format).
  using TraceSink = std::function<void(const std::string &text)>;

  // Empty `writer` / `sink`: C stdout (flushed per character, so a failure shows at once) and
  // TracePrintf("%s", text).
  explicit RouteCout(Mode mode = Mode::EchoToStdout, StdoutWriter writer = {}, TraceSink sink = {});
  // Gives std::cout, std::cerr and std::clog back the buffers they had before Install.
  ~RouteCout() override;
  RouteCout(const RouteCout &) = delete;
  RouteCout &operator=(const RouteCout &) = delete;

  // Keeps the three streams' buffers, becomes their buffer and resets their state to good.
  void Install();

protected:
  int_type overflow(int_type ch) override;

private:
  Mode mode;
  StdoutWriter writer;
  TraceSink sink;
  std::recursive_mutex mutex; // recursive: a sink that writes to std::cout must not deadlock
  std::string line; // guarded by mutex
  bool installed = false;
  std::streambuf *savedCout = nullptr;
  std::streambuf *savedCerr = nullptr;
  std::streambuf *savedClog = nullptr;
};

// Start-up: routes the standard streams for the rest of the process (once; later calls do
// nothing) and ignores SIGPIPE, so a standard output whose reader has gone makes writes fail
// (the line then goes to the trace) instead of ending the program. The routing ends at process exit, giving the streams back their own buffers.
void InstallRouteCout(RouteCout::Mode mode = RouteCout::Mode::EchoToStdout);
