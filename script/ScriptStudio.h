// The main window as the tools library sees it: its window and the document's name. (Its pages,
// tabs and modified mark are reached through the pages' own view of the main window.) The studio
// installs it; scripts run without one in tests and batch runs, where every question answers
// "no main window".
#pragma once

#include "cWin.h"

#include <string>

class cScriptStudio {
public:
  virtual ~cScriptStudio() = default;
  virtual HWND MainWindow() = 0;
  // The file name of the open document (empty for a new document).
  virtual std::string ProjectFileName() = 0;
  // The program's registered "unique message" (tools.postMsg posts it to every top-level window);
  // 0 when there is none.
  virtual UINT UniqueMessage() = 0;
};

// Installs the main window (not owned; null removes it).
void SetScriptStudio(cScriptStudio *studio);
// The installed main window, or null.
cScriptStudio *ScriptStudio();
// Its window, or null.
HWND ScriptMainWindow();
