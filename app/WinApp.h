// The application object: the start-up of the studio up to its main window, and the shut-down
// step after the main window has gone.
#pragma once

#include "CSplash.h"
#include "MainWin.h"
#include "cLua.h"
#include "cWin.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class cWinApp : public cWinAppHost {
public:
  cWinApp();
  ~cWinApp() override;

  // The arguments after the program name; each one is a part of the command line.
  void SetCommandLine(std::vector<std::string> arguments) { commandLine = std::move(arguments); }

  void InitInstance() override;
  cWin *MainWindow() override { return mainWin.get(); }
  bool StartMaximised() override { return startMaximised; }
  // The desktop's tools of the project type's registration start now (they were held).
  void MainWindowPainted() override;
  void ExitInstance() override;

  cMainWin *Main() { return mainWin.get(); }
  cLua &MainScript() { return mainScript; }
  HACCEL Accelerators() const { return accelerators; }
  HMENU MainMenu() const { return mainMenu; }
  void ReplaceMainMenu(HMENU menu) { mainMenu = menu; }
  // The floating-point modes found at start (bit 0 flush-to-zero, bit 1 denormals-are-zero).
  uint32_t StartDenormalModes() const { return denormalModes; }

private:
  std::vector<std::string> commandLine;
  CSplash splash;
  std::unique_ptr<cMainWin> mainWin;
  cLua mainScript;
  HACCEL accelerators = nullptr;
  HMENU mainMenu = nullptr;
  bool startMaximised = false;
  uint32_t denormalModes = 0;
};

// The application object while it exists (null otherwise).
cWinApp *WinApp();

// Start-up marks the end of each of its steps here (a measuring tool listens; nobody else does).
using cStartStepHook = std::function<void(const char *step)>;
cStartStepHook SetStartStepHook(cStartStepHook hook);
void StartStepDone(const char *step);

// "SHOW_RELCOORD": coordinates shown relative to the last point (kept with the 2D view).
extern bool ShowRelativeCoordinates;

// Numbers registered by name (at start-up, or by whoever asks first): the common dialogs' help
// message "commdlg_help" and the element clipboard formats "Modelith5-3D" and "Modelith5-2D".
struct cRegisteredNumbers {
  UINT commdlgHelp = 0;
  UINT clipboard3D = 0;
  UINT clipboard2D = 0;
};
const cRegisteredNumbers &RegisteredNumbers();
