// What the main window's commands reach outside it: the targets that other parts of the studio
// install (page dialogs, settings, about box, keypad, update check, OpenGL information), the
// mail sender and the desktop programs.
#pragma once

#include "cWin.h"

#include <functional>
#include <string>
#include <vector>

class cMainWin;

// A command whose work lives elsewhere; answers true when it changed the document (the main
// window then marks it modified). Until one is installed the command is grayed and does nothing.
using cMainCommandTarget = std::function<bool(cMainWin &main)>;
cMainCommandTarget InstallMainCommandTarget(int id, cMainCommandTarget target);
bool HasMainCommandTarget(int id);

// Commands with an installable target: update check, rename page, new page, about, settings,
// OpenGL information, keypad.
inline constexpr int kInstallableCommands[] = {32792, 40032, 40033, 40038, 40130, 40182, 40337};
// Grays the items of `menu` whose command has no target yet, whatever the active page enabled.
void GrayCommandsWithoutTarget(HMENU menu);

// Starts a desktop program from an argument vector (never through a shell); tests replace it.
using cProgramStarter = std::function<bool(const std::vector<std::string> &arguments)>;
cProgramStarter SetProgramStarter(cProgramStarter starter);

// Grays every item of a menu and of its submenus.
void MenuDisableAll(HMENU menu);

// The topic of a command's help from its menu path: blanks and apostrophes removed, every '/'
// replaced by `separator`.
std::string HelpTopicFromPath(const std::string &path, char separator);

// Top-level windows of other programs on the desktop, reached through the desktop's window tool
// (tests replace it). A window is named by the tool's id; empty: none found.
struct cDesktopWindows {
  std::function<std::string(const std::string &titlePart)> findByTitle; // title contains the text
  std::function<std::string(const std::string &windowClass)> findByClass;
  std::function<bool(const std::string &window)> raise; // restores and raises it
};
cDesktopWindows SetDesktopWindows(cDesktopWindows windows);

// The calculator command: a calculator window already on the desktop (its title holds
// "Calculat", else one of the calculators' window classes) is raised; otherwise one is started.
void ShowCalculator();
