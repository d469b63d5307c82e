// The error box and the warning beep of the shell's own services.
#include "ShellErrorBox.h"

#include "Diagnostics.h"
#include "MessageBoxes.h"

void ShellErrorBox(const std::string &text)
{
  myErrorMsg("%s", text.c_str());
}

void ShellWarningBeep()
{
  // No sound device is assumed: the beep is a diagnostic line until the window layer plays it.
  mdlt::PlatformDiagnostic("beep");
}
