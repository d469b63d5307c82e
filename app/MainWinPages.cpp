/*
 * Passes the pages' questions and requests about tabs, desk, title and modified flag on to the
 * main window. A method looks the window up once through mainWindow() and keeps that pointer for
 * the whole call. Without a window, queries answer null, 0, -1, false or an empty string, and
 * requests do nothing. InstallMainWinPages supplies the lookup and registers the object with the
 * pages.
 */
#include "MainWinPages.h"

#include "AutoBackup.h"
#include "MainWin.h"
#include "WinApp.h"

#include "WinCommCtrl.h"
#include "WinMessages.h"

HWND cMainWinPages::MainWindow()
{
  cMainWin *main = mainWindow();
  return main ? main->hWnd : nullptr;
}

HWND cMainWinPages::Desk()
{
  cMainWin *main = mainWindow();
  return main ? main->Desk() : nullptr;
}

int cMainWinPages::PageCount()
{
  cMainWin *main = mainWindow();
  return main ? main->PageCount() : 0;
}

int cMainWinPages::CurrentTab()
{
  cMainWin *main = mainWindow();
  return main ? main->SelectedTab() : -1;
}

cPageWin *cMainWinPages::PageAt(int index)
{
  cMainWin *main = mainWindow();
  return main ? main->PageAt(index) : nullptr;
}

std::string cMainWinPages::TabText(int index)
{
  cMainWin *main = mainWindow();
  return main ? main->PageName(index) : std::string();
}

bool cMainWinPages::RenameTab(int index, const std::string &name)
{
  cMainWin *main = mainWindow();
  cPageWin *page = main ? main->PageAt(index) : nullptr;
  if (!page || !main->TabControl())
    return false;
  // TCITEM wants a writable char pointer, so the const name is copied; the copy has to outlive the
  // SendMessage below.
  std::string text = name;
  TCITEM item;
  item.mask = TCIF_TEXT;
  item.pszText = text.data();
  if (!SendMessage(main->TabControl(), TCM_SETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)))
    return false;
  // The page's own caption changes only after the tab control took the text, so a refused rename
  // leaves both as they were.
  if (page->hWnd)
    SetWindowText(page->hWnd, name.c_str());
  InvalidateRect(main->TabControl(), nullptr, true);
  return true;
}

bool cMainWinPages::SwapTabs(int i, int j)
{
  cMainWin *main = mainWindow();
  if (!main || !main->PageAt(i) || !main->PageAt(j))
    return false;
  return main->Tabs().SwapTabs(i, j);
}

int cMainWinPages::AppendTab(std::unique_ptr<cPageWin> page, const std::string &name)
{
  cMainWin *main = mainWindow();
  if (!main || !page)
    return -1;
  // The tab bar gets a bare pointer while `page` still owns the object, so a refused insert frees
  // it on return.
  const int index = main->Tabs().InsertTab(name.c_str(), page.get());
  if (index < 0) {
    // DestroyWindow sends its messages before it returns, so it runs while the page object still
    // exists.
    if (page->hWnd)
      DestroyWindow(page->hWnd);
    return -1;
  }
  page.release(); // the tab bar owns it from here on
  return index;
}

void cMainWinPages::SelectTab(int index)
{
  cMainWin *main = mainWindow();
  if (main && main->TabControl())
    SendMessage(main->TabControl(), TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
}

bool cMainWinPages::ActivatePage(int index, bool show)
{
  cMainWin *main = mainWindow();
  return main && main->ActivatePage(index, show);
}

cPageWin *cMainWinPages::FindPageByName(const std::string &name)
{
  cMainWin *main = mainWindow();
  // Every tab of the main window holds a page made by a page factory.
  return main ? static_cast<cPageWin *>(main->Tabs().FindPageByName(name.c_str())) : nullptr;
}

bool cMainWinPages::IsModified()
{
  cMainWin *main = mainWindow();
  return main && main->IsModified();
}

void cMainWinPages::SetModified(bool modified)
{
  if (cMainWin *main = mainWindow())
    main->SetModified(modified);
}

void cMainWinPages::SetTitleText(const std::string &text)
{
  cMainWin *main = mainWindow();
  if (!main || !main->hWnd)
    return;
  // Empty text hands the title back to the main window's own wording.
  if (text.empty())
    main->UpdateTitle();
  else
    SetWindowText(main->hWnd, text.c_str());
}

void InstallMainWinPages()
{
  // Static, because the pages keep a pointer to this object after the function returns; a second
  // call registers the same object again.
  static cMainWinPages pages([]() -> cMainWin * { return WinApp() ? WinApp()->Main() : nullptr; });
  SetPageMainWindow(&pages);
}

void cMainWinPages::ShowViewControls(int pageKind)
{
  if (cMainWin *main = mainWindow())
    main->Tabs().ShowViewControls(pageKind);
}

void cMainWinPages::SkipNextBlink()
{
  if (cMainWin *main = mainWindow())
    main->BackupTimer().skipBlink = true;
}
