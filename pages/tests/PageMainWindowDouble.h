// A main window for the pages tests: tabs kept in a vector (the double owns their pages), a real
// desk window to parent page windows, and the modified flag.
#pragma once

#include "PageMainWindow.h"
#include "cPageWin.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

class cPageMainWindowDouble : public cPageMainWindow {
public:
  struct cTab {
    std::string text;
    std::unique_ptr<cPageWin> page;
  };

  cPageMainWindowDouble()
  {
    RegisterPageWindowClass();
    WinMapCreating = &deskObject;
    desk = CreateWindowEx(0, kPageWindowClass, "desk", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, 0, nullptr);
    WinMapCreating = nullptr;
    previous = SetPageMainWindow(this);
  }
  ~cPageMainWindowDouble() override
  {
    for (cTab &tab : tabs)
      if (tab.page && tab.page->hWnd)
        DestroyWindow(tab.page->hWnd);
    tabs.clear();
    if (desk)
      DestroyWindow(desk);
    SetPageMainWindow(previous);
  }

  HWND MainWindow() override { return desk; }
  HWND Desk() override { return desk; }
  int PageCount() override { return static_cast<int>(tabs.size()); }
  int CurrentTab() override { return current; }
  cPageWin *PageAt(int i) override { return Valid(i) ? tabs[static_cast<size_t>(i)].page.get() : nullptr; }
  std::string TabText(int i) override { return Valid(i) ? tabs[static_cast<size_t>(i)].text : std::string(); }
  bool RenameTab(int i, const std::string &name) override
  {
    if (!Valid(i))
      return false;
    tabs[static_cast<size_t>(i)].text = name;
    if (cPageWin *page = PageAt(i); page && page->hWnd)
      SetWindowText(page->hWnd, name.c_str());
    return true;
  }
  bool SwapTabs(int i, int j) override
  {
    if (!Valid(i) || !Valid(j))
      return false;
    std::swap(tabs[static_cast<size_t>(i)], tabs[static_cast<size_t>(j)]);
    current = j;
    return true;
  }
  int AppendTab(std::unique_ptr<cPageWin> page, const std::string &name) override
  {
    tabs.push_back({name, std::move(page)});
    return PageCount() - 1;
  }
  void SelectTab(int i) override { current = i; }
  bool ActivatePage(int i, bool show) override
  {
    if (!Valid(i))
      return false;
    activations.push_back((show ? "+" : "-") + tabs[static_cast<size_t>(i)].text);
    return true;
  }
  cPageWin *FindPageByName(const std::string &name) override
  {
    for (cTab &tab : tabs)
      if (tab.text == name)
        return tab.page.get();
    return nullptr;
  }
  bool IsModified() override { return modified; }
  void SetModified(bool value) override { modified = value; }
  void SetTitleText(const std::string &text) override { title = text; }
  void ShowViewControls(int pageKind) override { viewControls = pageKind; }
  int viewControls = -1; // the kind last shown
  void SkipNextBlink() override { ++blinksSkipped; }
  int blinksSkipped = 0;

  // The tab texts in order, joined by blanks.
  std::string Order() const
  {
    std::string out;
    for (const cTab &tab : tabs)
      out += (out.empty() ? "" : " ") + tab.text;
    return out;
  }

  // The desk stands for the main window too; it records the messages it gets past the first.
  struct cDeskObject : cWin {
    std::vector<UINT> messages;
    bool OnMessage(UINT message, WPARAM, LPARAM) override
    {
      if (message >= 0xC000) // registered messages only: the window layer's own traffic is noise here
        messages.push_back(message);
      return false;
    }
  } deskObject;
  HWND desk = nullptr;
  std::vector<cTab> tabs;
  int current = -1;
  bool modified = false;
  std::string title;
  std::vector<std::string> activations; // "+name" shown, "-name" hidden

private:
  bool Valid(int i) const { return i >= 0 && i < static_cast<int>(tabs.size()); }
  cPageMainWindow *previous = nullptr;
};
