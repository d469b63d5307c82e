// Helpers shared by the fuzz targets (libFuzzer brings its own main).
#pragma once

#include "Diagnostics.h"

#include <string_view>

namespace mdlt::testing {

// Drops the platform's diagnostic lines for the rest of the run: bad inputs would print one each.
inline void SilenceDiagnostics()
{
  static const bool silenced = (mdlt::SetDiagnosticSink([](std::string_view) {}), true);
  (void)silenced;
}

} // namespace mdlt::testing
