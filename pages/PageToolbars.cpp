// The tool palette and library windows of graphic pages.
#include "PageLibraryWindows.h"
#include "cGraphPage.h"

#include "StudioIcons.h"
#include "cDlg.h"

namespace {

// Not owned; it must stay alive until another is installed.
cPageLibraryWindows *libraryWindows = nullptr;

} // namespace

cPageLibraryWindows *SetPageLibraryWindows(cPageLibraryWindows *windows)
{
  cPageLibraryWindows *previous = libraryWindows;
  libraryWindows = windows;
  return previous;
}

cPageLibraryWindows *PageLibraryWindows() { return libraryWindows; }

const ToolbarButtonEntry *cGraphPage::PaletteButtons(int pageKind)
{
  // Every kind other than the 3D one gets the 2D buttons.
  return pageKind == kPageKind3D ? Page3DPaletteButtons : Page2DPaletteButtons;
}

// Bit 1 of `flags` toggles the tool palette, bit 2 the library panel. The answer uses the same
// bits for what is open afterwards, so flags of 0 toggle nothing but still lay out, redraw and
// report.
int cGraphPage::ToggleToolbars(int flags)
{
  const bool is3D = GetKind() == kPageKind3D;
  cExToolBar &palette = toolbars[1].bar;
  if (flags & 1) {
    if (palette.hWnd) {
      DestroyWindow(palette.hWnd);
    } else if (palette.Create(GetParent(hWnd), is3D ? 5 : 1, is3D ? kPage3DStrip : kPage2DStrip,
                              PaletteButtons(GetKind()))) {
      palette.hParent = hWnd; // owned by the page: shown, hidden and destroyed with it
      palette.ArrangeButtons(is3D ? 2 : 1);
      InvalidateRect(palette.hWnd, nullptr, true);
    }
  }
  if ((flags & 2) && libraryWindows)
    libraryWindows->ToggleLibraryPanel(*this);
  // Laid out after both toggles, so that one pass takes in the bars opened and closed.
  if (HWND parent = GetParent(hWnd)) {
    RECT area{0, 0, 0, 0};
    GetClientRect(parent, &area);
    cMoveWindow batch;
    LayoutToolbars(batch, area, false);
  }
  SetFocus(hWnd);
  if (MakeCurrent())
    Redraw();
  for (cToolbarSlot &slot : toolbars)
    if (slot.bar.hWnd)
      InvalidateRect(slot.bar.hWnd, nullptr, true);
  UpdateStatus(true);
  return (palette.hWnd ? 1 : 0) | (libraryWindows && libraryWindows->PanelOpen(*this) ? 2 : 0);
}

void cGraphPage::ReloadLibraryWindows()
{
  if (!libraryWindows)
    return;
  // Toggling twice closes the window and opens it anew, since closing deletes it. A window that is
  // closed stays closed.
  if (libraryWindows->BrowserOpen(*this)) {
    libraryWindows->ToggleLibraryBrowser(*this);
    libraryWindows->ToggleLibraryBrowser(*this);
  }
  if (libraryWindows->PanelOpen(*this)) {
    libraryWindows->ToggleLibraryPanel(*this);
    libraryWindows->ToggleLibraryPanel(*this);
  }
}

void cGraphPage::CloseLibraryBrowser()
{
  // The check is needed because toggling a closed browser would open it.
  if (libraryWindows && libraryWindows->BrowserOpen(*this))
    libraryWindows->ToggleLibraryBrowser(*this);
}
