// The error box and the warning beep of the shell's own services (INI files, settings), until the message boxes take
// them over.
#pragma once

#include <string>

// Shows `text` as it stands (never used as a format) in the error box, caption "Erreur".
void ShellErrorBox(const std::string &text);

// The short warning sound of MessageBeep(0).
void ShellWarningBeep();
