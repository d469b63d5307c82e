// The drawing objects of the window layer: system colours, brushes, pens, bitmaps and the one
// kind of device context. A context carries its attributes (text and background colours,
// background mode, selected brush, pen and bitmap, current position) and draws with QPainter
// into what it stands for: the backing image of a window (GetDC, BeginPaint: see WinPaint.h), a
// bitmap selected into a memory context, or an item picture (owner-drawn controls and menus).
// The control-colour messages WM_CTLCOLOR* hand the parent a context that draws nowhere.
// Coordinates and results follow GDI: rectangles exclude their right and bottom edges, LineTo
// leaves out its last point, TextOut places the top left corner of the text.
#pragma once

#include "WinWindow.h"

#include <string>

namespace mdlt::win {

// ---------------------------------------------------------------------------------------------
// System colours: the desktop's palette (the light Windows defaults without an application).
inline constexpr int COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8, COLOR_HIGHLIGHT = 13,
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
// Pens.
struct HPEN__;
using HPEN = HPEN__ *;
inline constexpr int PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_NULL = 5;
inline constexpr int WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8;
HPEN CreatePen(int style, int width, COLORREF colour);
HPEN GetStockPen(int index); // null for an unknown index
bool DeleteObject(HPEN);

// ---------------------------------------------------------------------------------------------
// Fonts. A created font lives until DeleteObject. lfHeight < 0 is the character height in pixels,
// > 0 the cell height (taken as the character height here), 0 the desktop's size; lfWeight 700 is
// bold; an empty face is the desktop's family.
struct HFONT__;
using HFONT = HFONT__ *;
struct LOGFONT {
  LONG lfHeight = 0;
  LONG lfWidth = 0;
  LONG lfWeight = 400;
  BYTE lfItalic = 0;
  char lfFaceName[32] = {}; // UTF-8
};
HFONT CreateFontIndirect(const LOGFONT *font);
// Copies the font's description; answers the bytes copied (0 for a dead handle or a short buffer).
int GetObject(HFONT, int size, LOGFONT *font);
bool DeleteObject(HFONT);
// WM_SETFONT (wParam the font, lParam nonzero to redraw) gives a window the font its contexts
// write with and its control shows; a null or dead font leaves the font as it is (the dialog
// manager sends a null one while it makes a dialog with its template's font). WM_GETFONT answers
// the font last given, null before any.

// The desktop's fonts (SystemParametersInfo SPI_GETNONCLIENTMETRICS, lParam this record).
inline constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;
struct NONCLIENTMETRICS {
  UINT cbSize = sizeof(NONCLIENTMETRICS);
  LOGFONT lfMenuFont, lfStatusFont, lfMessageFont;
};

// ---------------------------------------------------------------------------------------------
// Device contexts.
inline constexpr int TRANSPARENT = 1, OPAQUE = 2;
// A memory context: draws into the bitmap selected into it (nothing before one is).
HDC CreateCompatibleDC(HDC); // the argument is not looked at
// Deletes a memory context. Window contexts are given back with ReleaseDC / EndPaint.
bool DeleteDC(HDC);
// Selecting answers the object selected before (of the same kind), null for a dead context or
// object. A memory context starts with a 1 x 1 bitmap of its own, the white brush and the black pen.
HBRUSH SelectObject(HDC, HBRUSH);
HPEN SelectObject(HDC, HPEN);
HBITMAP SelectObject(HDC, HBITMAP);
// A bitmap of the size given, black.
HBITMAP CreateCompatibleBitmap(HDC, int width, int height);
// Each answers the previous value (CLR_INVALID / 0 for a dead context).
COLORREF SetTextColor(HDC, COLORREF colour);
COLORREF SetBkColor(HDC, COLORREF colour);
int SetBkMode(HDC, int mode);
COLORREF GetTextColor(HDC);
COLORREF GetBkColor(HDC);
int GetBkMode(HDC);

// Drawing. Each answers false (0) for a dead context or one that draws nowhere.
bool FillRect(HDC, const RECT *rect, HBRUSH brush);  // left..right-1, top..bottom-1
bool FrameRect(HDC, const RECT *rect, HBRUSH brush); // a one-pixel frame inside the rectangle
bool Rectangle(HDC, int left, int top, int right, int bottom); // outline with the pen, filled with the brush
bool Ellipse(HDC, int left, int top, int right, int bottom);
bool MoveToEx(HDC, int x, int y, POINT *previous);
bool LineTo(HDC, int x, int y); // from the current position; the end point is not drawn
COLORREF SetPixel(HDC, int x, int y, COLORREF colour); // answers the colour set, CLR_INVALID outside
COLORREF GetPixel(HDC, int x, int y);                  // CLR_INVALID outside what the context draws on
// Text in the context's font (the window's font for window contexts), text colour, and with
// OPAQUE the background colour behind it. `length` -1: up to the terminating zero. UTF-8.
bool TextOut(HDC, int x, int y, const char *text, int length);
bool GetTextExtentPoint32(HDC, const char *text, int length, SIZE *size);
inline constexpr UINT DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
                      DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_NOCLIP = 0x100, DT_CALCRECT = 0x400,
                      DT_NOPREFIX = 0x800, DT_END_ELLIPSIS = 0x8000;
// Answers the height of the text drawn (0 on failure); DT_CALCRECT only measures, into `rect`.
int DrawText(HDC, const char *text, int length, RECT *rect, UINT format);
inline constexpr DWORD SRCCOPY = 0x00CC0020, PATCOPY = 0x00F00021, BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062;
bool BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
// Frame controls: only the menu check mark (DFC_MENU, DFCS_MENUCHECK), a tick in the menu-text
// colour filling the middle of the rectangle. False for another kind or a dead context.
inline constexpr UINT DFC_MENU = 2, DFCS_MENUCHECK = 0x1;
bool DrawFrameControl(HDC, RECT *rect, UINT type, UINT state);

// ---------------------------------------------------------------------------------------------
// Bitmaps: 32-bit pictures behind handles (LoadBitmap of the resource catalogue makes them).
SIZE GetBitmapSize(HBITMAP);                       // (0, 0) for a dead handle
COLORREF GetBitmapPixel(HBITMAP, int x, int y);    // CLR_INVALID outside the picture
// Paints `fill` over the area of the colour of pixel (x, y) that touches it side by side (the
// surface fill of Windows' flood fill); false for a dead handle or a point outside.
bool FloodFillBitmap(HBITMAP, int x, int y, COLORREF fill);
bool DeleteObject(HBITMAP);
// A bitmap of a picture file (BMP, PNG ... as Qt reads them), as LoadImage with LR_LOADFROMFILE
// gives one; null when the file is missing or is no picture of at most `maxPixels` pixels. Its
// transparency is kept, or with a `background` colour the picture is composed on that colour
// (opaque).
HBITMAP LoadBitmapFile(const std::string &path, uint64_t maxPixels = 1ull << 26, COLORREF background = CLR_INVALID);

} // namespace mdlt::win
