// Routing of the standard streams to the trace output.
#include "RouteCout.h"

#include "BrokenPipe.h"
#include "TraceOutput.h"

#include <cstdio>
#include <iostream>
#include <memory>

namespace {

int WriteToStdout(int ch)
{
  // Flushed at once: a standard output that cannot be written must show as a failure now. A
  // pipe whose reader has gone fails with EPIPE here instead of ending the program.
  mdlt::cSigpipeGuard guard;
  if (std::fputc(ch, stdout) == EOF || std::fflush(stdout) != 0)
    return EOF;
  return ch;
}

void SendToTrace(const std::string &text) { TracePrintf("%s", text.c_str()); }

} // namespace

RouteCout::RouteCout(Mode mode_, StdoutWriter writer_, TraceSink sink_)
    : mode(mode_), writer(writer_ ? std::move(writer_) : StdoutWriter(WriteToStdout)),
      sink(sink_ ? std::move(sink_) : TraceSink(SendToTrace))
{
}

RouteCout::~RouteCout()
{
  if (installed) {
    std::cout.rdbuf(savedCout);
    std::cerr.rdbuf(savedCerr);
    std::clog.rdbuf(savedClog);
  }
}

void RouteCout::Install()
{
  if (installed)
    return;
  savedCout = std::cout.rdbuf(this);
  savedCerr = std::cerr.rdbuf(this);
  savedClog = std::clog.rdbuf(this);
  std::cout.clear();
  std::cerr.clear();
  std::clog.clear();
  installed = true;
}

RouteCout::int_type RouteCout::overflow(int_type ch)
{
  if (traits_type::eq_int_type(ch, traits_type::eof()))
    return traits_type::not_eof(ch);
  const char c = traits_type::to_char_type(ch);
  std::lock_guard lock(mutex);
  std::string text; // the line leaves the buffer before the sink runs, in case the sink writes here again
  if (mode == Mode::LinesOnly) {
    if (c != '\n') {
      line += c;
      return ch;
    }
    text.swap(line);
    sink(text);
    sink("\n");
    return ch;
  }
  line += c;
  const int written = writer(static_cast<unsigned char>(c));
  if (written == '\n' || written == EOF) {
    text.swap(line);
    sink(text);
  }
  return ch;
}

void InstallRouteCout(RouteCout::Mode mode)
{
  static std::unique_ptr<RouteCout> routing; // destroyed at exit: the streams get their buffers back
  if (routing)
    return;
  // Other writers of the standard streams (libraries writing to standard error) must not end
  // the program at a closed pipe either.
  mdlt::IgnoreBrokenPipeSignal();
  routing = std::make_unique<RouteCout>(mode);
  routing->Install();
}
