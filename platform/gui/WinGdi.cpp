// System colours, brushes, pens, bitmaps and device contexts behind handles.
#include "WinGdi.h"
#include "WinInternal.h"
#include "WinPaintInternal.h"
#include "WinQt.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <unordered_map>
#include <utility>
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

struct cPen {
  int style = PS_SOLID;
  int width = 1;
  COLORREF colour = 0;
  bool permanent = false;
};

// What a context draws on: a window's backing image, a selected bitmap, or an image of the caller.
struct cDc {
  COLORREF text = RGB(0, 0, 0);
  COLORREF background = RGB(255, 255, 255);
  int mode = OPAQUE;
  bool textSet = false;
  HWND window = nullptr;     // window contexts
  HBITMAP bitmap = nullptr;  // memory contexts: the selected bitmap
  HBITMAP ownBitmap = nullptr; // the 1 x 1 bitmap a memory context starts with
  QImage *image = nullptr;   // item pictures
  QRegion clip;              // empty: not clipped
  HBRUSH brush = nullptr;
  HPEN pen = nullptr;
  POINT position;
};

struct cGdiTables {
  std::unordered_map<uintptr_t, cBrush> brushes;
  std::unordered_map<uintptr_t, cPen> pens;
  std::unordered_map<int, HPEN> stockPens;
  std::unordered_map<uintptr_t, cDc> dcs;
  std::unordered_map<uintptr_t, QImage> bitmaps;
  std::unordered_map<uintptr_t, QFont> fonts;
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
  case COLOR_MENUTEXT: return Ref(p.color(QPalette::WindowText));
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

namespace {

// Deletes a drawing object of a table; stock objects stay (and answer true).
template <class Table> bool DeleteFrom(Table &table, const void *h)
{
  auto it = table.find(reinterpret_cast<uintptr_t>(h));
  if (it == table.end())
    return false;
  if (!it->second.permanent)
    table.erase(it);
  return true;
}

} // namespace

bool DeleteObject(HBRUSH h) { return DeleteFrom(Gdi().brushes, h); }

// ---------------------------------------------------------------------------------------------
// Device contexts

namespace {

HDC NewDc(cDc dc)
{
  const uintptr_t h = NewHandle();
  dc.brush = GetStockBrush(WHITE_BRUSH);
  dc.pen = GetStockPen(BLACK_PEN);
  Gdi().dcs[h] = dc;
  return reinterpret_cast<HDC>(h);
}

cPen *Pen(HPEN h)
{
  auto &pens = Gdi().pens;
  auto it = pens.find(reinterpret_cast<uintptr_t>(h));
  return it == pens.end() ? nullptr : &it->second;
}

QColor Colour(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QImage *Target(const cDc &dc)
{
  if (dc.window)
    return BackingImage(dc.window);
  if (dc.bitmap)
    return BitmapImage(dc.bitmap);
  return dc.image;
}

QFont FontOf(const cDc &dc)
{
  if (dc.window)
    if (auto r = Record(dc.window); r && r->widget)
      return r->widget->font();
  return QGuiApplication::instance() ? QApplication::font() : QFont();
}

QPen QtPen(const cDc &dc)
{
  const cPen *pen = Pen(dc.pen);
  if (!pen || pen->style == PS_NULL)
    return Qt::NoPen;
  QPen p(Colour(pen->colour));
  p.setWidth(std::max(pen->width, 1));
  p.setStyle(pen->style == PS_DASH ? Qt::DashLine : pen->style == PS_DOT ? Qt::DotLine : Qt::SolidLine);
  p.setCapStyle(Qt::FlatCap);
  p.setJoinStyle(Qt::MiterJoin);
  return p;
}

QBrush QtBrush(HBRUSH brush)
{
  COLORREF c;
  return GetBrushColor(brush, &c) ? QBrush(Colour(c)) : QBrush(Qt::NoBrush);
}

// Runs `draw` with a painter on what the context draws on; false when it draws nowhere.
template <class F> bool Draw(HDC h, F &&draw)
{
  cDc *dc = Dc(h);
  if (!dc)
    return false;
  QImage *image = Target(*dc);
  if (!image || image->isNull())
    return false;
  {
    QPainter p(image);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (!dc->clip.isEmpty())
      p.setClipRegion(dc->clip);
    draw(p, *dc);
  }
  if (dc->window)
    BackingImageChanged(dc->window);
  return true;
}

QString Text(const char *text, int length)
{
  if (!text)
    return {};
  return QString::fromUtf8(text, length < 0 ? static_cast<qsizetype>(std::strlen(text)) : length);
}

} // namespace

HDC CreateCompatibleDC(HDC)
{
  cDc dc;
  QImage one(1, 1, QImage::Format_ARGB32);
  one.fill(Qt::black);
  dc.ownBitmap = dc.bitmap = CreateBitmapFromImage(one);
  return NewDc(dc);
}

bool DeleteDC(HDC h)
{
  cDc *dc = Dc(h);
  if (!dc)
    return false;
  if (dc->ownBitmap)
    Gdi().bitmaps.erase(reinterpret_cast<uintptr_t>(dc->ownBitmap));
  Gdi().dcs.erase(reinterpret_cast<uintptr_t>(h));
  return true;
}

HBRUSH SelectObject(HDC h, HBRUSH brush)
{
  cDc *dc = Dc(h);
  if (!dc || !Gdi().brushes.count(reinterpret_cast<uintptr_t>(brush)))
    return nullptr;
  return std::exchange(dc->brush, brush);
}

HPEN SelectObject(HDC h, HPEN pen)
{
  cDc *dc = Dc(h);
  if (!dc || !Pen(pen))
    return nullptr;
  return std::exchange(dc->pen, pen);
}

HBITMAP SelectObject(HDC h, HBITMAP bitmap)
{
  cDc *dc = Dc(h);
  // Only memory contexts take bitmaps, as on Windows.
  if (!dc || dc->window || dc->image || !BitmapImage(bitmap))
    return nullptr;
  return std::exchange(dc->bitmap, bitmap);
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height)
{
  if (width <= 0 || height <= 0 || width > 32768 || height > 32768)
    return nullptr;
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::black);
  return CreateBitmapFromImage(image);
}

HPEN CreatePen(int style, int width, COLORREF colour)
{
  const uintptr_t h = NewHandle();
  Gdi().pens[h] = cPen{style, width, colour & 0xFFFFFF, false};
  return reinterpret_cast<HPEN>(h);
}

HPEN GetStockPen(int index)
{
  if (index < WHITE_PEN || index > NULL_PEN)
    return nullptr;
  HPEN &slot = Gdi().stockPens[index];
  if (!slot) {
    const uintptr_t h = NewHandle();
    Gdi().pens[h] = cPen{index == NULL_PEN ? PS_NULL : PS_SOLID, 1,
                         index == WHITE_PEN ? RGB(255, 255, 255) : RGB(0, 0, 0), true};
    slot = reinterpret_cast<HPEN>(h);
  }
  return slot;
}

bool DeleteObject(HPEN h) { return DeleteFrom(Gdi().pens, h); }

bool FillRect(HDC h, const RECT *rc, HBRUSH brush)
{
  COLORREF colour;
  if (!rc || !GetBrushColor(brush, &colour))
    return Dc(h) && rc && Gdi().brushes.count(reinterpret_cast<uintptr_t>(brush)); // the hollow brush paints nothing
  return Draw(h, [&](QPainter &p, cDc &) {
    p.fillRect(QRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top), Colour(colour));
  });
}

bool FrameRect(HDC h, const RECT *rc, HBRUSH brush)
{
  COLORREF colour;
  if (!rc || !GetBrushColor(brush, &colour))
    return false;
  return Draw(h, [&](QPainter &p, cDc &) {
    const QRect r(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top);
    if (r.isEmpty())
      return;
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), Colour(colour));
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), Colour(colour));
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), Colour(colour));
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), Colour(colour));
  });
}

bool Rectangle(HDC h, int left, int top, int right, int bottom)
{
  return Draw(h, [&](QPainter &p, cDc &dc) {
    const QRect r(left, top, right - left, bottom - top);
    p.fillRect(r, QtBrush(dc.brush));
    const QPen pen = QtPen(dc);
    if (pen.style() != Qt::NoPen && r.width() > 0 && r.height() > 0) {
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawRect(r.adjusted(0, 0, -1, -1));
    }
  });
}

bool Ellipse(HDC h, int left, int top, int right, int bottom)
{
  return Draw(h, [&](QPainter &p, cDc &dc) {
    p.setPen(QtPen(dc));
    p.setBrush(QtBrush(dc.brush));
    p.drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
  });
}

bool MoveToEx(HDC h, int x, int y, POINT *previous)
{
  cDc *dc = Dc(h);
  if (!dc)
    return false;
  if (previous)
    *previous = dc->position;
  dc->position = POINT{x, y};
  return true;
}

bool LineTo(HDC h, int x, int y)
{
  cDc *dc = Dc(h);
  if (!dc)
    return false;
  const POINT from = dc->position;
  dc->position = POINT{x, y};
  return Draw(h, [&](QPainter &p, cDc &d) {
    const QPen pen = QtPen(d);
    if (pen.style() == Qt::NoPen)
      return;
    if (from.x == x && from.y == y)
      return;
    // A flat-capped aliased line leaves out its last point, as LineTo does.
    p.setPen(pen);
    p.drawLine(QPoint(from.x, from.y), QPoint(x, y));
  });
}

COLORREF SetPixel(HDC h, int x, int y, COLORREF colour)
{
  cDc *dc = Dc(h);
  QImage *image = dc ? Target(*dc) : nullptr;
  if (!image || !image->valid(x, y) || (!dc->clip.isEmpty() && !dc->clip.contains(QPoint(x, y))))
    return CLR_INVALID;
  image->setPixelColor(x, y, Colour(colour));
  if (dc->window)
    BackingImageChanged(dc->window);
  return colour & 0xFFFFFF;
}

COLORREF GetPixel(HDC h, int x, int y)
{
  cDc *dc = Dc(h);
  const QImage *image = dc ? Target(*dc) : nullptr;
  if (!image || !image->valid(x, y))
    return CLR_INVALID;
  return Ref(image->pixelColor(x, y));
}

bool TextOut(HDC h, int x, int y, const char *text, int length)
{
  if (!text || !qGuiApp) // fonts need the user interface
    return false;
  return Draw(h, [&](QPainter &p, cDc &dc) {
    const QString s = Text(text, length);
    const QFont font = FontOf(dc);
    const QFontMetrics m(font);
    if (dc.mode == OPAQUE)
      p.fillRect(QRect(x, y, m.horizontalAdvance(s), m.height()), Colour(dc.background));
    p.setFont(font);
    p.setPen(Colour(dc.text));
    p.drawText(QPoint(x, y + m.ascent()), s);
  });
}

bool GetTextExtentPoint32(HDC h, const char *text, int length, SIZE *size)
{
  cDc *dc = Dc(h);
  if (!dc || !size || !qGuiApp)
    return false;
  const QFontMetrics m(FontOf(*dc));
  *size = SIZE{m.horizontalAdvance(Text(text, length)), m.height()};
  return true;
}

int DrawText(HDC h, const char *text, int length, RECT *rc, UINT format)
{
  cDc *dc = Dc(h);
  if (!dc || !rc || !qGuiApp)
    return 0;
  const QFont font = FontOf(*dc);
  const QFontMetrics m(font);
  QString s = Text(text, length);
  int flags = (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
  if (format & DT_SINGLELINE)
    flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
  else
    flags |= Qt::AlignTop;
  if (format & DT_WORDBREAK)
    flags |= Qt::TextWordWrap;
  if (format & DT_SINGLELINE)
    flags |= Qt::TextSingleLine;
  if (!(format & DT_NOPREFIX))
    flags |= Qt::TextShowMnemonic;
  QRect r(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top);
  if (format & DT_END_ELLIPSIS)
    s = m.elidedText(s, Qt::ElideRight, r.width());
  const QRect needed = m.boundingRect(QRect(r.left(), r.top(), (format & DT_WORDBREAK) ? r.width() : 100000, 100000),
                                      (flags & ~(Qt::AlignVCenter | Qt::AlignBottom | Qt::AlignHCenter | Qt::AlignRight)),
                                      s);
  if (format & DT_CALCRECT) {
    rc->right = rc->left + needed.width();
    rc->bottom = rc->top + needed.height();
    return needed.height();
  }
  const bool drawn = Draw(h, [&](QPainter &p, cDc &d) {
    if (!(format & DT_NOCLIP))
      p.setClipRect(r, d.clip.isEmpty() ? Qt::ReplaceClip : Qt::IntersectClip);
    p.setFont(font);
    if (d.mode == OPAQUE) {
      QRect behind = QStyle::alignedRect(Qt::LeftToRight, Qt::Alignment(flags & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask)),
                                         needed.size(), r);
      p.fillRect(behind, Colour(d.background));
    }
    p.setPen(Colour(d.text));
    p.drawText(r, flags, s);
  });
  return drawn ? needed.height() : 0;
}

bool BitBlt(HDC to, int x, int y, int width, int height, HDC from, int sx, int sy, DWORD rop)
{
  if (rop == SRCCOPY) {
    cDc *source = Dc(from);
    const QImage *image = source ? Target(*source) : nullptr;
    if (!image || image->isNull())
      return false;
    const QImage part = image->copy(sx, sy, width, height); // outside the source: transparent black
    return Draw(to, [&](QPainter &p, cDc &) {
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(QPoint(x, y), part);
    });
  }
  return Draw(to, [&](QPainter &p, cDc &dc) {
    const QRect r(x, y, width, height);
    if (rop == PATCOPY)
      p.fillRect(r, QtBrush(dc.brush));
    else if (rop == BLACKNESS)
      p.fillRect(r, Qt::black);
    else if (rop == WHITENESS)
      p.fillRect(r, Qt::white);
  });
}

HBITMAP LoadBitmapFile(const std::string &path, uint64_t maxPixels, COLORREF background)
{
  QImageReader reader(QString::fromStdString(path));
  const QSize size = reader.size();
  if (!size.isValid() || static_cast<uint64_t>(size.width()) * static_cast<uint64_t>(size.height()) > maxPixels)
    return nullptr;
  QImage image;
  if (!reader.read(&image) || image.isNull())
    return nullptr;
  image = image.convertToFormat(QImage::Format_ARGB32);
  if (background != CLR_INVALID) {
    QImage composed(image.size(), QImage::Format_ARGB32);
    composed.fill(Colour(background));
    QPainter p(&composed);
    p.drawImage(0, 0, image);
    p.end();
    image = composed;
  }
  return CreateBitmapFromImage(image);
}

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

HFONT CreateFontIndirect(const LOGFONT *description)
{
  if (!description)
    return nullptr;
  QFont font = QGuiApplication::instance() ? QApplication::font() : QFont();
  const size_t faceLength = strnlen(description->lfFaceName, sizeof description->lfFaceName);
  if (faceLength)
    font.setFamily(QString::fromUtf8(description->lfFaceName, static_cast<qsizetype>(faceLength)));
  if (description->lfHeight != 0)
    font.setPixelSize(std::abs(description->lfHeight));
  font.setBold(description->lfWeight >= 600);
  font.setItalic(description->lfItalic != 0);
  const uintptr_t h = NewHandle();
  Gdi().fonts[h] = font;
  return reinterpret_cast<HFONT>(h);
}

int GetObject(HFONT h, int size, LOGFONT *out)
{
  QFont font;
  if (!out || size < static_cast<int>(sizeof(LOGFONT)) || !FontOfHandle(h, &font))
    return 0;
  *out = LogFontOf(font);
  return static_cast<int>(sizeof(LOGFONT));
}

bool DeleteObject(HFONT h) { return Gdi().fonts.erase(reinterpret_cast<uintptr_t>(h)) > 0; }

HBITMAP CreateBitmapFromQImage(const QImage &image) { return CreateBitmapFromImage(image); }

const QImage *QImageOfBitmap(HBITMAP h) { return BitmapImage(h); }

bool PaintOnDc(HDC h, const std::function<void(QPainter &)> &paint)
{
  return paint && Draw(h, [&](QPainter &p, cDc &) { paint(p); });
}

bool DrawFrameControl(HDC h, RECT *rc, UINT type, UINT state)
{
  if (!rc || type != DFC_MENU || (state & 0xFF) != DFCS_MENUCHECK)
    return false;
  return Draw(h, [&](QPainter &p, cDc &) {
    // A tick in the menu-text colour, two strokes filling the middle of the square.
    const double w = rc->right - rc->left, ht = rc->bottom - rc->top, s = std::min(w, ht);
    const double x = rc->left + (w - s) / 2, y = rc->top + (ht - s) / 2;
    QPen pen(Colour(GetSysColor(COLOR_MENUTEXT)));
    pen.setWidthF(std::max(1.5, s / 8));
    pen.setCapStyle(Qt::SquareCap);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(pen);
    const QPointF a(x + s * 0.25, y + s * 0.5), b(x + s * 0.42, y + s * 0.68), c(x + s * 0.75, y + s * 0.3);
    p.drawPolyline(QPolygonF{a, b, c});
  });
}

namespace detail {

HDC CreateWindowDc(HWND window, const QRegion &clip)
{
  cDc dc;
  dc.window = window;
  dc.clip = clip;
  return NewDc(dc);
}

HDC CreateImageDc(QImage *image)
{
  cDc dc;
  dc.image = image;
  return NewDc(dc);
}

bool IsWindowDc(HDC h, HWND window)
{
  const cDc *dc = Dc(h);
  return dc && dc->window == window && window;
}

void ForgetDc(HDC h) { Gdi().dcs.erase(reinterpret_cast<uintptr_t>(h)); }

bool ClearDc(HDC h)
{
  return Draw(h, [](QPainter &p, cDc &) {
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(QRect(0, 0, p.device()->width(), p.device()->height()), Qt::transparent);
  });
}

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

bool FontOfHandle(HFONT h, QFont *out)
{
  auto &fonts = Gdi().fonts;
  auto it = fonts.find(reinterpret_cast<uintptr_t>(h));
  if (it == fonts.end())
    return false;
  if (out)
    *out = it->second;
  return true;
}

LOGFONT LogFontOf(const QFont &font)
{
  LOGFONT lf;
  lf.lfHeight = -QFontInfo(font).pixelSize();
  lf.lfWeight = font.bold() ? 700 : 400;
  lf.lfItalic = font.italic() ? 1 : 0;
  const QByteArray face = font.family().toUtf8().left(static_cast<qsizetype>(sizeof lf.lfFaceName) - 1);
  std::memcpy(lf.lfFaceName, face.constData(), static_cast<size_t>(face.size()));
  return lf;
}

} // namespace detail

} // namespace mdlt::win
