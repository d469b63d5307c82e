// Test helper: collects the platform's diagnostic lines for one scope.
#pragma once

#include "Diagnostics.h"

#include <mutex>
#include <string>
#include <vector>

namespace mdlt::testing {

class cDiagnosticCapture {
public:
  cDiagnosticCapture()
  {
    previous = SetDiagnosticSink([this](std::string_view line) {
      std::lock_guard lock(mutex);
      lines.emplace_back(line);
    });
  }
  ~cDiagnosticCapture() { SetDiagnosticSink(std::move(previous)); }

  std::vector<std::string> Lines()
  {
    std::lock_guard lock(mutex);
    return lines;
  }
  // All lines, one a line, for failure messages and substring checks.
  std::string Text()
  {
    std::string all;
    for (const std::string &l : Lines())
      all += l + "\n";
    return all;
  }

private:
  DiagnosticSink previous;
  std::mutex mutex;
  std::vector<std::string> lines;
};

} // namespace mdlt::testing
