// The studio's entry point.
#include "GuiApplication.h"
#include "StudioStart.h"

#include <cstdio>

int main(int argc, char **argv)
{
  // Tested before RunStudio, so a missing display ends in a message and status 1.
  if (!mdlt::HasDisplay()) {
    std::fputs("modelith: no display (set DISPLAY or WAYLAND_DISPLAY, or QT_QPA_PLATFORM=offscreen)\n", stderr);
    return 1;
  }
  // Leaves out argv[0]: argc 3 passes two strings, argc 1 none.
  return RunStudio(std::vector<std::string>(argv + 1, argv + argc));
}
