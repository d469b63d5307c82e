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

#include "LogFont.h"

#include <cstdint>
#include <string>
#include <vector>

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

// ---------------------------------------------------------------------------------------------
// Hatched brushes, geometric pens and fonts (as the metafile and image drawings of 2D pages use them).
inline constexpr int HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3, HS_CROSS = 4,
                     HS_DIAGCROSS = 5;
HBRUSH CreateHatchBrush(int hatch, COLORREF colour); // null for an unknown hatch
inline constexpr DWORD PS_USERSTYLE = 7, PS_GEOMETRIC = 0x10000, PS_STYLE_MASK = 0xF, PS_TYPE_MASK = 0xF0000;
inline constexpr UINT BS_SOLID = 0, BS_HATCHED = 2;
struct LOGBRUSH {
  UINT lbStyle = BS_SOLID;
  COLORREF lbColor = 0;
  uintptr_t lbHatch = 0;
};
// A geometric pen `width` logical units wide (round ends and joins) painted with a solid brush;
// with PS_USERSTYLE the dash entries (marks and gaps, logical units) repeat along the lines. Null
// for a brush that is not solid, a style count above 16 or an entry count without entries.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH *brush, DWORD count, const DWORD *entries);

// A font from its Windows description, for drawing texts with TextOutA: the height is in logical
// units (negative: the em height, positive: the cell height), the escapement in tenths of a degree
// counter-clockwise, the face in Windows-1252. Fonts of either kind are selected into contexts.
HFONT CreateFontIndirectA(const LOGFONTA *font);
HFONT SelectObject(HDC, HFONT);
inline constexpr UINT TA_LEFT = 0, TA_TOP = 0, TA_BASELINE = 24;
UINT SetTextAlign(HDC, UINT align); // answers the previous alignment (GDI_ERROR for a dead context)
inline constexpr UINT GDI_ERROR = 0xFFFFFFFF;
// A Windows-1252 text in the selected font (TA_BASELINE: (x, y) is on the baseline); false
// without the user interface, which fonts need. Metafiles record it as UTF-16 with the advances.
bool TextOutA(HDC, int x, int y, const char *text1252, int length);

// ---------------------------------------------------------------------------------------------
// Mapping of logical units to the device. MM_HIMETRIC: 0.01 mm, y upwards (96 dots per inch on
// pictures); MM_ANISOTROPIC: window and viewport extents set by the caller.
inline constexpr int MM_TEXT = 1, MM_HIMETRIC = 3, MM_ANISOTROPIC = 8;
int SetMapMode(HDC, int mode); // the previous mode; 0 for a dead context or an unknown mode
bool SetWindowOrgEx(HDC, int x, int y, POINT *previous);
bool SetWindowExtEx(HDC, int cx, int cy, SIZE *previous);     // MM_ANISOTROPIC only; not 0
bool SetViewportOrgEx(HDC, int x, int y, POINT *previous);
bool SetViewportExtEx(HDC, int cx, int cy, SIZE *previous);   // MM_ANISOTROPIC only; not 0

// ---------------------------------------------------------------------------------------------
// Paths: between BeginPath and EndPath, MoveToEx, LineTo and PolyDraw add figures instead of
// drawing. StrokePath, FillPath (alternate filling, GDI's default) and StrokeAndFillPath draw the
// path (fills close its figures) and discard it; AbortPath discards it.
inline constexpr BYTE PT_CLOSEFIGURE = 1, PT_LINETO = 2, PT_BEZIERTO = 4, PT_MOVETO = 6;
bool BeginPath(HDC);
bool EndPath(HDC);
bool AbortPath(HDC);
bool CloseFigure(HDC);
// Refuses (false, nothing added) a type array GDI would refuse: an unknown type, a Bezier run not
// made of whole groups of three, a close mark on a move.
bool PolyDraw(HDC, const POINT *points, const BYTE *types, int count);
bool StrokePath(HDC);
bool FillPath(HDC);
bool StrokeAndFillPath(HDC);

// ---------------------------------------------------------------------------------------------
// Device-independent bitmaps. Rows bottom-up when biHeight is positive; 24 bits per pixel (blue,
// green, red) or 32, each row padded to four bytes.
struct BITMAPINFOHEADER {
  DWORD biSize = 40;
  int32_t biWidth = 0, biHeight = 0;
  uint16_t biPlanes = 1, biBitCount = 24;
  DWORD biCompression = 0, biSizeImage = 0;
  int32_t biXPelsPerMeter = 0, biYPelsPerMeter = 0;
  DWORD biClrUsed = 0, biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);
inline constexpr int BLACKONWHITE = 1, COLORONCOLOR = 3, HALFTONE = 4;
int SetStretchBltMode(HDC, int mode); // the previous mode; 0 for a dead context
// The whole source picture stretched into the destination rectangle (a negative extent mirrors
// it); answers the rows drawn, 0 on failure (an unsupported format, a picture above 2^28 pixels).
int StretchDIBits(HDC, int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                  const void *bits, const BITMAPINFOHEADER *info, UINT usage, DWORD rop);

// ---------------------------------------------------------------------------------------------
// Enhanced metafiles: a context that records what is drawn into it as EMF records, in memory.
struct HENHMETAFILE__;
using HENHMETAFILE = HENHMETAFILE__ *;
// `reference` gives nothing but is kept for callers; only memory metafiles (no file name) and a
// frame computed from the drawing (no frame rectangle) are made here: other calls answer null.
// The description (the program's name) goes into the header.
HDC CreateEnhMetaFileA(HDC reference, const char *fileName, const RECT *frame, const char *description);
// Ends the recording: the context dies and the metafile is answered (null for a dead context).
HENHMETAFILE CloseEnhMetaFile(HDC);
bool DeleteEnhMetaFile(HENHMETAFILE);
// The metafile's bytes: the size when `buffer` is null, else the bytes copied (0 when short).
UINT GetEnhMetaFileBits(HENHMETAFILE, UINT size, BYTE *buffer);
std::vector<uint8_t> EnhMetaFileBytes(HENHMETAFILE); // the same, whole; empty for a dead handle
// Writes the metafile to a file (replaced whole, never left half written) and answers a copy of
// it; null when the handle is dead or the file cannot be written.
HENHMETAFILE CopyEnhMetaFileA(HENHMETAFILE, const char *fileName);

} // namespace mdlt::win
