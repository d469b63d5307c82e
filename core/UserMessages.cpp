// Error boxes of the element core, forwarded to the installed handler.
#include "UserMessages.h"

#include "Diagnostics.h"

#include <string>
#include <utility>

namespace {
ErrorBoxHandler &BoxHandler()
{
  static ErrorBoxHandler handler;
  return handler;
}
} // namespace

ErrorBoxHandler SetErrorBoxHandler(ErrorBoxHandler handler) { return std::exchange(BoxHandler(), std::move(handler)); }

void ShowErrorBox(std::string_view text, std::string_view caption)
{
  if (BoxHandler()) {
    BoxHandler()(text, caption);
    return;
  }
  std::string line(caption);
  line += ": ";
  line += text;
  mdlt::PlatformDiagnostic(line);
}
