// System colours, brushes, attribute-only device contexts and bitmaps behind handles.
#include "WinGdi.h"
#include "WinInternal.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>

#include <unordered_map>
#include <vector>

namespace mdlt::win {

using namespace detail;

namespace {

COLORREF Ref(const QColor &c) { return RGB(c.red(), c.green(), c.blue()); }

struct cBrush {
  COLORREF colour = 0;
  bool hollow = false;
  bool permanent = false; // stock and system-colour brushes
};

struct cDc {
  COLORREF text = RGB(0, 0, 0);
  COLORREF background = RGB(255, 255, 255);
  int mode = OPAQUE;
  bool textSet = false;
};

struct cGdiTables {
  std::unordered_map<uintptr_t, cBrush> brushes;
  std::unordered_map<uintptr_t, cDc> dcs;
  std::unordered_map<uintptr_t, QImage> bitmaps;
  std::unordered_map<int, HBRUSH> stock;    // by stock index
  std::unordered_map<int, HBRUSH> system;   // by colour index, made on first use
  uintptr_t next = 0x20000; // never reused within a run; apart from the window handles' range
};

cGdiTables &Gdi()
{
  static cGdiTables tables;
  return tables;
}

uintptr_t NewHandle() { return Gdi().next++; }

HBRUSH MakeBrush(COLORREF colour, bool hollow, bool permanent)
{
  const uintptr_t h = NewHandle();
  Gdi().brushes[h] = cBrush{colour, hollow, permanent};
  return reinterpret_cast<HBRUSH>(h);
}

cDc *Dc(HDC h)
{
  auto &dcs = Gdi().dcs;
  auto it = dcs.find(reinterpret_cast<uintptr_t>(h));
  return it == dcs.end() ? nullptr : &it->second;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// System colours

COLORREF GetSysColor(int index)
{
  if (!qGuiApp) {
    // The light Windows defaults, for runs without a user interface.
    switch (index) {
    case COLOR_MENU:
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_WINDOW:
    case COLOR_BTNHIGHLIGHT:
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    default: return RGB(0, 0, 0);
    }
  }
  const QPalette p = QGuiApplication::palette();
  switch (index) {
  case COLOR_MENU: return Ref(p.color(QPalette::Window));
  case COLOR_WINDOW: return Ref(p.color(QPalette::Base));
  case COLOR_WINDOWTEXT: return Ref(p.color(QPalette::Text));
  case COLOR_HIGHLIGHT: return Ref(p.color(QPalette::Highlight));
  case COLOR_HIGHLIGHTTEXT: return Ref(p.color(QPalette::HighlightedText));
  case COLOR_BTNFACE: return Ref(p.color(QPalette::Button));
  case COLOR_BTNSHADOW: return Ref(p.color(QPalette::Mid));
  case COLOR_GRAYTEXT: return Ref(p.color(QPalette::Disabled, QPalette::Text));
  case COLOR_BTNTEXT: return Ref(p.color(QPalette::ButtonText));
  case COLOR_BTNHIGHLIGHT: return Ref(p.color(QPalette::Light));
  case COLOR_3DDKSHADOW: return Ref(p.color(QPalette::Shadow));
  default: return RGB(0, 0, 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Brushes

HBRUSH CreateSolidBrush(COLORREF colour) { return MakeBrush(colour & 0xFFFFFF, false, false); }

HBRUSH GetStockBrush(int index)
{
  static const COLORREF colours[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                     RGB(0, 0, 0)};
  if (index < WHITE_BRUSH || index > NULL_BRUSH)
    return nullptr;
  HBRUSH &slot = Gdi().stock[index];
  if (!slot)
    slot = index == NULL_BRUSH ? MakeBrush(0, true, true) : MakeBrush(colours[index], false, true);
  return slot;
}

HBRUSH GetSysColorBrush(int index)
{
  // The colour is read at each use: the brush follows the desktop's palette.
  HBRUSH &slot = Gdi().system[index];
  if (!slot)
    slot = MakeBrush(0, false, true);
  Gdi().brushes[reinterpret_cast<uintptr_t>(slot)].colour = GetSysColor(index);
  return slot;
}

bool GetBrushColor(HBRUSH h, COLORREF *colour)
{
  auto &brushes = Gdi().brushes;
  auto it = brushes.find(reinterpret_cast<uintptr_t>(h));
  if (it == brushes.end() || it->second.hollow)
    return false;
  if (colour)
    *colour = it->second.colour;
  return true;
}

bool DeleteObject(HBRUSH h)
{
  auto &brushes = Gdi().brushes;
  auto it = brushes.find(reinterpret_cast<uintptr_t>(h));
  if (it == brushes.end())
    return false;
  if (!it->second.permanent)
    brushes.erase(it);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Device contexts

HDC CreateCompatibleDC(HDC)
{
  const uintptr_t h = NewHandle();
  Gdi().dcs[h] = cDc{};
  return reinterpret_cast<HDC>(h);
}

bool DeleteDC(HDC h) { return Gdi().dcs.erase(reinterpret_cast<uintptr_t>(h)) > 0; }

COLORREF SetTextColor(HDC h, COLORREF colour)
{
  cDc *dc = Dc(h);
  if (!dc)
    return CLR_INVALID;
  const COLORREF old = dc->text;
  dc->text = colour & 0xFFFFFF;
  dc->textSet = true;
  return old;
}

COLORREF SetBkColor(HDC h, COLORREF colour)
{
  cDc *dc = Dc(h);
  if (!dc)
    return CLR_INVALID;
  const COLORREF old = dc->background;
  dc->background = colour & 0xFFFFFF;
  return old;
}

int SetBkMode(HDC h, int mode)
{
  cDc *dc = Dc(h);
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE))
    return 0;
  const int old = dc->mode;
  dc->mode = mode;
  return old;
}

COLORREF GetTextColor(HDC h)
{
  const cDc *dc = Dc(h);
  return dc ? dc->text : CLR_INVALID;
}

COLORREF GetBkColor(HDC h)
{
  const cDc *dc = Dc(h);
  return dc ? dc->background : CLR_INVALID;
}

int GetBkMode(HDC h)
{
  const cDc *dc = Dc(h);
  return dc ? dc->mode : 0;
}

// ---------------------------------------------------------------------------------------------
// Bitmaps

SIZE GetBitmapSize(HBITMAP h)
{
  const QImage *image = BitmapImage(h);
  return image ? SIZE{image->width(), image->height()} : SIZE{};
}

COLORREF GetBitmapPixel(HBITMAP h, int x, int y)
{
  const QImage *image = BitmapImage(h);
  if (!image || !image->valid(x, y))
    return CLR_INVALID;
  return Ref(image->pixelColor(x, y));
}

bool FloodFillBitmap(HBITMAP h, int x, int y, COLORREF fill)
{
  QImage *image = BitmapImage(h);
  if (!image || !image->valid(x, y))
    return false;
  const QRgb from = image->pixel(x, y);
  const QRgb to = qRgb(fill & 0xFF, (fill >> 8) & 0xFF, (fill >> 16) & 0xFF);
  if (from == to)
    return true;
  // Scan by stack rather than by recursion: a large plain area must not exhaust the stack.
  std::vector<QPoint> pending{QPoint(x, y)};
  while (!pending.empty()) {
    const QPoint p = pending.back();
    pending.pop_back();
    if (!image->valid(p) || image->pixel(p) != from)
      continue;
    image->setPixel(p, to);
    pending.push_back(p + QPoint(1, 0));
    pending.push_back(p - QPoint(1, 0));
    pending.push_back(p + QPoint(0, 1));
    pending.push_back(p - QPoint(0, 1));
  }
  return true;
}

bool DeleteObject(HBITMAP h) { return Gdi().bitmaps.erase(reinterpret_cast<uintptr_t>(h)) > 0; }

namespace detail {

bool DcTextColour(HDC h, COLORREF *colour)
{
  const cDc *dc = Dc(h);
  if (!dc || !dc->textSet)
    return false;
  *colour = dc->text;
  return true;
}

HBITMAP CreateBitmapFromImage(const QImage &image)
{
  if (image.isNull())
    return nullptr;
  const uintptr_t h = NewHandle();
  Gdi().bitmaps[h] = image.convertToFormat(QImage::Format_ARGB32);
  return reinterpret_cast<HBITMAP>(h);
}

QImage *BitmapImage(HBITMAP h)
{
  auto &bitmaps = Gdi().bitmaps;
  auto it = bitmaps.find(reinterpret_cast<uintptr_t>(h));
  return it == bitmaps.end() ? nullptr : &it->second;
}

} // namespace detail

} // namespace mdlt::win
