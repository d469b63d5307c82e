// The tool palette and library windows of graphic pages.
#include "PageLibraryWindows.h"
#include "cGraphPage.h"

#include "StudioIcons.h"
#include "cDlg.h"

namespace {

cPageLibraryWindows *libraryWindows = nullptr;

constexpr uint16_t kSep = 0xFFFF;

// The palette buttons, (command id, image index); a separator has image 0.
constexpr ToolbarButtonEntry kPalette3D[] = {
    {40061, 28}, {40062, 29}, {kSep, 0}, {40149, 1}, {40010, 2}, {40140, 3}, {40160, 5}, {kSep, 0},
    {40194, 30}, {40142, 6}, {40153, 7}, {40154, 8}, {kSep, 0}, {40007, 9}, {40060, 27}, {40138, 10},
    {40135, 11}, {40085, 12}, {40080, 13}, {kSep, 0}, {40125, 18}, {40161, 19}, {40020, 20}, {40009, 21},
    {40021, 22}, {40123, 23}, {40018, 24}, {40261, 31}, {40077, 25}, {40212, 26}, {40263, 32}, {40087, 36},
    {kSep, 0}, {40201, 14}, {40203, 15}, {kSep, 0}, {40000, 35}, {0, 0}};
constexpr ToolbarButtonEntry kPalette2D[] = {
    {40061, 14}, {40062, 15}, {kSep, 0}, {40149, 1}, {40010, 2}, {40140, 3}, {40145, 4}, {kSep, 0},
    {40060, 5}, {40087, 6}, {40195, 7}, {40246, 8}, {40183, 13}, {40012, 9}, {kSep, 0}, {40013, 10},
    {40066, 11}, {40152, 12}, {40322, 16}, {0, 0}};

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
  return pageKind == kPageKind3D ? kPalette3D : kPalette2D;
}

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
    libraryWindows->TogglePanel(*this);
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
  if (libraryWindows->BrowserOpen(*this)) {
    libraryWindows->ToggleBrowser(*this);
    libraryWindows->ToggleBrowser(*this);
  }
  if (libraryWindows->PanelOpen(*this)) {
    libraryWindows->TogglePanel(*this);
    libraryWindows->TogglePanel(*this);
  }
}

void cGraphPage::CloseLibraryBrowser()
{
  if (libraryWindows && libraryWindows->BrowserOpen(*this))
    libraryWindows->ToggleBrowser(*this);
}
