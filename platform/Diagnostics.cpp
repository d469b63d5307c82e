// Diagnostics sink of the platform layer.
#include "Diagnostics.h"

#include <cstdio>
#include <mutex>

namespace mdlt {

namespace {
std::mutex &SinkMutex()
{
  static std::mutex m;
  return m;
}
DiagnosticSink &Sink()
{
  static DiagnosticSink sink;
  return sink;
}
} // namespace

DiagnosticSink SetDiagnosticSink(DiagnosticSink sink)
{
  std::lock_guard lock(SinkMutex());
  DiagnosticSink old = std::move(Sink());
  Sink() = std::move(sink);
  return old;
}

void PlatformDiagnostic(std::string_view line)
{
  // The sink is copied under the lock and called after it is released, so a sink may itself send a
  // line or install another sink without deadlocking on the mutex.
  DiagnosticSink sink;
  {
    std::lock_guard lock(SinkMutex());
    sink = Sink();
  }
  if (sink) {
    sink(line);
    return;
  }
  // The precision bounds the print, since a string_view need not end in a zero.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

} // namespace mdlt
