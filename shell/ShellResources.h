// The shell's resource catalogue (resources/shell.res), registered at its first use.
#pragma once

#include <string_view>

// Adds the shell's resources to the catalogue once; every shell function that looks resources up
// calls it first.
void EnsureShellResources();

// The text of resources/shell.res (generated at build time).
std::string_view ShellResourceText();
