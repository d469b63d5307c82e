/*
 * Ties four main window commands to their dialogs; each handler answers false because none changes
 * the document, and the settings handler passes databaseChanged on after OK.
 */
#include "StudioCommands.h"

#include "MainCommands.h"
#include "MainWin.h"
#include "SettingsDialog.h"
#include "AboutDialog.h"
#include "UpdateCheck.h"
#include "KeypadDlg.h"
#include "WinApp.h"
#include "cPageWin.h"

bool RunSettingsCommand(cMainWin &main)
{
  cDlgSettings dialog;
  if (!dialog.Run(main.hWnd))
    return false;
  main.SettingsApplied(dialog.databaseChanged);
  return false; // the document is unchanged
}

bool ToggleKeypad(cMainWin &main)
{
  // The page is looked up at each call, as another may be active by then; without one the handle
  // is null.
  Keypad().Toggle(main.hWnd, [] {
    cMainWin *window = WinApp() ? WinApp()->Main() : nullptr;
    cPageWin *page = window ? window->GetActivePage() : nullptr;
    return page ? page->hWnd : HWND(nullptr);
  });
  return false;
}

void InstallStudioCommands()
{
  InstallMainCommandTarget(40337, ToggleKeypad);
  InstallMainCommandTarget(40038, [](cMainWin &main) {
    cDlgAbout about;
    about.Run(main.hWnd);
    return false;
  });
  InstallMainCommandTarget(32792, [](cMainWin &) {
    RunUpdateCheck();
    return false;
  });
  InstallMainCommandTarget(40130, RunSettingsCommand);
}
