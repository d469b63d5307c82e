// The pages' library windows and the scripts' modal browser.
#include "LibraryBrowserWindows.h"

#include "LibraryStorage.h"
#include "cDlgLoadArchive.h"
#include "cGraphPage.h"
#include "WinWindow.h"

namespace {

cLibraryArchiveCommand &ArchiveCommand()
{
  static cLibraryArchiveCommand command;
  return command;
}

} // namespace

cLibraryArchiveCommand SetLibraryArchiveCommand(cLibraryArchiveCommand command)
{
  std::swap(ArchiveCommand(), command);
  return command;
}

const cLibraryArchiveCommand &LibraryArchiveCommand() { return ArchiveCommand(); }

cLibraryBrowserWindows::cLibraryBrowserWindows() = default;

cLibraryBrowserWindows::~cLibraryBrowserWindows()
{
  for (auto *windows : {&browsers, &panes})
    for (auto &[page, dialog] : *windows)
      if (dialog->hWnd)
        DestroyWindow(dialog->hWnd);
}

bool cLibraryBrowserWindows::Toggle(std::map<cGraphPage *, std::unique_ptr<cDlgLoadArchiveModeless>> &windows,
                                    cGraphPage &page, int command)
{
  auto found = windows.find(&page);
  if (found != windows.end()) {
    std::unique_ptr<cDlgLoadArchiveModeless> dialog = std::move(found->second);
    windows.erase(found);
    if (dialog->hWnd)
      DestroyWindow(dialog->hWnd);
    return false;
  }
  AddLibraryResources();
  auto dialog = std::make_unique<cDlgLoadArchiveModeless>(page.GetKind() == kPageKind3D, page.hWnd);
  dialog->toggleCommand = command;
  if (!dialog->CreateModeless(229, page.hWnd))
    return false;
  ShowWindow(dialog->hWnd, SW_SHOW);
  windows[&page] = std::move(dialog);
  return true;
}

void cLibraryBrowserWindows::ToggleLibraryBrowser(cGraphPage &page) { Toggle(browsers, page, 40070); }

void cLibraryBrowserWindows::ToggleLibraryPanel(cGraphPage &page) { Toggle(panes, page, 40179); }

bool cLibraryBrowserWindows::BrowserOpen(cGraphPage &page) { return browsers.count(&page) != 0; }

bool cLibraryBrowserWindows::PanelOpen(cGraphPage &page) { return panes.count(&page) != 0; }

HWND cLibraryBrowserWindows::BrowserWindow(cGraphPage &page)
{
  auto found = browsers.find(&page);
  return found == browsers.end() ? nullptr : found->second->hWnd;
}

cAtom *RunLoadAtomDialog(bool is3D)
{
  AddLibraryResources();
  HWND owner = GetActiveWindow();
  return cDlgLoadArchive::Run(is3D, owner);
}

void RunDeleteArchiveDialog(HWND owner, bool is3D)
{
  AddLibraryResources();
  cDlgDeleteArchive dialog(is3D);
  dialog.DoModal(174, owner);
}
