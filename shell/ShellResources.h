// The shell's resource catalogue (resources/shell.res, resources/mainwin.res), registered at its first use.
#pragma once

#include <string_view>

// Adds the shell's resources to the catalogue once; every shell function that looks resources up
// calls it first.
void EnsureShellResources();

// The texts of resources/shell.res and resources/mainwin.res (generated at build time).
std::string_view ShellResourceText();
std::string_view MainWindowResourceText();
