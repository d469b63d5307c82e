// Painting of windows with device contexts, as Windows programs paint.
//
// Each window of a registered class (and each dialog) keeps a backing image the size of its client
// area. Window procedures draw into it through device contexts (WinGdi.h) outside Qt's paint
// event: WM_PAINT is sent from the event loop (after the posted messages, as Windows sends it
// when the queue is otherwise empty) or at once by UpdateWindow, and a GetDC drawing made at any
// time shows. Qt's paint event only copies the image onto the screen. So a WM_PAINT handler may
// open a message box or a dialog, and a paint that is asked for again meanwhile waits for it.
//
// The update region: InvalidateRect adds to it (and asks for WM_ERASEBKGND when `erase` is true),
// ValidateRect removes from it, BeginPaint takes it (sending WM_ERASEBKGND with the paint context
// first when an erase was asked for) and clips the paint context to it. A window that is shown for
// the first time or changes size is invalid as a whole. The default procedure's WM_PAINT validates
// (BeginPaint, EndPaint); its WM_ERASEBKGND clears the area to the window's Qt background and
// answers 1.
#pragma once

#include "WinGdi.h"

#include <vector>

namespace mdlt::win {

struct PAINTSTRUCT {
  HDC hdc = nullptr;
  BOOL fErase = 0; // the background still needs erasing (WM_ERASEBKGND answered 0)
  RECT rcPaint;    // the bounding rectangle of the update region taken
  BOOL fRestore = 0, fIncUpdate = 0;
  BYTE rgbReserved[32] = {};
};

// Null for a dead window. The context lives until EndPaint.
HDC BeginPaint(HWND, PAINTSTRUCT *paint);
bool EndPaint(HWND, const PAINTSTRUCT *paint);
// A context on the whole client area of the window (not clipped to an update region); give it
// back with ReleaseDC. Controls drawn by Qt give a context that draws nowhere.
HDC GetDC(HWND);
int ReleaseDC(HWND, HDC); // 1 when the context was the window's, else 0
bool ValidateRect(HWND, const RECT *rect); // null: the whole client area
// The bounding rectangle of the update region (empty when none); true when there is one.
bool GetUpdateRect(HWND, RECT *rect, bool erase);

// ---------------------------------------------------------------------------------------------
// Owner-drawn controls and menus: WM_MEASUREITEM asks the owner for an item's size, WM_DRAWITEM
// has it draw the item with a context on the item's picture. wParam is the control id (0 for menus).
inline constexpr UINT ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4, ODT_STATIC = 5;
inline constexpr UINT ODA_DRAWENTIRE = 0x1, ODA_SELECT = 0x2, ODA_FOCUS = 0x4;
inline constexpr UINT ODS_SELECTED = 0x1, ODS_GRAYED = 0x2, ODS_DISABLED = 0x4, ODS_CHECKED = 0x8, ODS_FOCUS = 0x10,
                      ODS_DEFAULT = 0x20, ODS_COMBOBOXEDIT = 0x1000;

struct DRAWITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemAction = 0;
  UINT itemState = 0;
  HWND hwndItem = nullptr; // the control; for menus the menu handle
  HDC hDC = nullptr;
  RECT rcItem;
  uintptr_t itemData = 0;
};

struct MEASUREITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemWidth = 0;
  UINT itemHeight = 0;
  uintptr_t itemData = 0;
};

// Sends WM_MEASUREITEM to `owner`; answers what the owner answered (nonzero: handled).
LRESULT SendMeasureItem(HWND owner, MEASUREITEMSTRUCT *measure);
// Has `owner` draw an item into `picture` (a bitmap of the item's size or larger: rcItem gives
// where): the context of draw->hDC draws on the picture during the call. Answers the owner's answer.
LRESULT SendDrawItem(HWND owner, HBITMAP picture, DRAWITEMSTRUCT *draw);

// The picture a control draws its items in, one after the other, kept between them: each item's
// WM_DRAWITEM finds it as a new picture of the item's size filled with the control's colour would
// be, whatever the item before drew (the fill is made only where the owner's drawing needs it).
class cItemPicture {
public:
  cItemPicture() = default;
  ~cItemPicture();
  cItemPicture(const cItemPicture &) = delete;
  cItemPicture &operator=(const cItemPicture &) = delete;

  // Has `owner` draw `draw` (rcItem from (0, 0): the picture is rcItem's size) on `fill`; answers
  // the owner's answer (0 without drawing for an empty item). Picture() then holds the item.
  LRESULT Draw(HWND owner, DRAWITEMSTRUCT *draw, COLORREF fill);
  HBITMAP Picture() const { return shown; }

private:
  HBITMAP picture = nullptr;
  std::vector<HBITMAP> nested; // items drawn within an item's drawing: a picture each
  HBITMAP shown = nullptr;  // the last item drawn
  bool drawing = false;
};

} // namespace mdlt::win
