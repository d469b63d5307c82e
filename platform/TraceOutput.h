// The trace output: TracePrintf and its targets, the output window and the trace console.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string_view>

class CTracer;

// The output window, implemented by the window that shows an element's dump. Called from
// whichever thread traces: an implementation on a window must hand the text to its own thread.
class cOutputWindowSink {
public:
  virtual ~cOutputWindowSink() = default;
  // True when the control holds no text.
  virtual bool IsEmpty() const = 0;
  // Appends `text` (line ends already CR LF) at the end: caret moved to the end, selection replaced.
  virtual void Append(std::string_view text) = 0;
};

struct TraceOptions {
  size_t maxTextBytes = 2047; // the studio's limit; the photon renderer cuts at 1023
  int maxAttempts = 10;       // automatic connection attempts in the life of the process
  // When set, replaces the attempt count: a text that finds no connection connects only when
  // the gate answers true (the photon renderer: when the console window exists).
  std::function<bool()> connectGate;
};

// One trace output: an output window, a trace console client and the connection attempts.
// The program has one (TraceOutput()); tests make their own.
class cTraceOutput {
public:
  explicit cTraceOutput(CTracer &tracer, TraceOptions options = {});

  // Formats with printf rules (at most 2047 bytes, or the option's limit; a null format is an
  // empty text) and writes the text: to the output window when one takes it, else to the trace
  // console, connecting first when allowed. True when the text was taken.
  bool Printf(const char *format, ...) __attribute__((format(printf, 2, 3)));
  bool VPrintf(const char *format, va_list args) __attribute__((format(printf, 2, 0)));
  // The same steps for a text that is never used as a format.
  bool Write(std::string_view text);

  // False when there is no output window or no text. With a budget of 0 the text is swallowed
  // (true); a positive budget counts down. On an empty window one leading LF is skipped; LF
  // becomes CR LF and CR is dropped.
  bool OutputWindowWrite(std::string_view text);
  // Registers the output window (nullptr = none); answers the one it replaces.
  cOutputWindowSink *SetOutputWindow(cOutputWindowSink *window);
  cOutputWindowSink *OutputWindow() const { return window.load(); }
  // Writes left for the output window: negative = unlimited, 0 = spent.
  void SetOutputWindowBudget(int budget) { this->budget.store(budget); }
  int OutputWindowBudget() const { return budget.load(); }

  // Automatic connection attempts made so far.
  int Attempts() const { return attempts.load(); }
  CTracer &Tracer() { return tracer; }
  // Only before the output is used from more than one thread (start-up).
  void SetOptions(TraceOptions options_) { options = std::move(options_); }

private:
  bool TakeAttempt();

  CTracer &tracer;
  TraceOptions options;
  std::atomic<cOutputWindowSink *> window{nullptr};
  std::atomic<int> budget{-1};
  std::atomic<int> attempts{0};
};

// The program's trace output and trace console client. Both live until the process ends
// (never destroyed, so static destructors may still trace).
cTraceOutput &TraceOutput();
CTracer &Tracer();

// The process-wide calls every folder uses.
bool TracePrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
bool TraceWrite(std::string_view text);
bool OutputWindowWrite(std::string_view text);

// Start-up: sends the platform layer's diagnostic lines to TracePrintf("%s\n", line).
void InstallTraceDiagnosticSink();
