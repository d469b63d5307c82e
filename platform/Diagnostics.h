// Diagnostics of the platform layer: one line sink that higher folders redirect to the trace output.
#pragma once

#include <functional>
#include <string_view>

namespace mdlt {

// Receives one diagnostic line (no trailing line feed). Called from any thread.
using DiagnosticSink = std::function<void(std::string_view line)>;

// Installs the sink for platform diagnostics and answers the one it replaces.
// Without a sink, lines go to standard error.
DiagnosticSink SetDiagnosticSink(DiagnosticSink sink);

// Sends one line to the current sink. The text is never used as a format.
void PlatformDiagnostic(std::string_view line);

} // namespace mdlt
