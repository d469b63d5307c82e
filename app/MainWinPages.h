// The main window as the pages see it: its tab bar, desk, title and modified flag, behind the
// pages' own interface. Installed by the studio's wiring; it finds the main window at each call,
// so it serves before the window exists (answering "no pages") and after it is gone.
#pragma once

#include "PageMainWindow.h"

#include <functional>

class cMainWin;

class cMainWinPages : public cPageMainWindow {
public:
  explicit cMainWinPages(std::function<cMainWin *()> mainWindow) : mainWindow(std::move(mainWindow)) {}

  HWND MainWindow() override;
  HWND Desk() override;
  int PageCount() override;
  int CurrentTab() override;
  cPageWin *PageAt(int index) override;
  std::string TabText(int index) override;
  bool RenameTab(int index, const std::string &name) override;
  bool SwapTabs(int i, int j) override;
  int AppendTab(std::unique_ptr<cPageWin> page, const std::string &name) override;
  void SelectTab(int index) override;
  bool ActivatePage(int index, bool show) override;
  cPageWin *FindPageByName(const std::string &name) override;
  bool IsModified() override;
  void SetModified(bool modified) override;
  void SetTitleText(const std::string &text) override;
  void ShowViewControls(int pageKind) override;
  void SkipNextBlink() override;

private:
  std::function<cMainWin *()> mainWindow;
};

// Installs the pages' view of the studio's main window (once).
void InstallMainWinPages();
