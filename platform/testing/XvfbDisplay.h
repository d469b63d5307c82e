// An X display of its own for tests that need a real one (windows on the display, the clipboard
// between programs): Xvfb chooses a free display number itself and tells it when ready.
#pragma once

#include "ChildProcess.h"

#include <string>

namespace mdlt::testing {

// Starts Xvfb in `server`; answers the display name (":N"), or empty with `error` set. The server
// ends with the object.
inline std::string StartXvfb(mdlt::cChildProcess &server, std::string &error)
{
  mdlt::ChildProcessOptions o;
  o.arguments = {"Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"};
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

} // namespace mdlt::testing
