// Test helper: collects what the program traces (TracePrintf and friends) and the platform's
// diagnostic lines for one scope, one entry per text (its final line feed dropped).
#pragma once

#include "Diagnostics.h"
#include "TraceOutput.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace mdlt::testing {

class cTraceCapture : private cOutputWindowSink {
public:
  cTraceCapture()
  {
    previousSink = SetDiagnosticSink([this](std::string_view line) { Add(line); });
    // Trace texts reach the output window first; an unlimited budget takes every one.
    previousWindow = TraceOutput().SetOutputWindow(this);
    previousBudget = TraceOutput().OutputWindowBudget();
    TraceOutput().SetOutputWindowBudget(-1);
  }
  ~cTraceCapture() override
  {
    TraceOutput().SetOutputWindowBudget(previousBudget);
    TraceOutput().SetOutputWindow(previousWindow);
    SetDiagnosticSink(std::move(previousSink));
  }
  cTraceCapture(const cTraceCapture &) = delete;
  cTraceCapture &operator=(const cTraceCapture &) = delete;

  std::vector<std::string> Lines()
  {
    std::lock_guard lock(mutex);
    return lines;
  }
  // All entries, one a line, for failure messages and substring checks.
  std::string Text()
  {
    std::string all;
    for (const std::string &l : Lines())
      all += l + "\n";
    return all;
  }
  // How many entries contain `text`.
  int Count(std::string_view text)
  {
    int n = 0;
    for (const std::string &l : Lines())
      n += l.find(text) != std::string::npos;
    return n;
  }

  std::vector<std::string> lines; // read directly only when no other thread traces

private:
  bool IsEmpty() const override { return false; } // keep leading line feeds
  void Append(std::string_view text) override
  {
    std::string plain; // the output window gets CR LF line ends: give the text back its LFs
    plain.reserve(text.size());
    for (char c : text)
      if (c != '\r')
        plain += c;
    if (!plain.empty() && plain.back() == '\n')
      plain.pop_back();
    Add(plain);
  }
  void Add(std::string_view line)
  {
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
  }

  DiagnosticSink previousSink;
  cOutputWindowSink *previousWindow = nullptr;
  int previousBudget = -1;
  std::mutex mutex;
};

} // namespace mdlt::testing
