// The error box and the warning beep of the shell's own services.
#include "ShellErrorBox.h"

#include "Diagnostics.h"
#include "MessageBox.h"

void ShellErrorBox(const std::string &text)
{
  // The caption stays built in here; translated captions come with the message boxes of the shell.
  mdlt::ShowMessageBox(text, "Erreur", mdlt::MB_OK | mdlt::MB_ICONEXCLAMATION);
}

void ShellWarningBeep()
{
  // No sound device is assumed: the beep is a diagnostic line until the window layer plays it.
  mdlt::PlatformDiagnostic("beep");
}
