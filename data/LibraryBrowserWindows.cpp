// The pages' library windows and the scripts' modal browser.
#include "LibraryBrowserWindows.h"

#include "LibraryStorage.h"
#include "cDlgLoadArchive.h"
#include "cGraphPage.h"
#include "MessageLoop.h"
#include "WinWindow.h"

namespace {

cLibraryArchiveCommand &ArchiveCommand()
{
  // Made at the first call, so a command can be installed at any point of the start. Until then it
  // is an empty function, which callers must test before calling.
  static cLibraryArchiveCommand command;
  return command;
}

} // namespace

cLibraryArchiveCommand SetLibraryArchiveCommand(cLibraryArchiveCommand command)
{
  // After the swap the parameter holds the command that was in force, so the caller gets it back
  // and can install it again later.
  std::swap(ArchiveCommand(), command);
  return command;
}

const cLibraryArchiveCommand &LibraryArchiveCommand() { return ArchiveCommand(); }

cLibraryBrowserWindows::cLibraryBrowserWindows() = default;

cLibraryBrowserWindows::~cLibraryBrowserWindows()
{
  // The windows go first, while the dialog objects behind them still exist; the maps free those
  // objects only after this body.
  for (auto &[page, dialog] : browsers)
    if (dialog->hWnd)
      DestroyWindow(dialog->hWnd);
  ForgetKeptBrowsers();
}

void cLibraryBrowserWindows::ForgetKeptBrowsers()
{
  // The map is emptied before any window is destroyed, so code that runs during DestroyWindow
  // finds no kept browser and cannot disturb this loop.
  std::map<cGraphPage *, std::unique_ptr<cDlgLoadArchiveModeless>> gone;
  gone.swap(kept);
  for (auto &[page, dialog] : gone)
    if (dialog->hWnd)
      DestroyWindow(dialog->hWnd);
}

void cLibraryBrowserWindows::DropKeptWithoutWindow()
{
  // erase gives the next valid iterator, so the loop advances in exactly one of the two ways.
  for (auto it = kept.begin(); it != kept.end();)
    it = it->second->hWnd ? std::next(it) : kept.erase(it);
}

cDlgLoadArchiveModeless *cLibraryBrowserWindows::KeptBrowser(cGraphPage &page)
{
  auto found = kept.find(&page);
  return found == kept.end() || !found->second->hWnd ? nullptr : found->second.get();
}

// A page's browser is in `browsers` while open or in `kept` while hidden, and each toggle moves it
// between them. The dialog is taken out of its map before its window is touched, so a lookup made
// meanwhile does not find it.
void cLibraryBrowserWindows::ToggleLibraryBrowser(cGraphPage &page)
{
  DropKeptWithoutWindow();
  auto found = browsers.find(&page);
  if (found != browsers.end()) {
    std::unique_ptr<cDlgLoadArchiveModeless> dialog = std::move(found->second);
    browsers.erase(found);
    if (dialog->hWnd && page.hWnd) {
      // Kept hidden: the next opening shows it again when nothing it shows has changed.
      dialog->CloseHidden();
      kept[&page] = std::move(dialog);
    } else if (dialog->hWnd) {
      DestroyWindow(dialog->hWnd);
    }
    return;
  }
  const bool is3D = page.GetKind() == kPageKind3D;
  if (auto reuse = kept.find(&page); reuse != kept.end()) {
    std::unique_ptr<cDlgLoadArchiveModeless> dialog = std::move(reuse->second);
    kept.erase(reuse);
    // A kept browser serves again only for the same dimension and when ShowAgain accepts;
    // otherwise its window is destroyed and a new one is made below.
    if (dialog->Is3D() == is3D && dialog->ShowAgain(page.hWnd)) {
      browsers[&page] = std::move(dialog);
      return;
    }
    if (dialog->hWnd)
      DestroyWindow(dialog->hWnd);
  }
  AddLibraryResources();
  auto dialog = std::make_unique<cDlgLoadArchiveModeless>(is3D, page.hWnd);
  // On failure the unique_ptr frees the dialog and no entry is stored, so the next toggle tries
  // again from the start.
  if (!dialog->CreateModeless(229, page.hWnd))
    return;
  ShowWindow(dialog->hWnd, SW_SHOW);
  browsers[&page] = std::move(dialog);
}

cDlgLoadArchiveChild *cLibraryBrowserWindows::PaneBrowser(cGraphPage &page)
{
  // Null both for an empty slot and for a hosted object of another type.
  return dynamic_cast<cDlgLoadArchiveChild *>(page.toolbars[kLibraryPaneSlot].bar.hosted);
}

void cLibraryBrowserWindows::ToggleLibraryPanel(cGraphPage &page)
{
  cToolbarSlot &slot = page.toolbars[kLibraryPaneSlot];
  if (slot.bar.hWnd) {
    DestroyWindow(slot.bar.hWnd); // the browser inside goes with it; the slot keeps its object
    return;
  }
  AddLibraryResources();
  slot.dockCode = kLibraryPaneDockCode;
  if (!slot.bar.CreatePanel(271, GetParent(page.hWnd)))
    return;
  slot.bar.hParent = page.hWnd; // owned by the page: hidden, shown and destroyed with it
  cDlgLoadArchiveChild *browser = PaneBrowser(page);
  if (!browser) {
    browser = new cDlgLoadArchiveChild(page.GetKind() == kPageKind3D, page.hWnd);
    // PaneBrowser answered null, so whatever is hosted here is not a library browser; it is freed
    // before the slot takes the new one. Deleting null does nothing.
    delete slot.bar.hosted;
    slot.bar.hosted = browser;
  }
  browser->SetOwnerPage(page.hWnd);
  if (browser->CreateModeless(272, slot.bar.hWnd)) {
    RECT panel{};
    GetClientRect(slot.bar.hWnd, &panel);
    // The browser fills the panel's client area, whose origin is 0, 0 in the panel's own
    // coordinates.
    MoveWindow(browser->hWnd, 0, 0, panel.right - panel.left, panel.bottom - panel.top, true);
    ShowWindow(browser->hWnd, SW_SHOW);
    MessageLoopState().currentModelessDialog = browser->hWnd;
  }
  ShowWindow(slot.bar.hWnd, SW_SHOW);
}

bool cLibraryBrowserWindows::BrowserOpen(cGraphPage &page) { return browsers.count(&page) != 0; }

// The pane counts as open by its window, since the slot keeps the browser object after closing;
// the floating browser counts by its map entry.
bool cLibraryBrowserWindows::PanelOpen(cGraphPage &page) { return page.toolbars[kLibraryPaneSlot].bar.hWnd != nullptr; }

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
  // DoModal returns once the form is closed, so the dialog can live on the stack.
  dialog.DoModal(174, owner);
}
