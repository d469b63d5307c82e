// An X display of its own for tests that need a real one (windows on the display, the clipboard
// between programs): Xvfb chooses a free display number itself and tells it when ready.
#pragma once

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace mdlt::testing {

// Starts Xvfb in `server`; answers the display name (":N"), or empty with `error` set. The server
// ends with the object.
inline std::string StartXvfb(mdlt::cChildProcess &server, std::string &error)
{
  mdlt::ChildProcessOptions o;
  // -noreset: a server left by its last client resets, and a client connecting meanwhile is
  // refused (about one connection in a hundred): the next peer of the suite would fail to start.
  o.arguments = {"Xvfb", "-noreset", "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"};
  o.output = mdlt::ChildStream::Pipe;
  o.error = mdlt::ChildStream::Null;
  if (!server.Start(o, &error)) {
    error += " (tools/deps.sh installs xvfb)";
    return {};
  }
  std::string display, chunk;
  while (display.find('\n') == std::string::npos &&
         server.ReadOutput(&chunk, 64, 20000) == mdlt::cChildProcess::Read::Data)
    display += chunk;
  if (display.find('\n') == std::string::npos) {
    error = "Xvfb gave no display number";
    return {};
  }
  return ":" + display.substr(0, display.find('\n'));
}

// A test suite with one Xvfb of its own: derive the suite's fixture from it. The server starts
// before the suite's first test and ends after its last, with the X clients left on it.
class cXvfbSuite : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    xvfb = new mdlt::cChildProcess;
    std::string error;
    display = StartXvfb(*xvfb, error);
    ASSERT_FALSE(display.empty()) << error;
  }
  static void TearDownTestSuite()
  {
    delete xvfb;
    xvfb = nullptr;
  }
  // The variables of a peer program on the display. The display's libraries (xcb, D-Bus, the GL
  // driver) keep allocations until the process ends: the sanitizer build's leak check is not
  // asked of the peer (the test process checks ours).
  static std::vector<std::pair<std::string, std::string>> DisplayEnvironment()
  {
    const char *asan = std::getenv("ASAN_OPTIONS");
    return {{"DISPLAY", display},
            {"QT_QPA_PLATFORM", "xcb"},
            {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"}};
  }

  static inline mdlt::cChildProcess *xvfb = nullptr;
  static inline std::string display;
};

} // namespace mdlt::testing
