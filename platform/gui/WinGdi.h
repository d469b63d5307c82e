// The drawing objects the window layer needs before there is a drawing device: system colours,
// solid brushes, device contexts that carry text and background colours (the control-colour
// messages WM_CTLCOLOR* hand one to the parent) and bitmaps (pictures on buttons).
#pragma once

#include "WinWindow.h"

namespace mdlt::win {

// ---------------------------------------------------------------------------------------------
// System colours: the desktop's palette (the light Windows defaults without an application).
inline constexpr int COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWTEXT = 8, COLOR_HIGHLIGHT = 13,
                     COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_3DFACE = 15, COLOR_BTNSHADOW = 16,
                     COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18, COLOR_BTNHIGHLIGHT = 20, COLOR_3DDKSHADOW = 21;
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
COLORREF GetSysColor(int index); // black for an unknown index

// ---------------------------------------------------------------------------------------------
// Brushes. A created brush lives until DeleteObject; stock and system-colour brushes are never
// deleted (DeleteObject on them answers true and does nothing).
inline constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4,
                     NULL_BRUSH = 5, HOLLOW_BRUSH = NULL_BRUSH;
HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH GetStockBrush(int index);  // null for an unknown index
HBRUSH GetSysColorBrush(int index);
// The colour of a brush; false for a dead handle and for the hollow brush (it paints nothing).
bool GetBrushColor(HBRUSH, COLORREF *colour);
bool DeleteObject(HBRUSH);

// ---------------------------------------------------------------------------------------------
// Device contexts. Until the drawing device exists a context holds only its text attributes: the
// text colour, the text background colour and the background mode.
inline constexpr int TRANSPARENT = 1, OPAQUE = 2;
HDC CreateCompatibleDC(HDC); // a context of its own (the argument is not looked at)
bool DeleteDC(HDC);
// Each answers the previous value (CLR_INVALID / 0 for a dead context).
COLORREF SetTextColor(HDC, COLORREF colour);
COLORREF SetBkColor(HDC, COLORREF colour);
int SetBkMode(HDC, int mode);
COLORREF GetTextColor(HDC);
COLORREF GetBkColor(HDC);
int GetBkMode(HDC);

// ---------------------------------------------------------------------------------------------
// Bitmaps: 32-bit pictures behind handles (LoadBitmap of the resource catalogue makes them).
SIZE GetBitmapSize(HBITMAP);                       // (0, 0) for a dead handle
COLORREF GetBitmapPixel(HBITMAP, int x, int y);    // CLR_INVALID outside the picture
// Paints `fill` over the area of the colour of pixel (x, y) that touches it side by side (the
// surface fill of Windows' flood fill); false for a dead handle or a point outside.
bool FloodFillBitmap(HBITMAP, int x, int y, COLORREF fill);
bool DeleteObject(HBITMAP);

} // namespace mdlt::win
