// echoport: the trace console. Prints the trace text of the studio and the photon renderer and
// sends each line typed at its prompt to the studio as a script line.
#include "CTracer.h"
#include "TraceConsole.h"

#include <cerrno>
#include <csignal>
#include <iostream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// Standard output, written whole by one thread at a time.
class cTerminal final : public echoport::IConsole {
public:
  void Write(std::string_view bytes) override
  {
    std::lock_guard<std::mutex> lock(mutex);
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return;
      done += static_cast<size_t>(n);
    }
  }
  void Quit(int exitCode) override
  {
    std::lock_guard<std::mutex> lock(mutex); // no half-written text behind us
    _exit(exitCode);
  }

private:
  std::mutex mutex;
};

} // namespace

int main()
{
  std::signal(SIGPIPE, SIG_IGN);
  // Lives as long as the process: a presence query still waiting may print after main returns.
  static cTerminal &terminal = *new cTerminal;
  auto send = [](std::string_view text, uint32_t code) {
    return echoport::SendToMainWindow(terminal, text, code);
  };
  // A presence query must not hold up the trace while the studio is busy: it goes on its own.
  auto askPresence = [](std::string_view, uint32_t code) {
    std::thread([code] { echoport::SendToMainWindow(terminal, "", code); }).detach();
    return true;
  };
  echoport::cTraceInterpreter interpreter(terminal, askPresence);
  echoport::CTraceCollector collector([&](std::string_view chunk) { interpreter.OnTraceText(chunk); });
  terminal.Write(echoport::TitleSequence("Modelith console"));
  collector.StartListener(kTraceServerName); // another console serving the name: no trace here
  echoport::RunPrompt(std::cin, terminal, send);
  // The input ended: the console is gone.
  collector.Stop();
  return 0;
}
