// The main window as scripts see it: its pages and tabs, the document's name and modified mark.
// The studio installs it once its main window exists; scripts run without one in tests and
// batch runs, where every question answers "no main window".
#pragma once

#include "cWin.h"

#include <string>

class cScriptStudio {
public:
  virtual ~cScriptStudio() = default;
  virtual HWND MainWindow() = 0;
  // The file name of the open document (empty for a new document).
  virtual std::string ProjectFileName() = 0;
  virtual int TabCount() = 0;
  // The page window of tab `index` (from 0); null when there is no such tab.
  virtual HWND PageOfTab(int index) = 0;
  // The active page's window; null when no page is active.
  virtual HWND ActivePage() = 0;
  // Counts a change of the document, which marks it modified.
  virtual void SetModified() = 0;
};

// Installs the main window (not owned; null removes it).
void SetScriptStudio(cScriptStudio *studio);
// The installed main window, or null.
cScriptStudio *ScriptStudio();
// Its window, or null.
HWND ScriptMainWindow();
