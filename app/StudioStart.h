// The studio's start: every folder's services wired in their order, then the application object,
// its main window and the message loop.
#pragma once

#include <string>
#include <vector>

// Installs what each folder offers the folders below it, in the order they depend on one another.
// Called once by the program before anything draws, evaluates or opens a script state (and by tests).
void WireStudioServices();

// Runs the studio with these arguments (each one a part of the command line): wiring, the
// application's start-up, the main window, the message loop, the shut-down. Answers the exit code.
int RunStudio(const std::vector<std::string> &arguments);
