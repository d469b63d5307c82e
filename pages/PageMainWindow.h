// What pages need of the main window: its tabs (one per page, the page object as the tab's data),
// the desk that parents page windows, the title, the document's modified flag, activation and
// lookup by name. The pages folder lies below the program, so the program implements this and
// installs it at start-up; tests install a double.
#pragma once

#include "cWin.h" // the window vocabulary

#include <memory>
#include <string>

class cPageWin;

class cPageMainWindow {
public:
  virtual ~cPageMainWindow() = default;

  virtual HWND MainWindow() = 0; // the main window (owner of page dialogs), or null
  virtual HWND Desk() = 0;       // the parent of every page window, or null

  // ---- tabs ----------------------------------------------------------------------------------
  virtual int PageCount() = 0;
  virtual int CurrentTab() = 0;              // -1 when there is none
  virtual cPageWin *PageAt(int index) = 0;   // null for a bad index
  virtual std::string TabText(int index) = 0;
  // Sets the text of tab `index` and of its page's window; false for a bad index.
  virtual bool RenameTab(int index, const std::string &name) = 0;
  // Exchanges the texts and pages of tabs i and j and selects tab j; false for a bad index.
  virtual bool SwapTabs(int i, int j) = 0;
  // Appends a tab showing `name` for `page` (its image is the page kind - 1); the tab owns the
  // page from then on. Answers the index, or -1 (the page is then deleted).
  virtual int AppendTab(std::unique_ptr<cPageWin> page, const std::string &name) = 0;
  // Selects tab `index` without activating its page.
  virtual void SelectTab(int index) = 0;
  // Shows and activates (show) or deactivates and hides the page of tab `index`; false for a bad index.
  virtual bool ActivatePage(int index, bool show) = 0;
  // The page whose tab shows `name` (compared as the main window does), or null.
  virtual cPageWin *FindPageByName(const std::string &name) = 0;

  // ---- document ------------------------------------------------------------------------------
  virtual bool IsModified() = 0;
  virtual void SetModified(bool modified) = 0;
  // The main window's title shows `text` after the program's name (empty: the document's name).
  virtual void SetTitleText(const std::string &text) = 0;

  // ---- status bar ----------------------------------------------------------------------------
  // Shows the tab bar's controls of a view of `pageKind` (2 or 3; 0 hides them).
  virtual void ShowViewControls(int /*pageKind*/) {}
  // The next tick of the main window's timer leaves the cursor mark's blink alone (it was just
  // shown where it moved to).
  virtual void SkipNextBlink() {}
};

// The installed main window (null until the program installs it); answers the one it replaces.
cPageMainWindow *SetPageMainWindow(cPageMainWindow *main);
cPageMainWindow *PageMainWindow();
