// The trace output: formatting, the output window and the connection policy of the trace console.
#include "TraceOutput.h"

#include "CTracer.h"
#include "Diagnostics.h"

#include <cstdio>
#include <cstring>
#include <string>

cTraceOutput::cTraceOutput(CTracer &tracer_, TraceOptions options_) : tracer(tracer_), options(std::move(options_)) {}

bool cTraceOutput::Printf(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  const bool done = VPrintf(format, args);
  va_end(args);
  return done;
}

bool cTraceOutput::VPrintf(const char *format, va_list args)
{
  char buffer[2048]; // fixed, on the stack: tracing allocates nothing per line
  // Makes a null format an empty text.
  buffer[0] = '\0';
  if (format)
    std::vsnprintf(buffer, sizeof buffer, format, args);
  // The length is measured in the buffer because vsnprintf returns the uncut length, which can
  // exceed what was stored.
  return Write(std::string_view(buffer, strnlen(buffer, sizeof buffer - 1)));
}

bool cTraceOutput::TakeAttempt()
{
  int made = attempts.load();
  do {
    // A failed exchange reloads `made`, so the limit is tested again and two threads cannot both
    // take the last attempt.
    if (made >= options.maxAttempts)
      return false;
  } while (!attempts.compare_exchange_weak(made, made + 1));
  return true;
}

bool cTraceOutput::Write(std::string_view text)
{
  // A diagnostic raised while this thread is already tracing would come back here; drop it.
  thread_local bool busy = false;
  if (busy)
    return false;
  busy = true;
  // Resets the flag on every way out, exceptions included; left set, it would silence this thread
  // for good.
  struct Clear {
    bool &flag;
    ~Clear() { flag = false; }
  } clear{busy};

  if (text.size() > options.maxTextBytes)
    text = text.substr(0, options.maxTextBytes);
  // A text swallowed by a spent budget also counts as taken and does not go on to the console.
  if (OutputWindowWrite(text))
    return true;
  if (!tracer.IsConnected()) {
    // A gate bypasses TakeAttempt, so its connections are not counted in Attempts().
    const bool mayConnect = options.connectGate ? options.connectGate() : TakeAttempt();
    if (mayConnect && !tracer.Open())
      return false;
  }
  return tracer.Printf(text);
}

bool cTraceOutput::OutputWindowWrite(std::string_view text)
{
  // Read once, so the null test and the calls below use the same pointer even if SetOutputWindow
  // runs meanwhile.
  cOutputWindowSink *target = window.load();
  if (!target || text.empty())
    return false;
  int left = budget.load();
  // A negative budget skips the loop and is never changed. With a budget of 1 this write takes it
  // to 0 and is shown; the next is swallowed.
  while (left >= 0) {
    if (left == 0)
      return true; // swallowed
    if (budget.compare_exchange_weak(left, left - 1))
      break;
  }
  if (target->IsEmpty() && text.front() == '\n')
    text.remove_prefix(1);
  std::string converted;
  converted.reserve(text.size() + 16);
  for (char c : text) {
    // Dropping each CR and adding one before each LF gives "a\nb" and "a\r\nb" the same result,
    // with no doubled CR.
    if (c == '\r')
      continue;
    if (c == '\n')
      converted += '\r';
    converted += c;
  }
  target->Append(converted);
  return true;
}

cOutputWindowSink *cTraceOutput::SetOutputWindow(cOutputWindowSink *newWindow) { return window.exchange(newWindow); }

CTracer &Tracer()
{
  static CTracer *tracer = new CTracer(kTraceServerName);
  return *tracer;
}

cTraceOutput &TraceOutput()
{
  static cTraceOutput *output = new cTraceOutput(Tracer());
  return *output;
}

bool TracePrintf(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  const bool done = TraceOutput().VPrintf(format, args);
  va_end(args);
  return done;
}

bool TraceWrite(std::string_view text) { return TraceOutput().Write(text); }

bool OutputWindowWrite(std::string_view text) { return TraceOutput().OutputWindowWrite(text); }

void InstallTraceDiagnosticSink()
{
  // The line is passed with its length because a string_view need not end in a zero byte, and as
  // an argument so that a '%' in it is not read as a format.
  mdlt::SetDiagnosticSink(
      [](std::string_view line) { TracePrintf("%.*s\n", static_cast<int>(line.size()), line.data()); });
}
