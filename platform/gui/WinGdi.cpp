// System colours, brushes, pens, bitmaps and device contexts behind handles.
#include "WinGdi.h"
#include "WinInternal.h"
#include "WinPaintInternal.h"
#include "WinQt.h"

#include "EmfWriter.h"
#include "FileAccess.h"
#include "Text1252.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyle>
#include <QTextLayout>
#include <QWidget>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mdlt::win {

using namespace detail;

namespace {

// Carries out GDI-style drawing on Qt images behind integer handles. One set of tables, Gdi(),
// holds the brushes, pens, fonts, bitmaps, contexts and closed metafiles. A drawing call looks up
// its context and then either appends a metafile record, with its area added by Include, or paints
// through Draw, which takes the image from Target and reports a changed window image. Mapping
// turns logical units into device units for lines, paths, TextOutA and StretchDIBits. An item
// picture may still wait for its fill, so its pixels are to be reached through Target.
COLORREF Ref(const QColor &c) { return RGB(c.red(), c.green(), c.blue()); }

// What a context draws texts with before a font is selected.
const LOGFONTA kSystemFont = [] {
  LOGFONTA f;
  // Positive, so QtFont takes it as the height of the whole cell and picks a smaller em size to
  // fit.
  f.lfHeight = 16;
  f.lfWeight = 400;
  // Eleven letters and the closing zero make the 12 bytes.
  std::memcpy(f.lfFaceName, "DejaVu Sans", 12);
  return f;
}();

// A permanent brush outlives DeleteObject. A stock index of 0 or more makes a metafile refer to
// the brush by that number in place of creating it.
struct cBrush {
  COLORREF colour = 0;
  bool hollow = false;
  bool permanent = false; // stock and system-colour brushes
  int hatch = -1;         // HS_*; -1 solid
  int stock = -1;         // stock index, for metafiles
};

// The width is kept as given, and the functions that build a Qt pen raise it to at least one. For
// a geometric pen the style keeps its type, cap and join bits, which the metafile record writes
// out; otherwise it is the plain line style.
struct cPen {
  int style = PS_SOLID;
  int width = 1;
  COLORREF colour = 0;
  bool permanent = false;
  bool geometric = false;     // width in logical units, round ends and joins
  std::vector<DWORD> dashes;  // PS_USERSTYLE entries, logical units
  int stock = -1;
};

// The Windows description is kept rather than a QFont, because the pixel size depends on the
// mapping in force when the text is drawn.
struct cFont {
  LOGFONTA font;
  int stock = -1; // the system font: stock object 13
};

// What a metafile context has recorded, and the metafile's indexes of the objects it selected.
struct cRecording {
  // A null description is recorded as an empty one.
  explicit cRecording(const char *description) : emf(description ? description : "") {}
  mdlt::cEmfWriter emf;
  // From handle to metafile index. ForgetObject removes an entry when its object dies, since the
  // index may then be given to another object.
  std::unordered_map<uintptr_t, uint32_t> objects;
};

// The mapping of logical units to device units: device = logical x scale + offset.
struct cMapping {
  // The defaults leave coordinates as they are.
  double sx = 1, sy = 1, ox = 0, oy = 0;
  QPointF operator()(double x, double y) const { return QPointF(x * sx + ox, y * sy + oy); }
};

// What a context draws on: a window's backing image, a selected bitmap, or an image of the caller.
struct cDc {
  // Target looks at the window first, then at the selected bitmap, then at the item picture; a
  // metafile context is made with none of the three.
  COLORREF text = RGB(0, 0, 0);
  COLORREF background = RGB(255, 255, 255);
  int mode = OPAQUE;
  // Set by SetTextColor, so that DcTextColour can tell a chosen black from the black a context
  // starts with.
  bool textSet = false;
  HWND window = nullptr;     // window contexts
  HBITMAP bitmap = nullptr;  // memory contexts: the selected bitmap
  // Kept apart from the selected bitmap so that DeleteDC can free it while another one is
  // selected.
  HBITMAP ownBitmap = nullptr; // the 1 x 1 bitmap a memory context starts with
  QImage *image = nullptr;   // item pictures
  // An item picture that is to show `fillColour` before anything is drawn on it: filled when it
  // is first drawn on or read, or as the context is forgotten, unless a drawing writes every
  // pixel first.
  mutable bool fillPending = false;
  // Mutable like the flag above, because Target takes a const context and still makes the fill.
  mutable QRgb fillColour = 0;
  // In device pixels: it is set on the painter before any transform.
  QRegion clip;              // empty: not clipped
  HBRUSH brush = nullptr;
  HPEN pen = nullptr;
  // Kept logical so that a line drawn after a change of mapping starts at the point as the new
  // mapping places it.
  POINT position;              // logical units
  HFONT font = nullptr;        // null: the window's or the application's font
  UINT align = TA_LEFT | TA_TOP;
  int stretch = BLACKONWHITE;
  int mapMode = MM_TEXT;
  POINT windowOrg, viewportOrg;
  // They start at one and SetPair refuses zero, so Mapping can divide by them.
  SIZE windowExt{1, 1}, viewportExt{1, 1};
  bool pathOpen = false;       // between BeginPath and EndPath
  bool pathReady = false;      // after EndPath, until drawn or aborted
  // Points are mapped as they are added, so a later change of mapping does not move them.
  QPainterPath path;           // device units
  // Shared because contexts are copied into the table by NewDc, and because CloseEnhMetaFile needs
  // the recording after the context is erased.
  std::shared_ptr<cRecording> recording; // metafile contexts
};

// References to entries stay good while others are added, as an unordered_map does not move its
// elements; iterators do not survive a rehash.
struct cGdiTables {
  std::unordered_map<uintptr_t, cBrush> brushes;
  std::unordered_map<uintptr_t, cPen> pens;
  std::unordered_map<int, HPEN> stockPens;
  std::unordered_map<uintptr_t, cDc> dcs;
  std::unordered_map<uintptr_t, QImage> bitmaps;
  // Fonts of CreateFontIndirect. An HFONT is a key either here or in logFonts, and the code that
  // takes one has to look in both or choose its kind.
  std::unordered_map<uintptr_t, QFont> fonts;
  std::unordered_map<int, HBRUSH> stock;    // by stock index
  std::unordered_map<int, HBRUSH> system;   // by colour index, made on first use
  std::unordered_map<uintptr_t, cFont> logFonts; // fonts of CreateFontIndirectA
  std::unordered_map<uintptr_t, std::vector<uint8_t>> metafiles; // closed metafiles: their bytes
  uintptr_t next = 0x20000; // never reused within a run; apart from the window handles' range
};

cGdiTables &Gdi()
{
  static cGdiTables tables;
  return tables;
}

// One counter serves every kind of object, so a number names one object only. RecordedObject
// relies on this when it tries the same key in table after table.
uintptr_t NewHandle() { return Gdi().next++; }

// The hatch and the stock index stay at -1; callers that need them set them on the entry
// afterwards.
HBRUSH MakeBrush(COLORREF colour, bool hollow, bool permanent)
{
  const uintptr_t h = NewHandle();
  Gdi().brushes[h] = cBrush{colour, hollow, permanent};
  return reinterpret_cast<HBRUSH>(h);
}

// Null for an unknown handle. The pointer holds until that context is erased, also when other
// contexts are created meanwhile.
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
    // This also gives the menu, window and button text colours, which are black in the light
    // scheme.
    default: return RGB(0, 0, 0);
    }
  }
  // Read anew at each call, so a change of the desktop's palette shows without any notice being
  // needed.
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
  // Indexed by the stock numbers from white to black. NULL_BRUSH, the number after them, is made
  // hollow and does not read the table.
  static const COLORREF colours[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                     RGB(0, 0, 0)};
  if (index < WHITE_BRUSH || index > NULL_BRUSH)
    return nullptr;
  // The reference survives MakeBrush, which adds to the table of brushes and not to this one.
  HBRUSH &slot = Gdi().stock[index];
  if (!slot)
    slot = index == NULL_BRUSH ? MakeBrush(0, true, true) : MakeBrush(colours[index], false, true);
  // The index lets RecordedObject name the brush as a stock object, with no creation record.
  Gdi().brushes[reinterpret_cast<uintptr_t>(slot)].stock = index;
  return slot;
}

HBRUSH GetSysColorBrush(int index)
{
  // The colour is read at each use: the brush follows the desktop's palette.
  HBRUSH &slot = Gdi().system[index];
  // An index without a colour of its own gets a brush too, black by the default of GetSysColor.
  if (!slot)
    slot = MakeBrush(0, false, true);
  // The handle for an index stays the same and this call refreshes its colour, so a context that
  // already has the brush selected paints in the new colour from here on.
  Gdi().brushes[reinterpret_cast<uintptr_t>(slot)].colour = GetSysColor(index);
  return slot;
}

// Answers false for a hollow brush as for an unknown handle; FillRect does its own lookup to tell
// them apart. A null pointer asks only whether there is a colour.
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

// Declared ahead because its body needs the recording helpers defined further down.
void ForgetObject(const void *h);

} // namespace

// A context that still has the brush selected keeps the dead handle. As handles are not reused,
// the lookup fails from then on and fills are made with no brush. Permanent brushes skip the
// metafile step because they live on.
bool DeleteObject(HBRUSH h)
{
  if (Gdi().brushes.count(reinterpret_cast<uintptr_t>(h)) && !Gdi().brushes[reinterpret_cast<uintptr_t>(h)].permanent)
    ForgetObject(h);
  return DeleteFrom(Gdi().brushes, h);
}

// ---------------------------------------------------------------------------------------------
// Device contexts

namespace {

// Gives each new context the white brush and the black pen. The font stays null, which stands for
// the default one.
HDC NewDc(cDc dc)
{
  const uintptr_t h = NewHandle();
  dc.brush = GetStockBrush(WHITE_BRUSH);
  dc.pen = GetStockPen(BLACK_PEN);
  Gdi().dcs[h] = dc;
  return reinterpret_cast<HDC>(h);
}

// Null for an unknown or deleted pen, which QtPen and PenDeviceWidth treat like the null pen.
cPen *Pen(HPEN h)
{
  auto &pens = Gdi().pens;
  auto it = pens.find(reinterpret_cast<uintptr_t>(h));
  return it == pens.end() ? nullptr : &it->second;
}

// A COLORREF has red in its lowest byte: 0xD77800 gives red 0, green 0x78 = 120 and blue 0xD7 =
// 215.
QColor Colour(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The image that drawing and reading work on, with any fill it waits for made first. Null for a
// metafile context, so Draw answers false for calls that have no record of their own.
QImage *Target(const cDc &dc)
{
  if (dc.window)
    return BackingImage(dc.window);
  if (dc.bitmap)
    return BitmapImage(dc.bitmap);
  if (dc.fillPending) {
    // Cleared so that the fill happens once; a second one would wipe out what has been drawn
    // since.
    dc.fillPending = false;
    if (dc.image)
      dc.image->fill(dc.fillColour);
  }
  return dc.image;
}

// True when a drawing of the rectangle (x, y, width, height), in logical units, on `dc` writes
// every pixel of its item picture: the fill the picture still waits for is then not needed.
bool CoversPendingPicture(const cDc &dc, int x, int y, int width, int height)
{
  // Only an unclipped item picture qualifies: a clip would leave some pixels unwritten, and these
  // would then never get their fill colour.
  if (!dc.fillPending || !dc.image || dc.window || dc.bitmap || dc.recording || !dc.clip.isEmpty())
    return false;
  // The rectangle is compared with the picture's pixels below, which is right only while logical
  // units and pixels are the same.
  if (dc.mapMode != MM_TEXT || dc.windowOrg.x != 0 || dc.windowOrg.y != 0 || dc.viewportOrg.x != 0 ||
      dc.viewportOrg.y != 0)
    return false;
  // The sums are made in 64 bits so that a large width cannot overflow. On a 100 x 20 picture, (0,
  // 0, 100, 20) covers it and (0, 1, 100, 20) leaves out the top row.
  return x <= 0 && y <= 0 && int64_t(x) + width >= dc.image->width() && int64_t(y) + height >= dc.image->height();
}

QFont FontOf(const cDc &dc)
{
  if (dc.window)
    if (auto r = Record(dc.window); r && r->widget)
      return r->widget->font();
  return QGuiApplication::instance() ? QApplication::font() : QFont();
}

// The pen for figures in plain pixels. The width does not follow the mapping, and styles other
// than dash and dot come out solid.
QPen QtPen(const cDc &dc)
{
  const cPen *pen = Pen(dc.pen);
  if (!pen || pen->style == PS_NULL)
    return Qt::NoPen;
  QPen p(Colour(pen->colour));
  // Width 0 is raised to 1.
  p.setWidth(std::max(pen->width, 1));
  p.setStyle(pen->style == PS_DASH ? Qt::DashLine : pen->style == PS_DOT ? Qt::DotLine : Qt::SolidLine);
  p.setCapStyle(Qt::FlatCap);
  // Mitred corners keep the outline of a rectangle square.
  p.setJoinStyle(Qt::MiterJoin);
  return p;
}

// Gives the plain colour for a hatched brush too; hatches come from FillBrush, which the paths
// use.
QBrush QtBrush(HBRUSH brush)
{
  COLORREF c;
  return GetBrushColor(brush, &c) ? QBrush(Colour(c)) : QBrush(Qt::NoBrush);
}

// ---------------------------------------------------------------------------------------------
// Mapping, pens and brushes in device units, and the records of metafile contexts

constexpr double kPicturePixelsPerMm = 96 / 25.4; // pictures and windows: 96 dots per inch

// A point maps to x * sx + ox, and likewise for y. In MM_TEXT the scales stay 1 and only the
// origins shift the drawing.
cMapping Mapping(const cDc &dc)
{
  cMapping m;
  if (dc.mapMode == MM_HIMETRIC) {
    double perMm = kPicturePixelsPerMm;
    if (dc.recording) {
      // A metafile is measured against its own reference device and not the 96 dots per inch of
      // the screen, so that the coordinates agree with the extents SetMapMode records.
      const auto &device = dc.recording->emf.ReferenceDevice();
      perMm = double(device.widthPixels) / device.widthMm;
    }
    // The unit is 0.01 mm: at 96 dots per inch 2540 units are 25.4 mm, hence 96 pixels.
    m.sx = perMm / 100;
    // Negative because logical y grows upwards in this mode and device y downwards.
    m.sy = -perMm / 100;
  } else if (dc.mapMode == MM_ANISOTROPIC) {
    // A window extent of 1000 shown on a viewport extent of 500 gives a scale of 0.5.
    m.sx = double(dc.viewportExt.cx) / dc.windowExt.cx;
    m.sy = double(dc.viewportExt.cy) / dc.windowExt.cy;
  }
  // Chosen so that the window origin lands on the viewport origin. With scale 0.5, window origin
  // 100 and viewport origin 0 the offset is -50, so x = 100 maps to 0 and x = 200 to 50.
  m.ox = dc.viewportOrg.x - dc.windowOrg.x * m.sx;
  m.oy = dc.viewportOrg.y - dc.windowOrg.y * m.sy;
  return m;
}

// The pen's width in device units (at least one).
double PenDeviceWidth(const cDc &dc)
{
  // Gives 0 when there is no pen to draw with, so that Include adds no margin.
  const cPen *pen = Pen(dc.pen);
  if (!pen || pen->style == PS_NULL)
    return 0;
  if (!pen->geometric)
    return std::max(pen->width, 1);
  // Scaled by the horizontal scale alone. In MM_HIMETRIC at 96 dots per inch a width of 100 units,
  // 1 mm, becomes about 3.78 pixels.
  return std::max(1.0, pen->width * std::abs(Mapping(dc).sx));
}

// The pen of a path or a line, in device units.
QPen PathPen(const cDc &dc)
{
  // Pens that are not geometric keep their whole pixel width and flat caps through QtPen.
  const cPen *pen = Pen(dc.pen);
  if (!pen || !pen->geometric)
    return QtPen(dc);
  QPen p(Colour(pen->colour));
  const double width = PenDeviceWidth(dc);
  p.setWidthF(width);
  p.setCapStyle(Qt::RoundCap);
  p.setJoinStyle(Qt::RoundJoin);
  if ((pen->style & PS_STYLE_MASK) == PS_USERSTYLE && !pen->dashes.empty()) {
    // Qt measures dashes in pen widths.
    const double perUnit = std::abs(Mapping(dc).sx) / width;
    QList<qreal> pattern;
    for (DWORD entry : pen->dashes)
      pattern.push_back(std::max(entry * perUnit, 0.01));
    // Qt takes dashes and gaps in pairs, so an odd pattern gets its last entry twice: a lone 3
    // becomes 3, 3.
    if (pattern.size() % 2)
      pattern.push_back(pattern.back());
    p.setDashPattern(pattern);
  }
  return p;
}

// The brush of a fill: solid, hatched or none.
QBrush FillBrush(const cDc &dc)
{
  auto &brushes = Gdi().brushes;
  auto it = brushes.find(reinterpret_cast<uintptr_t>(dc.brush));
  if (it == brushes.end() || it->second.hollow)
    return Qt::NoBrush;
  // In the order of the HS_* numbers, which index this table.
  static const Qt::BrushStyle hatches[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                           Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
  const int hatch = it->second.hatch;
  // The hatch of -1 that plain brushes carry falls outside the table and gives a solid fill.
  return QBrush(Colour(it->second.colour), hatch >= 0 && hatch < 6 ? hatches[hatch] : Qt::SolidPattern);
}

mdlt::EmfRect DeviceRect(const QRectF &r)
{
  // Only an area with neither width nor height gives the default rectangle; a level line, whose
  // height is 0, still counts.
  if (r.isEmpty() && r.width() <= 0 && r.height() <= 0 && r.isNull())
    return {};
  // The limits lie inside the 32-bit range, so a far-off coordinate is cut in place of overflowing
  // the conversion.
  auto clampInt = [](double v) { return int32_t(std::clamp(std::floor(v), -2.0e9, 2.0e9)); };
  // Rounded outwards so that the bounds hold the whole area: 1.2 to 3.4 becomes 1 to 4.
  return mdlt::EmfRect{clampInt(r.left()), clampInt(r.top()), clampInt(std::ceil(r.right())),
                       clampInt(std::ceil(r.bottom()))};
}

// Adds the device area of what was drawn to the metafile's bounds.
void Include(cDc &dc, QRectF area, double penWidth)
{
  if (!dc.recording)
    return;
  // Half the pen lies on each side of the outline: a line from 10 to 50 with a pen 4 wide takes in
  // 8 to 52. The area is put in order first, because a line may run leftwards or upwards.
  const double half = penWidth / 2;
  dc.recording->emf.IncludeBounds(DeviceRect(area.normalized().adjusted(-half, -half, half, half)));
}

// Does nothing on a context that is not a metafile, so setters can call it without a test.
void Record(cDc &dc, mdlt::EmfType type, const mdlt::cEmfBody &body = {})
{
  if (dc.recording)
    dc.recording->emf.Add(type, body);
}

void RecordValue(cDc &dc, mdlt::EmfType type, uint32_t value)
{
  mdlt::cEmfBody body;
  body.U32(value);
  Record(dc, type, body);
}

// Logical bounds of points, as the records of lines and curves carry them.
mdlt::cEmfBody &PointsBounds(mdlt::cEmfBody &body, const POINT *points, size_t n)
{
  // With no points the rectangle stays 0, 0, -1, -1, which is empty as the bounds are inclusive.
  mdlt::EmfRect r{0, 0, -1, -1};
  for (size_t i = 0; i < n; ++i) {
    // The first point replaces the start values; otherwise the zeros would take part in the
    // minimum and the maximum.
    if (i == 0)
      r = {points[i].x, points[i].y, points[i].x, points[i].y};
    r.left = std::min(r.left, points[i].x);
    r.right = std::max(r.right, points[i].x);
    r.top = std::min(r.top, points[i].y);
    r.bottom = std::max(r.bottom, points[i].y);
  }
  // The body is returned so that the caller can go on adding the point count and the points.
  return body.Rect(r);
}

void LogFontW(mdlt::cEmfBody &body, const LOGFONTA &f)
{
  // The order and sizes of the fields are the record's layout: 20 bytes of numbers, 8 single bytes
  // and 32 two-byte characters, 92 bytes in all.
  body.I32(f.lfHeight).I32(f.lfWidth).I32(f.lfEscapement).I32(f.lfOrientation).I32(f.lfWeight);
  body.U8(f.lfItalic).U8(f.lfUnderline).U8(f.lfStrikeOut).U8(f.lfCharSet);
  body.U8(f.lfOutPrecision).U8(f.lfClipPrecision).U8(f.lfQuality).U8(f.lfPitchAndFamily);
  // Bounded by the field, as a name may fill it with no closing zero.
  const size_t n = strnlen(f.lfFaceName, sizeof f.lfFaceName);
  const QString face = QString::fromUtf8(mdlt::Utf8FromCp1252(std::string_view(f.lfFaceName, n)));
  // All 32 places are written: at most 31 characters of the name and zeros after them, so the name
  // is closed even when it is cut.
  for (int i = 0; i < 32; ++i)
    body.U16(i < face.size() && i < 31 ? face.at(i).unicode() : 0);
}

// The metafile's index of a selected object, writing its creation record the first time.
uint32_t RecordedObject(cDc &dc, uintptr_t h)
{
  // May be called for metafile contexts only, as the recording is used without a test.
  cRecording &rec = *dc.recording;
  auto &g = Gdi();
  // Stock objects are named by their number with the top bit set and need no creation record; the
  // system font, stock object 13, is 0x8000000D.
  if (auto b = g.brushes.find(h); b != g.brushes.end() && b->second.stock >= 0)
    return 0x80000000u | uint32_t(b->second.stock);
  if (auto p = g.pens.find(h); p != g.pens.end() && p->second.stock >= 0)
    return 0x80000000u | uint32_t(p->second.stock);
  if (auto f = g.logFonts.find(h); f != g.logFonts.end() && f->second.stock >= 0)
    return 0x80000000u | uint32_t(f->second.stock);
  if (auto known = rec.objects.find(h); known != rec.objects.end())
    return known->second;
  // The index comes first because the creation record itself begins with it.
  const uint32_t index = rec.emf.AllocateObject();
  mdlt::cEmfBody body;
  body.U32(index);
  if (auto b = g.brushes.find(h); b != g.brushes.end()) {
    const cBrush &brush = b->second;
    body.U32(brush.hollow ? 1 /* BS_NULL */ : brush.hatch >= 0 ? BS_HATCHED : BS_SOLID);
    body.U32(brush.colour).U32(uint32_t(std::max(brush.hatch, 0)));
    Record(dc, mdlt::EmfType::CreateBrushIndirect, body);
  } else if (auto p = g.pens.find(h); p != g.pens.end()) {
    const cPen &pen = p->second;
    if (pen.geometric) {
      body.U32(0).U32(0).U32(0).U32(0); // no bitmap brush
      body.U32(uint32_t(pen.style)).U32(uint32_t(pen.width)).U32(BS_SOLID).U32(pen.colour).U32(0);
      body.U32(uint32_t(pen.dashes.size()));
      for (DWORD entry : pen.dashes)
        body.U32(entry);
      Record(dc, mdlt::EmfType::ExtCreatePen, body);
    } else {
      // The width is a point in this record; only its x counts, so y is 0.
      body.U32(uint32_t(pen.style)).I32(pen.width).I32(0).U32(pen.colour);
      Record(dc, mdlt::EmfType::CreatePen, body);
    }
  } else if (auto f = g.logFonts.find(h); f != g.logFonts.end()) {
    LogFontW(body, f->second.font);
    Record(dc, mdlt::EmfType::ExtCreateFontIndirectW, body);
  }
  // Remembered so that selecting the object again writes just the selection.
  rec.objects[h] = index;
  return index;
}

void RecordSelection(cDc &dc, const void *h)
{
  // RecordedObject runs before the selection is written, so a creation record it adds stands ahead
  // of the record that uses it.
  if (dc.recording)
    RecordValue(dc, mdlt::EmfType::SelectObject, RecordedObject(dc, reinterpret_cast<uintptr_t>(h)));
}

// An object dies: the metafiles that created it record its deletion.
void ForgetObject(const void *h)
{
  // Visits each open metafile context, since one object may have been created in several of them,
  // under a different index in each.
  const auto key = reinterpret_cast<uintptr_t>(h);
  for (auto &[handle, dc] : Gdi().dcs) {
    if (!dc.recording)
      continue;
    auto it = dc.recording->objects.find(key);
    if (it == dc.recording->objects.end())
      continue;
    RecordValue(dc, mdlt::EmfType::DeleteObject, it->second);
    // Frees the index for another object. The map entry has to go with it, and last, because both
    // calls here read the index from it.
    dc.recording->emf.FreeObject(it->second);
    dc.recording->objects.erase(it);
  }
}

// Runs `draw` with a painter on what the context draws on; false when it draws nowhere.
template <class F> bool Draw(HDC h, F &&draw)
{
  // Every painter-based call goes through here: it finds the image, makes a waiting fill, applies
  // the clip and reports the change. The drawing function is not run when there is no image.
  cDc *dc = Dc(h);
  if (!dc)
    return false;
  QImage *image = Target(*dc);
  if (!image || image->isNull())
    return false;
  {
    // The painter lives in this inner block so that it has finished before the window is told of
    // the change.
    QPainter p(image);
    // Figures in whole pixels need hard edges; the path functions turn smoothing on for
    // themselves.
    p.setRenderHint(QPainter::Antialiasing, false);
    if (!dc->clip.isEmpty())
      p.setClipRegion(dc->clip);
    draw(p, *dc);
  }
  if (dc->window)
    BackingImageChanged(dc->window);
  return true;
}

// Texts here are UTF-8, unlike those of TextOutA. A negative length means the text ends at its
// zero; otherwise the length counts bytes.
QString Text(const char *text, int length)
{
  if (!text)
    return {};
  return QString::fromUtf8(text, length < 0 ? static_cast<qsizetype>(std::strlen(text)) : length);
}

} // namespace

// The context to be compatible with is ignored: all bitmaps here are 32-bit. The new context
// starts on one black pixel, and so needs a bitmap selected before it is of use.
HDC CreateCompatibleDC(HDC)
{
  cDc dc;
  QImage one(1, 1, QImage::Format_ARGB32);
  one.fill(Qt::black);
  dc.ownBitmap = dc.bitmap = CreateBitmapFromImage(one);
  return NewDc(dc);
}

// Objects selected into the context stay alive and remain the caller's to delete; only the
// starting bitmap goes with it.
bool DeleteDC(HDC h)
{
  cDc *dc = Dc(h);
  if (!dc)
    return false;
  if (dc->recording) // a metafile context that is never closed: its drawing is discarded
    dc->recording.reset();
  if (dc->ownBitmap)
    Gdi().bitmaps.erase(reinterpret_cast<uintptr_t>(dc->ownBitmap));
  if (dc->fillPending)
    Target(*dc); // an item picture outlives its context: the fill it waits for is made
  Gdi().dcs.erase(reinterpret_cast<uintptr_t>(h));
  return true;
}

// Answers the brush selected before, for the caller to put back. The check comes ahead of the
// record, so a refused call leaves no trace in a metafile.
HBRUSH SelectObject(HDC h, HBRUSH brush)
{
  cDc *dc = Dc(h);
  if (!dc || !Gdi().brushes.count(reinterpret_cast<uintptr_t>(brush)))
    return nullptr;
  RecordSelection(*dc, brush);
  // The context stores the handle and not the brush, so later changes to the table entry show in
  // its drawing.
  return std::exchange(dc->brush, brush);
}

HPEN SelectObject(HDC h, HPEN pen)
{
  cDc *dc = Dc(h);
  if (!dc || !Pen(pen))
    return nullptr;
  RecordSelection(*dc, pen);
  return std::exchange(dc->pen, pen);
}

HBITMAP SelectObject(HDC h, HBITMAP bitmap)
{
  cDc *dc = Dc(h);
  // Only memory contexts take bitmaps, as on Windows.
  if (!dc || dc->window || dc->image || !BitmapImage(bitmap))
    return nullptr;
  // The first call hands back the 1 x 1 starting bitmap, which the context still owns.
  return std::exchange(dc->bitmap, bitmap);
}

// Empty sizes and sides above 32768 are refused before memory is asked for. The bitmap starts
// opaque black.
HBITMAP CreateCompatibleBitmap(HDC, int width, int height)
{
  if (width <= 0 || height <= 0 || width > 32768 || height > 32768)
    return nullptr;
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::black);
  return CreateBitmapFromImage(image);
}

// The width is in pixels whatever the mapping, because the pen is not geometric.
HPEN CreatePen(int style, int width, COLORREF colour)
{
  const uintptr_t h = NewHandle();
  Gdi().pens[h] = cPen{style, width, colour & 0xFFFFFF, false, false, {}, -1};
  return reinterpret_cast<HPEN>(h);
}

// Made at the first request and kept; the same index gives the same handle each time.
HPEN GetStockPen(int index)
{
  if (index < WHITE_PEN || index > NULL_PEN)
    return nullptr;
  HPEN &slot = Gdi().stockPens[index];
  if (!slot) {
    const uintptr_t h = NewHandle();
    Gdi().pens[h] = cPen{index == NULL_PEN ? PS_NULL : PS_SOLID, 1,
                         index == WHITE_PEN ? RGB(255, 255, 255) : RGB(0, 0, 0), true, false, {}, index};
    slot = reinterpret_cast<HPEN>(h);
  }
  return slot;
}

bool DeleteObject(HPEN h)
{
  // Stock pens have no creation record in a metafile, so there is nothing to record for them.
  if (const cPen *pen = Pen(h); pen && !pen->permanent)
    ForgetObject(h);
  return DeleteFrom(Gdi().pens, h);
}

// Coordinates are taken as pixels, without the mapping; right and bottom are exclusive.
bool FillRect(HDC h, const RECT *rc, HBRUSH brush)
{
  COLORREF colour;
  if (!rc || !GetBrushColor(brush, &colour))
    return Dc(h) && rc && Gdi().brushes.count(reinterpret_cast<uintptr_t>(brush)); // the hollow brush paints nothing
  return Draw(h, [&](QPainter &p, cDc &) {
    p.fillRect(QRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top), Colour(colour));
  });
}

// Draws a border one pixel thick in the brush's colour, with the pen playing no part. A hollow
// brush answers false here, unlike in FillRect.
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
    // A QRect's bottom is its last row inside: with top 0 and bottom 10 this is row 9, so the
    // frame stays within the rectangle.
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), Colour(colour));
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), Colour(colour));
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), Colour(colour));
  });
}

bool Rectangle(HDC h, int left, int top, int right, int bottom)
{
  return Draw(h, [&](QPainter &p, cDc &dc) {
    const QRect r(left, top, right - left, bottom - top);
    // The fill goes first and reaches under the outline, which is then drawn over it.
    p.fillRect(r, QtBrush(dc.brush));
    const QPen pen = QtPen(dc);
    if (pen.style() != Qt::NoPen && r.width() > 0 && r.height() > 0) {
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      // Qt outlines one pixel beyond the width it is given. Taking one off makes a rectangle from
      // 0 to 10 cover pixels 0 to 9.
      p.drawRect(r.adjusted(0, 0, -1, -1));
    }
  });
}

bool Ellipse(HDC h, int left, int top, int right, int bottom)
{
  return Draw(h, [&](QPainter &p, cDc &dc) {
    p.setPen(QtPen(dc));
    p.setBrush(QtBrush(dc.brush));
    // One pixel less on each side length for the same reason as in Rectangle.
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
  // Inside an open path the move also starts a new figure.
  if (dc->pathOpen)
    dc->path.moveTo(Mapping(*dc)(x, y));
  mdlt::cEmfBody body;
  Record(*dc, mdlt::EmfType::MoveToEx, body.I32(x).I32(y));
  return true;
}

// In turn this may add to an open path, write a record, or paint at once. The position moves to
// the end point in each case.
bool LineTo(HDC h, int x, int y)
{
  cDc *dc = Dc(h);
  if (!dc)
    return false;
  const POINT from = dc->position;
  dc->position = POINT{x, y};
  const cMapping map = Mapping(*dc);
  if (dc->pathOpen) {
    // A path with nothing in it starts at the position the context had before, so no MoveToEx is
    // needed after BeginPath.
    if (dc->path.elementCount() == 0)
      dc->path.moveTo(map(from.x, from.y));
    dc->path.lineTo(map(x, y));
  }
  if (dc->recording) {
    mdlt::cEmfBody body;
    Record(*dc, mdlt::EmfType::LineTo, body.I32(x).I32(y));
    // Inside a path nothing shows yet; the area is added when the path is drawn.
    if (!dc->pathOpen)
      Include(*dc, QRectF(map(from.x, from.y), map(x, y)), PenDeviceWidth(*dc));
    return true;
  }
  // The line waits in the path until a stroke draws it.
  if (dc->pathOpen)
    return true;
  return Draw(h, [&](QPainter &p, cDc &d) {
    QPen pen = PathPen(d);
    if (pen.style() == Qt::NoPen)
      return;
    if (from.x == x && from.y == y)
      return;
    // A flat-capped aliased line leaves out its last point, as LineTo does (cosmetic pens).
    p.setPen(pen);
    // With pixels as units the line is drawn hard-edged between whole points. Under any other
    // mapping the end points may be fractions, so smoothing is turned on and the mapped points are
    // used as they are.
    if (d.mapMode == MM_TEXT && d.windowOrg.x == 0 && d.windowOrg.y == 0 && d.viewportOrg.x == 0 &&
        d.viewportOrg.y == 0) {
      p.drawLine(QPoint(from.x, from.y), QPoint(x, y));
    } else {
      p.setRenderHint(QPainter::Antialiasing, true);
      p.drawLine(map(from.x, from.y), map(x, y));
    }
  });
}

COLORREF SetPixel(HDC h, int x, int y, COLORREF colour)
{
  cDc *dc = Dc(h);
  QImage *image = dc ? Target(*dc) : nullptr;
  // The clip is tested by hand because the pixel is written straight to the image and not through
  // a painter. For the same reason the window is told of the change below.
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
  // Through Target, so that a picture still waiting for its fill is read in its fill colour.
  const QImage *image = dc ? Target(*dc) : nullptr;
  if (!image || !image->valid(x, y))
    return CLR_INVALID;
  return Ref(image->pixelColor(x, y));
}

namespace {

// The laid-out lines of the texts drawn lately, by font, resolution and text: an owner-drawn list
// draws the same names again at each scroll, and shaping them is most of the drawing.
class cTextLayouts {
public:
  // The line of `text` in `font` on `device`, laid out once; null for a text that the painter
  // must lay out itself (a tab, a line end, a right-to-left script).
  const QTextLayout *Find(const QString &text, const QFont &font, QPaintDevice *device)
  {
    // The length limit keeps single entries small; longer texts go to the painter each time.
    if (text.isEmpty() || text.size() > 256 || text.isRightToLeft())
      return nullptr;
    for (QChar c : text) {
      const QChar::Direction d = c.direction();
      // Letters written left to right, digits, spaces and neutral signs pass. Other classes,
      // combining marks among them, are left to the painter.
      const bool leftToRight = d == QChar::DirL || d == QChar::DirON || d == QChar::DirEN || d == QChar::DirWS ||
                               d == QChar::DirCS || d == QChar::DirES || d == QChar::DirET;
      if (c.unicode() < 0x20 || !leftToRight)
        return nullptr;
    }
    // The font's description made once for a run of texts in one font (it is written out whole).
    if (!keyed || !(font == keyedFont)) {
      keyedFont = font;
      fontKey = font.key();
      keyed = true;
    }
    // The key joins font, resolution and text with a separator below 0x20. The check above refuses
    // such characters in the text, so the text cannot contain it.
    QString key = fontKey;
    key += QChar(0x1F);
    key += QString::number(device->logicalDpiX()) + QChar(',') + QString::number(device->logicalDpiY());
    key += QChar(0x1F);
    key += text;
    if (auto it = layouts.find(key); it != layouts.end())
      return it->second.get();
    // The whole store is emptied when it is full, which destroys layouts handed out earlier. A
    // returned pointer is therefore to be used before the next call.
    if (layouts.size() >= kKept)
      layouts.clear();
    auto layout = std::make_unique<QTextLayout>(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    // Keeps the shaped glyphs after the layout is ended; without it each drawing would shape the
    // text again and the store would save little.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (!line.isValid()) {
      layout->endLayout();
      return nullptr;
    }
    // Wide enough for a text of the permitted length to stay on one line.
    line.setLineWidth(1e7);
    layout->endLayout();
    if (layout->lineCount() != 1)
      return nullptr;
    return layouts.emplace(std::move(key), std::move(layout)).first->second.get();
  }

private:
  // The number of layouts at which Find starts afresh.
  static constexpr size_t kKept = 4096;
  std::unordered_map<QString, std::unique_ptr<QTextLayout>> layouts;
  bool keyed = false;
  QFont keyedFont; // the font of the last text, and its description
  QString fontKey;
};

cTextLayouts &TextLayouts()
{
  static cTextLayouts layouts;
  return layouts;
}

} // namespace

// Draws with the point as the top left corner of the text, in pixels; neither the mapping nor the
// text alignment is applied.
bool TextOut(HDC h, int x, int y, const char *text, int length)
{
  if (!text || !qGuiApp) // fonts need the user interface
    return false;
  return Draw(h, [&](QPainter &p, cDc &dc) {
    const QString s = Text(text, length);
    const QFont font = FontOf(dc);
    const QFontMetrics m(font);
    // The background is as wide as the text's advance and one line high, the same size that
    // GetTextExtentPoint32 reports.
    if (dc.mode == OPAQUE)
      p.fillRect(QRect(x, y, m.horizontalAdvance(s), m.height()), Colour(dc.background));
    p.setFont(font);
    p.setPen(Colour(dc.text));
    // The baseline stands at the font's whole ascent under the point, as the painter's own drawing.
    if (const QTextLayout *layout = TextLayouts().Find(s, p.font(), p.device())) {
      // A layout is placed by the top of its line, so the difference in ascent is added: with a
      // font ascent of 12 and a line ascent of 11.6 it goes 0.4 below y and the baseline falls at
      // y + 12.
      layout->draw(&p, QPointF(x, y + m.ascent() - layout->lineAt(0).ascent()));
      return;
    }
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

// Translates the format bits to Qt's, measures the text, and then either stores the size in the
// rectangle or draws. The answer is the text's height, or 0 when nothing could be drawn.
int DrawText(HDC h, const char *text, int length, RECT *rc, UINT format)
{
  cDc *dc = Dc(h);
  if (!dc || !rc || !qGuiApp)
    return 0;
  const QFont font = FontOf(*dc);
  const QFontMetrics m(font);
  QString s = Text(text, length);
  int flags = (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
  // Vertical alignment counts only for a single line; other texts start at the top.
  if (format & DT_SINGLELINE)
    flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
  else
    flags |= Qt::AlignTop;
  if (format & DT_WORDBREAK)
    flags |= Qt::TextWordWrap;
  if (format & DT_SINGLELINE)
    flags |= Qt::TextSingleLine;
  // By default an ampersand marks the letter after it as underlined and is not shown itself.
  if (!(format & DT_NOPREFIX))
    flags |= Qt::TextShowMnemonic;
  QRect r(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top);
  // Shortened before measuring, so that the size and the background fit the text as it is shown.
  if (format & DT_END_ELLIPSIS)
    s = m.elidedText(s, Qt::ElideRight, r.width());
  // Without word wrap the space is made practically endless, so that the rectangle does not limit
  // the size. Centre, right and bottom alignment are taken out, since they would move the measured
  // box across that space.
  const QRect needed = m.boundingRect(QRect(r.left(), r.top(), (format & DT_WORDBREAK) ? r.width() : 100000, 100000),
                                      (flags & ~(Qt::AlignVCenter | Qt::AlignBottom | Qt::AlignHCenter | Qt::AlignRight)),
                                      s);
  // Moves only the right and bottom edges, and draws nothing.
  if (format & DT_CALCRECT) {
    rc->right = rc->left + needed.width();
    rc->bottom = rc->top + needed.height();
    return needed.height();
  }
  const bool drawn = Draw(h, [&](QPainter &p, cDc &d) {
    // The rectangle is intersected with a clip the context already has. Replacing that clip would
    // let the text paint outside the part of the window it is limited to.
    if (!(format & DT_NOCLIP))
      p.setClipRect(r, d.clip.isEmpty() ? Qt::ReplaceClip : Qt::IntersectClip);
    p.setFont(font);
    if (d.mode == OPAQUE) {
      // Only the box of the text gets the background, placed in the rectangle by the same
      // alignment as the text.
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
  // Copying needs a source picture; the operations further down work on the target alone and do
  // not look at `from`.
  if (rop == SRCCOPY) {
    cDc *source = Dc(from);
    // Target also makes a fill the source still waits for, so the copy shows it.
    const QImage *image = source ? Target(*source) : nullptr;
    if (!image || image->isNull())
      return false;
    // A whole picture onto another one is drawn as it is, without copying it first.
    cDc *target = Dc(to);
    // Every pixel of the rectangle is replaced (alpha too): an item picture it covers needs no fill.
    if (target && target != source && CoversPendingPicture(*target, x, y, width, height))
      target->fillPending = false;
    // The target's flag is settled before this line, because Target would otherwise make the very
    // fill being spared. A context copied onto its own image does not qualify: it needs a separate
    // copy, as the painter would read pixels it is changing.
    const bool whole = sx == 0 && sy == 0 && width == image->width() && height == image->height() && target &&
                       Target(*target) != image;
    const QImage part = whole ? *image : image->copy(sx, sy, width, height); // outside the source: transparent black
    return Draw(to, [&](QPainter &p, cDc &) {
      // Replaces the pixels with their alpha; the usual mode would blend transparent ones with
      // what is there.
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
  // The size is asked for before decoding, so that a picture with too many pixels is refused
  // without memory being spent on it. A file whose size cannot be told in advance is refused too.
  const QSize size = reader.size();
  if (!size.isValid() || static_cast<uint64_t>(size.width()) * static_cast<uint64_t>(size.height()) > maxPixels)
    return nullptr;
  QImage image;
  if (!reader.read(&image) || image.isNull())
    return nullptr;
  image = image.convertToFormat(QImage::Format_ARGB32);
  // With CLR_INVALID as background the picture keeps its transparency; any other colour is laid
  // under it and the result is opaque.
  if (background != CLR_INVALID) {
    QImage composed(image.size(), QImage::Format_ARGB32);
    composed.fill(Colour(background));
    QPainter p(&composed);
    p.drawImage(0, 0, image);
    // Ended by hand, because the painter must let go of the picture before it is passed on.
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
  // The top byte is dropped, so a stored colour cannot be mistaken for CLR_INVALID when it is
  // handed back.
  dc->text = colour & 0xFFFFFF;
  dc->textSet = true;
  RecordValue(*dc, mdlt::EmfType::SetTextColor, dc->text);
  return old;
}

COLORREF SetBkColor(HDC h, COLORREF colour)
{
  cDc *dc = Dc(h);
  if (!dc)
    return CLR_INVALID;
  const COLORREF old = dc->background;
  dc->background = colour & 0xFFFFFF;
  RecordValue(*dc, mdlt::EmfType::SetBkColor, dc->background);
  return old;
}

int SetBkMode(HDC h, int mode)
{
  cDc *dc = Dc(h);
  // Zero is the failure answer; a refused mode changes nothing and is not recorded.
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE))
    return 0;
  const int old = dc->mode;
  dc->mode = mode;
  RecordValue(*dc, mdlt::EmfType::SetBkMode, uint32_t(mode));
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
// Hatched brushes, geometric pens, fonts

HBRUSH CreateHatchBrush(int hatch, COLORREF colour)
{
  // Keeps the number inside FillBrush's table of patterns.
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS)
    return nullptr;
  HBRUSH h = MakeBrush(colour & 0xFFFFFF, false, false);
  Gdi().brushes[reinterpret_cast<uintptr_t>(h)].hatch = hatch;
  return h;
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH *brush, DWORD count, const DWORD *entries)
{
  // Solid colours only, with at most 16 dash entries, and no count without entries.
  if (!brush || brush->lbStyle != BS_SOLID || count > 16 || (count && !entries))
    return nullptr;
  const bool user = (style & PS_STYLE_MASK) == PS_USERSTYLE;
  // Entries must be given for PS_USERSTYLE and for no other style.
  if (user != (count > 0))
    return nullptr;
  cPen pen;
  pen.style = int(style);
  // Capped so that the conversion to int cannot turn negative.
  pen.width = int(std::min<DWORD>(width, 1u << 24));
  pen.colour = brush->lbColor & 0xFFFFFF;
  pen.geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
  // QtPen compares the style with plain values such as PS_DASH, so the other bits must go. A
  // geometric pen keeps them for its metafile record.
  if (!pen.geometric)
    pen.style = int(style & PS_STYLE_MASK);
  pen.dashes.assign(entries, entries + count);
  const uintptr_t h = NewHandle();
  Gdi().pens[h] = pen;
  return reinterpret_cast<HPEN>(h);
}

HFONT CreateFontIndirectA(const LOGFONTA *font)
{
  if (!font)
    return nullptr;
  cFont f{*font};
  // The caller's name may fill the whole field; its last place is made zero so that the name
  // always ends.
  f.font.lfFaceName[31] = 0;
  const uintptr_t h = NewHandle();
  Gdi().logFonts[h] = f;
  return reinterpret_cast<HFONT>(h);
}

HFONT SelectObject(HDC h, HFONT font)
{
  cDc *dc = Dc(h);
  const auto key = reinterpret_cast<uintptr_t>(font);
  // Either kind of font will do: the ones kept as Windows descriptions and the ones kept as QFont.
  if (!dc || (!Gdi().logFonts.count(key) && !Gdi().fonts.count(key)))
    return nullptr;
  RecordSelection(*dc, font);
  HFONT old = std::exchange(dc->font, font);
  if (!old) {
    // The context's first font: the system's stock font stands for what was selected before.
    static HFONT system = [] {
      HFONT f = CreateFontIndirectA(&kSystemFont);
      // The stock number makes DeleteObject leave it alone and lets metafiles name it without a
      // creation record.
      Gdi().logFonts[reinterpret_cast<uintptr_t>(f)].stock = 13; // SYSTEM_FONT
      return f;
    }();
    old = system;
  }
  return old;
}


UINT SetTextAlign(HDC h, UINT align)
{
  cDc *dc = Dc(h);
  if (!dc)
    return GDI_ERROR;
  RecordValue(*dc, mdlt::EmfType::SetTextAlign, align);
  return std::exchange(dc->align, align);
}

namespace {

// The Qt font of a description at a logical height, in device units.
QFont QtFont(const LOGFONTA &lf, double deviceHeight)
{
  const size_t n = strnlen(lf.lfFaceName, sizeof lf.lfFaceName);
  // The face name is in code page 1252, so it is converted before Qt sees it.
  QFont font(QString::fromUtf8(mdlt::Utf8FromCp1252(std::string_view(lf.lfFaceName, n))));
  font.setPixelSize(std::max(1, int(std::lround(deviceHeight))));
  if (lf.lfWeight >= 600)
    font.setBold(true);
  font.setItalic(lf.lfItalic != 0);
  font.setUnderline(lf.lfUnderline != 0);
  font.setStrikeOut(lf.lfStrikeOut != 0);
  if (lf.lfHeight > 0) {
    // A positive height is the cell height (ascent and descent), not the em height.
    const QFontMetricsF m(font);
    // The font is first made at the wanted height, measured, and then scaled by the ratio: if 16
    // pixels give a cell 20 high, the size becomes 16 * 16 / 20 = 12.8, rounded to 13.
    if (m.height() > 0)
      font.setPixelSize(std::max(1, int(std::lround(deviceHeight * deviceHeight / m.height()))));
  }
  return font;
}

} // namespace

// Finds the font's description, sizes it by the mapping, and places the text by a transform that
// moves to the mapped point and turns by the escapement. The same box then serves the metafile's
// bounds and the opaque background.
bool TextOutA(HDC h, int x, int y, const char *text1252, int length)
{
  cDc *dc = Dc(h);
  if (!dc || !text1252 || !qGuiApp) // fonts need the user interface
    return false;
  const std::string_view bytes(text1252, length < 0 ? std::strlen(text1252) : size_t(length));
  const QString text = QString::fromUtf8(mdlt::Utf8FromCp1252(bytes));
  auto &fonts = Gdi().logFonts;
  auto it = fonts.find(reinterpret_cast<uintptr_t>(dc->font));
  // A copy, since the fields may be replaced below. It is the system font when the selected handle
  // is not in logFonts.
  LOGFONTA lf = it != fonts.end() ? it->second.font : kSystemFont;
  if (QFont qt; it == fonts.end() && FontOfHandle(dc->font, &qt)) {
    // A font of the window layer's own kind: its description in Windows terms.
    const LOGFONT described = LogFontOf(qt);
    lf.lfHeight = described.lfHeight;
    lf.lfWeight = described.lfWeight;
    lf.lfItalic = described.lfItalic;
    const std::string face = mdlt::Cp1252FromUtf8(described.lfFaceName);
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    // At most 31 bytes go in after the field was zeroed, so the name stays closed.
    std::memcpy(lf.lfFaceName, face.data(), std::min(face.size(), sizeof lf.lfFaceName - 1));
  }
  const cMapping map = Mapping(*dc);
  const double logicalHeight = std::abs(double(lf.lfHeight));
  // Only the size of the scale counts: in MM_HIMETRIC it is negative, and the text must not become
  // so.
  const double deviceHeight = logicalHeight * std::abs(map.sy);
  const QFont font = QtFont(lf, std::max(deviceHeight, 1.0));
  const QFontMetricsF metrics(font);
  // The escapement is in tenths of a degree: 900 is a quarter turn.
  const double angle = lf.lfEscapement / 10.0; // counter-clockwise as seen on the device
  const QPointF at = map(x, y);
  // The baseline's offset from the reference point for the alignment, in device units (upright).
  const double down = (dc->align & TA_BASELINE) == TA_BASELINE ? 0.0 : metrics.ascent();
  QTransform upright;
  upright.translate(at.x(), at.y());
  // Negated because a positive Qt rotation turns clockwise on a device whose y grows downwards.
  upright.rotate(-angle);
  // The upright rectangle that encloses the turned text.
  const QRectF box = upright.mapRect(QRectF(0, down - metrics.ascent(), metrics.horizontalAdvance(text),
                                            metrics.height()));
  if (dc->recording) {
    // The characters' advances in logical units, for readers that place each character.
    const double toLogical = deviceHeight > 0 ? logicalHeight / deviceHeight : 1;
    std::vector<int32_t> dx;
    for (QChar ch : text)
      dx.push_back(int32_t(std::lround(metrics.horizontalAdvance(ch) * toLogical)));
    const auto &device = dc->recording->emf.ReferenceDevice();
    // Hundredths of a millimetre per logical unit. In MM_HIMETRIC the scale is pixels per
    // millimetre over 100, so the product comes to 1.
    const float perLogical = float(100.0 * device.widthMm / device.widthPixels * std::abs(map.sx));
    mdlt::cEmfBody body;
    body.Rect(DeviceRect(box)).U32(1 /* GM_COMPATIBLE */).F32(perLogical).F32(perLogical);
    // Offsets count from the start of the record: 8 bytes for its type and size and 68 for the
    // fields written here make 76.
    const uint32_t stringOffset = 76;
    // Two bytes a character, rounded up to a multiple of four: 5 characters take 10 bytes and fill
    // 12, so the advances begin at 88. Pad4 below has to add exactly this difference.
    const uint32_t stringBytes = uint32_t((text.size() * 2 + 3) / 4 * 4);
    body.I32(x).I32(y).U32(uint32_t(text.size())).U32(stringOffset).U32(0 /* options */);
    body.Rect(mdlt::EmfRect{0, 0, -1, -1}).U32(stringOffset + stringBytes);
    for (QChar ch : text)
      body.U16(ch.unicode());
    body.Pad4();
    for (int32_t advance : dx)
      body.I32(advance);
    Record(*dc, mdlt::EmfType::ExtTextOutW, body);
    Include(*dc, box, 0);
    return true;
  }
  return Draw(h, [&](QPainter &p, cDc &d) {
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // From here on the text is drawn as if upright at the origin. The clip was set before the
    // transform and stays in device pixels.
    p.setTransform(upright);
    if (d.mode == OPAQUE)
      p.fillRect(QRectF(0, down - metrics.ascent(), metrics.horizontalAdvance(text), metrics.height()),
                 Colour(d.background));
    p.setFont(font);
    p.setPen(Colour(d.text));
    p.drawText(QPointF(0, down), text);
  });
}

// ---------------------------------------------------------------------------------------------
// Mapping modes

int SetMapMode(HDC h, int mode)
{
  cDc *dc = Dc(h);
  if (!dc || (mode != MM_TEXT && mode != MM_HIMETRIC && mode != MM_ANISOTROPIC))
    return 0;
  // Only the record differs: the context itself keeps MM_HIMETRIC, and Mapping gives the same
  // scales as the extents written here.
  if (dc->recording && mode == MM_HIMETRIC) {
    // Written as the same mapping through extents (0.01 mm on the reference device, y upwards):
    // readers of metafiles follow extents more widely than the metric modes.
    const auto &device = dc->recording->emf.ReferenceDevice();
    RecordValue(*dc, mdlt::EmfType::SetMapMode, uint32_t(MM_ANISOTROPIC));
    mdlt::cEmfBody window, viewport;
    // The height is negative so that y grows upwards for the reader as well.
    Record(*dc, mdlt::EmfType::SetWindowExtEx, window.I32(device.widthMm * 100).I32(-device.heightMm * 100));
    Record(*dc, mdlt::EmfType::SetViewportExtEx, viewport.I32(device.widthPixels).I32(device.heightPixels));
  } else {
    RecordValue(*dc, mdlt::EmfType::SetMapMode, uint32_t(mode));
  }
  // The origins and extents are left as they were; the extents take part only in MM_ANISOTROPIC.
  return std::exchange(dc->mapMode, mode);
}

namespace {

// The four origin and extent setters share this, each naming its field and its record. Extents are
// accepted only in MM_ANISOTROPIC and must not be zero, as Mapping divides by the window's. A
// refused call changes and records nothing.
template <class T> bool SetPair(HDC h, T cDc::*field, int a, int b, T *previous, mdlt::EmfType type, bool extent)
{
  cDc *dc = Dc(h);
  if (!dc || (extent && (dc->mapMode != MM_ANISOTROPIC || a == 0 || b == 0)))
    return false;
  if (previous)
    *previous = dc->*field;
  dc->*field = T{a, b};
  mdlt::cEmfBody body;
  Record(*dc, type, body.I32(a).I32(b));
  return true;
}

} // namespace

bool SetWindowOrgEx(HDC h, int x, int y, POINT *previous)
{
  return SetPair(h, &cDc::windowOrg, x, y, previous, mdlt::EmfType::SetWindowOrgEx, false);
}
bool SetWindowExtEx(HDC h, int cx, int cy, SIZE *previous)
{
  return SetPair(h, &cDc::windowExt, cx, cy, previous, mdlt::EmfType::SetWindowExtEx, true);
}
bool SetViewportOrgEx(HDC h, int x, int y, POINT *previous)
{
  return SetPair(h, &cDc::viewportOrg, x, y, previous, mdlt::EmfType::SetViewportOrgEx, false);
}
bool SetViewportExtEx(HDC h, int cx, int cy, SIZE *previous)
{
  return SetPair(h, &cDc::viewportExt, cx, cy, previous, mdlt::EmfType::SetViewportExtEx, true);
}

// ---------------------------------------------------------------------------------------------
// Paths

bool BeginPath(HDC h)
{
  cDc *dc = Dc(h);
  if (!dc)
    return false;
  // A path left from before, open or finished, is thrown away.
  dc->path = QPainterPath();
  // Areas enclosed twice stay empty, so an inner figure cuts a hole in an outer one.
  dc->path.setFillRule(Qt::OddEvenFill);
  dc->pathOpen = true;
  dc->pathReady = false;
  Record(*dc, mdlt::EmfType::BeginPath);
  return true;
}

bool EndPath(HDC h)
{
  cDc *dc = Dc(h);
  if (!dc || !dc->pathOpen)
    return false;
  // From here until it is drawn or aborted the path is ready: DrawPath accepts it, while LineTo
  // and PolyDraw no longer add to it.
  dc->pathOpen = false;
  dc->pathReady = true;
  Record(*dc, mdlt::EmfType::EndPath);
  return true;
}

bool AbortPath(HDC h)
{
  cDc *dc = Dc(h);
  if (!dc)
    return false;
  // Works in any state, also when there is no path.
  dc->pathOpen = dc->pathReady = false;
  dc->path = QPainterPath();
  Record(*dc, mdlt::EmfType::AbortPath);
  return true;
}

bool CloseFigure(HDC h)
{
  cDc *dc = Dc(h);
  if (!dc || !dc->pathOpen)
    return false;
  dc->path.closeSubpath();
  Record(*dc, mdlt::EmfType::CloseFigure);
  return true;
}

bool PolyDraw(HDC h, const POINT *points, const BYTE *types, int count)
{
  cDc *dc = Dc(h);
  if (!dc || count < 0 || (count > 0 && (!points || !types)))
    return false;
  // Check the whole array first: GDI draws nothing of an array it refuses.
  for (int i = 0; i < count; ++i) {
    const BYTE kind = types[i] & ~PT_CLOSEFIGURE;
    // A move begins a figure, so it cannot also close one.
    if (kind == PT_MOVETO && (types[i] & PT_CLOSEFIGURE))
      return false;
    if (kind == PT_BEZIERTO) {
      // Curves come in threes, two control points and an end point, and only the end point may
      // close the figure. The check also lets the drawing loop below rely on finding whole
      // triples.
      if (i + 2 >= count || (types[i + 1] & ~PT_CLOSEFIGURE) != PT_BEZIERTO ||
          (types[i + 2] & ~PT_CLOSEFIGURE) != PT_BEZIERTO || (types[i] & PT_CLOSEFIGURE) ||
          (types[i + 1] & PT_CLOSEFIGURE))
        return false;
      // Steps over the rest of the triple; the loop itself adds the third step.
      i += 2;
    } else if (kind != PT_MOVETO && kind != PT_LINETO) {
      return false;
    }
  }
  const cMapping map = Mapping(*dc);
  QPainterPath drawn;
  // Points go to the open path when there is one. Otherwise they go to a path of this call, which
  // is drawn at the end.
  QPainterPath &path = dc->pathOpen ? dc->path : drawn;
  // The first line or curve starts at the context's position.
  if (path.elementCount() == 0)
    path.moveTo(map(dc->position.x, dc->position.y));
  // The records: a move, runs of lines, runs of curves and close marks, as a path is written.
  auto run = [&](mdlt::EmfType type, int from, int to) {
    // Writes the points from `from` up to but not including `to` as one record, and nothing for an
    // empty run.
    if (!dc->recording || to <= from)
      return;
    mdlt::cEmfBody body;
    PointsBounds(body, points + from, size_t(to - from)).U32(uint32_t(to - from));
    for (int k = from; k < to; ++k)
      body.I32(points[k].x).I32(points[k].y);
    Record(*dc, type, body);
  };
  for (int i = 0; i < count;) {
    const BYTE kind = types[i] & ~PT_CLOSEFIGURE;
    int last = i;
    if (kind == PT_MOVETO) {
      path.moveTo(map(points[i].x, points[i].y));
      mdlt::cEmfBody body;
      Record(*dc, mdlt::EmfType::MoveToEx, body.I32(points[i].x).I32(points[i].y));
      ++i;
    } else if (kind == PT_LINETO) {
      int j = i;
      while (j < count && (types[j] & ~PT_CLOSEFIGURE) == PT_LINETO) {
        path.lineTo(map(points[j].x, points[j].y));
        // Stops after a closing point, with j already past it, so that the close mark is recorded
        // right behind its own run. For line, line with close, line the result is two points, a
        // close, then one point.
        if (types[j++] & PT_CLOSEFIGURE)
          break;
      }
      run(mdlt::EmfType::PolylineTo, i, j);
      last = j - 1;
      i = j;
    } else {
      int j = i;
      // Here a run takes whole triples, and ends in the same way after one that closes.
      while (j + 2 < count && (types[j] & ~PT_CLOSEFIGURE) == PT_BEZIERTO) {
        path.cubicTo(map(points[j].x, points[j].y), map(points[j + 1].x, points[j + 1].y),
                     map(points[j + 2].x, points[j + 2].y));
        j += 3;
        if (types[j - 1] & PT_CLOSEFIGURE)
          break;
      }
      run(mdlt::EmfType::PolyBezierTo, i, j);
      last = j - 1;
      i = j;
    }
    // The last point of the run becomes the position, from which a later LineTo starts.
    dc->position = points[last];
    if (types[last] & PT_CLOSEFIGURE) {
      path.closeSubpath();
      Record(*dc, mdlt::EmfType::CloseFigure);
    }
  }
  if (dc->pathOpen || count == 0)
    return true;
  if (dc->recording) {
    // Lines drawn outside a path show at once, so their area counts now.
    Include(*dc, drawn.boundingRect(), PenDeviceWidth(*dc));
    return true;
  }
  return Draw(h, [&](QPainter &p, cDc &d) {
    p.setRenderHint(QPainter::Antialiasing, true);
    // The figure is stroked and not filled, even when it is closed.
    p.strokePath(drawn, PathPen(d));
  });
}

namespace {

// Draws the closed path of the context and discards it.
bool DrawPath(HDC h, bool fill, bool stroke, mdlt::EmfType type)
{
  cDc *dc = Dc(h);
  if (!dc || !dc->pathReady)
    return false;
  // Taken out before drawing, so the path is used up whether or not the drawing succeeds.
  QPainterPath path = std::exchange(dc->path, QPainterPath());
  dc->pathReady = false;
  // A fill needs closed figures, so the last one is closed; for StrokeAndFillPath the stroke then
  // draws the closing side too.
  if (fill)
    path.closeSubpath();
  if (dc->recording) {
    mdlt::cEmfBody body;
    const mdlt::EmfRect area = DeviceRect(path.boundingRect());
    // The points were recorded as they were added, so this record carries only the area.
    Record(*dc, type, body.Rect(area));
    Include(*dc, path.boundingRect(), stroke ? PenDeviceWidth(*dc) : 0);
    return true;
  }
  return Draw(h, [&](QPainter &p, cDc &d) {
    p.setRenderHint(QPainter::Antialiasing, true);
    if (fill) {
      const QBrush brush = FillBrush(d);
      // In OPAQUE mode the gaps between a hatch's lines are painted in the background colour;
      // otherwise what lies beneath shows through.
      if (brush.style() != Qt::SolidPattern && brush.style() != Qt::NoBrush && d.mode == OPAQUE) {
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(Colour(d.background));
      }
      p.fillPath(path, brush);
    }
    // After the fill, so that the inner half of the outline is not covered.
    if (stroke)
      p.strokePath(path, PathPen(d));
  });
}

} // namespace

bool StrokePath(HDC h) { return DrawPath(h, false, true, mdlt::EmfType::StrokePath); }
bool FillPath(HDC h) { return DrawPath(h, true, false, mdlt::EmfType::FillPath); }
bool StrokeAndFillPath(HDC h) { return DrawPath(h, true, true, mdlt::EmfType::StrokeAndFillPath); }

// ---------------------------------------------------------------------------------------------
// Device-independent bitmaps

int SetStretchBltMode(HDC h, int mode)
{
  cDc *dc = Dc(h);
  // Of the four modes taken here, HALFTONE is the one StretchDIBits scales smoothly with.
  if (!dc || mode < 1 || mode > 4)
    return 0;
  RecordValue(*dc, mdlt::EmfType::SetStretchBltMode, uint32_t(mode));
  return std::exchange(dc->stretch, mode);
}

// Draws a part of an uncompressed 24-bit or 32-bit bitmap, scaled to the target rectangle.
// Palettes, compression and operations other than a plain copy answer 0. Success answers the
// bitmap's full number of rows, also when only a part was drawn.
int StretchDIBits(HDC h, int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                  const void *bits, const BITMAPINFOHEADER *info, UINT usage, DWORD rop)
{
  cDc *dc = Dc(h);
  if (!dc || !bits || !info || usage != 0 || rop != SRCCOPY || info->biCompression != 0 ||
      (info->biBitCount != 24 && info->biBitCount != 32) || info->biWidth <= 0 || info->biHeight == 0 ||
      info->biHeight == INT32_MIN)
    return 0;
  // A negative height means that the rows run from the top down; the count is its absolute value,
  // taken in 64 bits.
  const int64_t w = info->biWidth, rows = std::abs(int64_t(info->biHeight));
  // At most 2^28 pixels and 65536 a side, checked before the picture is allocated.
  if (w * rows > (int64_t(1) << 28) || w > 65536 || rows > 65536)
    return 0;
  // The source part must lie wholly inside the bitmap; the sums are made in 64 bits so that they
  // cannot wrap round.
  if (srcX < 0 || srcY < 0 || srcWidth <= 0 || srcHeight <= 0 || srcX + int64_t(srcWidth) > w ||
      srcY + int64_t(srcHeight) > rows)
    return 0;
  // Rows are padded to four bytes: 5 pixels of 24 bits are 15 bytes and take 16. The caller's
  // buffer has to hold this many bytes for each row.
  const size_t stride = size_t((w * info->biBitCount / 8 + 3) / 4 * 4);
  const size_t size = stride * size_t(rows);
  const cMapping map = Mapping(*dc);
  // The corners may come out in reverse order, with y growing upwards or a negative width. The
  // drawing below then mirrors the picture, while the bounds are put in order.
  const QPointF p0 = map(x, y), p1 = map(double(x) + width, double(y) + height);
  if (dc->recording) {
    BITMAPINFOHEADER header = *info;
    // The caller may have left this field at zero, so the copy written to the metafile gets the
    // computed size.
    header.biSizeImage = uint32_t(size);
    mdlt::cEmfBody body;
    // The 8 bytes of type and size and 72 bytes of fields come before the 40-byte bitmap header,
    // and the pixels follow at 120.
    const uint32_t bmiOffset = 80, bitsOffset = bmiOffset + 40;
    body.Rect(DeviceRect(QRectF(p0, p1).normalized())).I32(x).I32(y).I32(srcX).I32(srcY).I32(srcWidth);
    body.I32(srcHeight).U32(bmiOffset).U32(40).U32(bitsOffset).U32(uint32_t(size)).U32(0).U32(rop);
    body.I32(width).I32(height).Bytes(&header, 40).Bytes(bits, size);
    Record(*dc, mdlt::EmfType::StretchDIBits, body);
    Include(*dc, QRectF(p0, p1), 0);
    return int(rows);
  }
  // The rows as a top-down picture.
  QImage picture(int(w), int(rows), QImage::Format_RGB32);
  const auto *source = static_cast<const uint8_t *>(bits);
  const size_t bytes = size_t(info->biBitCount / 8);
  uchar *const first = picture.bits();
  const qsizetype lineBytes = picture.bytesPerLine();
  // Filled from the last row up: a row's conversion that ran past its end would show on the row
  // below, already filled, in place of vanishing under the next one.
  for (int64_t r = rows; r-- > 0;) {
    // A positive height means that the bottom row is stored first: with 3 rows, picture row 0
    // comes from stored row 2.
    const uint8_t *from = source + stride * size_t(info->biHeight > 0 ? rows - 1 - r : r);
    auto *out = reinterpret_cast<QRgb *>(first + lineBytes * r);
    int64_t c = 0;
    if (bytes == 3 && std::endian::native == std::endian::little)
      // Four pixels (blue, green, red each) from three words at a time.
      for (; c + 4 <= w; c += 4, from += 12) {
        uint32_t word[3];
        std::memcpy(word, from, sizeof word);
        // The 12 bytes are B G R B, G R B G, R B G R. Read as little-endian words, the first pixel
        // is the low three bytes of the first word, and each later pixel takes up where the last
        // one ended.
        out[c] = 0xFF000000u | (word[0] & 0xFFFFFFu);
        // Blue is the top byte of the first word; green and red are the low two bytes of the
        // second, moved up by 8 bits.
        out[c + 1] = 0xFF000000u | (word[0] >> 24) | ((word[1] & 0xFFFFu) << 8);
        out[c + 2] = 0xFF000000u | (word[1] >> 16) | ((word[2] & 0xFFu) << 16);
        out[c + 3] = 0xFF000000u | (word[2] >> 8);
      }
    // Takes the last one to three pixels of a 24-bit row and all of a 32-bit one. The fourth byte
    // of a 32-bit pixel is ignored and the result is opaque.
    for (; c < w; ++c, from += bytes)
      out[c] = 0xFF000000u | (QRgb(from[2]) << 16) | (QRgb(from[1]) << 8) | QRgb(from[0]);
  }
  const bool whole = srcX == 0 && srcY == 0 && srcWidth == w && srcHeight == rows;
  const QImage part = whole ? picture : picture.copy(srcX, srcY, srcWidth, srcHeight);
  const bool drawn = Draw(h, [&](QPainter &p, cDc &d) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, d.stretch == HALFTONE);
    // Scales the part to the mapped rectangle: 100 source pixels over 200 device pixels give 2. A
    // negative factor mirrors it.
    p.setTransform(QTransform((p1.x() - p0.x()) / srcWidth, 0, 0, (p1.y() - p0.y()) / srcHeight, p0.x(), p0.y()));
    p.drawImage(QPointF(0, 0), part);
  });
  return drawn ? int(rows) : 0;
}

// ---------------------------------------------------------------------------------------------
// Enhanced metafiles

HDC CreateEnhMetaFileA(HDC, const char *fileName, const RECT *frame, const char *description)
{
  // Metafiles are kept in memory and their bounds come from the drawing itself, so a file name or
  // a frame is refused.
  if (fileName || frame)
    return nullptr;
  cDc dc;
  dc.recording = std::make_shared<cRecording>(description);
  return NewDc(dc);
}

HENHMETAFILE CloseEnhMetaFile(HDC h)
{
  cDc *dc = Dc(h);
  if (!dc || !dc->recording)
    return nullptr;
  // Holds the recording while its context is erased on the next line. The context's handle is dead
  // afterwards, and the drawing lives on under the new one.
  const std::shared_ptr<cRecording> recording = dc->recording;
  Gdi().dcs.erase(reinterpret_cast<uintptr_t>(h));
  const uintptr_t handle = NewHandle();
  Gdi().metafiles[handle] = recording->emf.Bytes();
  return reinterpret_cast<HENHMETAFILE>(handle);
}

bool DeleteEnhMetaFile(HENHMETAFILE h) { return Gdi().metafiles.erase(reinterpret_cast<uintptr_t>(h)) > 0; }

std::vector<uint8_t> EnhMetaFileBytes(HENHMETAFILE h)
{
  // Answers a copy, empty for an unknown handle, so the caller may delete the metafile afterwards.
  auto it = Gdi().metafiles.find(reinterpret_cast<uintptr_t>(h));
  return it == Gdi().metafiles.end() ? std::vector<uint8_t>{} : it->second;
}

HENHMETAFILE CopyEnhMetaFileA(HENHMETAFILE h, const char *fileName)
{
  auto it = Gdi().metafiles.find(reinterpret_cast<uintptr_t>(h));
  if (it == Gdi().metafiles.end())
    return nullptr;
  // Copied out before the new entry is added, since adding may rehash the table and invalidate the
  // iterator.
  std::vector<uint8_t> bytes = it->second;
  // The file is written first: when that fails no new handle is made. Without a file name the copy
  // is made in memory only.
  if (fileName && !mdlt::ReplaceFileAtomically(fileName, std::string(bytes.begin(), bytes.end())))
    return nullptr;
  const uintptr_t copy = NewHandle();
  Gdi().metafiles[copy] = std::move(bytes);
  return reinterpret_cast<HENHMETAFILE>(copy);
}

UINT GetEnhMetaFileBits(HENHMETAFILE h, UINT size, BYTE *buffer)
{
  auto it = Gdi().metafiles.find(reinterpret_cast<uintptr_t>(h));
  if (it == Gdi().metafiles.end())
    return 0;
  const auto &bytes = it->second;
  // Meant to be called twice: without a buffer it tells the size, and with one it copies. A buffer
  // that is too small gets nothing and the answer is 0.
  if (!buffer)
    return UINT(bytes.size());
  if (size < bytes.size())
    return 0;
  std::memcpy(buffer, bytes.data(), bytes.size());
  return UINT(bytes.size());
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
  // Compared with its alpha, so pixels of the same colour but another transparency stop the fill.
  // The new colour is opaque.
  const QRgb from = image->pixel(x, y);
  const QRgb to = qRgb(fill & 0xFF, (fill >> 8) & 0xFF, (fill >> 16) & 0xFF);
  // Without this the loop would not end: a painted pixel would still match and be taken up again
  // and again.
  if (from == to)
    return true;
  // Scan by stack rather than by recursion: a large plain area must not exhaust the stack.
  std::vector<QPoint> pending{QPoint(x, y)};
  while (!pending.empty()) {
    const QPoint p = pending.back();
    pending.pop_back();
    // Neighbours are pushed unchecked and tested here, where those outside the picture and those
    // already painted drop out. Only the four sides count, so the fill does not pass through a
    // corner.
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

// A context that still has the bitmap selected draws nowhere from then on, as Target finds no
// image for it.
bool DeleteObject(HBITMAP h) { return Gdi().bitmaps.erase(reinterpret_cast<uintptr_t>(h)) > 0; }

HFONT CreateFontIndirect(const LOGFONT *description)
{
  if (!description)
    return nullptr;
  // Starts from the application's font, so an empty face name keeps its family and a zero height
  // its size.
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
  // Answers only for fonts of CreateFontIndirect; FontOfHandle does not know those of
  // CreateFontIndirectA.
  if (!out || size < static_cast<int>(sizeof(LOGFONT)) || !FontOfHandle(h, &font))
    return 0;
  *out = LogFontOf(font);
  return static_cast<int>(sizeof(LOGFONT));
}

bool DeleteObject(HFONT h)
{
  const auto key = reinterpret_cast<uintptr_t>(h);
  if (!Gdi().fonts.count(key) && !Gdi().logFonts.count(key))
    return false;
  if (auto it = Gdi().logFonts.find(key); it != Gdi().logFonts.end() && it->second.stock >= 0)
    return true; // the system font stays
  ForgetObject(h);
  Gdi().fonts.erase(key);
  Gdi().logFonts.erase(key);
  // Contexts that had the font selected go back to null, the state before any font was selected.
  for (auto &[handle, dc] : Gdi().dcs)
    if (dc.font == h)
      dc.font = nullptr;
  return true;
}

HBITMAP CreateBitmapFromQImage(const QImage &image) { return CreateBitmapFromImage(image); }

// The pointer leads into the table: it is good until the bitmap is deleted, and shows later
// drawing on it.
const QImage *QImageOfBitmap(HBITMAP h) { return BitmapImage(h); }

bool PaintOnDc(HDC h, const std::function<void(QPainter &)> &paint)
{
  // An empty function answers false without touching the picture.
  return paint && Draw(h, [&](QPainter &p, cDc &) { paint(p); });
}

bool WritePictureRowsOver(HDC h, int x, int y, int width, int height, uint64_t &left,
                          const std::function<void(uint32_t *pixels, ptrdiff_t stride, bool kept)> &fill)
{
  cDc *dc = Dc(h);
  // Only plain pictures in memory are taken: a window would have to be told of the change, a
  // metafile has no pixels, and a clip would have to be honoured in each row.
  if (!dc || !fill || dc->window || dc->recording || !dc->clip.isEmpty() || width <= 0 || height <= 0)
    return false;
  // The rectangle is given in pixels: a context whose logical units are not its pixels (another
  // mapping mode or an origin moved) would have a BitBlt place the picture elsewhere.
  if (dc->mapMode != MM_TEXT || dc->windowOrg.x != 0 || dc->windowOrg.y != 0 || dc->viewportOrg.x != 0 ||
      dc->viewportOrg.y != 0)
    return false;
  // The rows are written whole: a picture they cover needs no fill first.
  QImage *image = dc->image;
  // The format is tested here as well, because in another format the writing is refused further
  // down and the fill must then still be made.
  const bool covers = CoversPendingPicture(*dc, x, y, width, height) && image->format() == QImage::Format_ARGB32 &&
                      x == 0 && y == 0;
  if (!covers)
    image = Target(*dc);
  // Written as a subtraction so that a large x or y cannot overflow the sum.
  if (!image || image->isNull() || image->format() != QImage::Format_ARGB32 || x < 0 || y < 0 ||
      x > image->width() - width || y > image->height() - height)
    return false;
  // Only an item context's own picture is named: no other handle reaches its pixels, and every
  // change made to them through the image (a fill, a painter, another writing) gives it a new key.
  const bool named = !dc->bitmap && image == dc->image;
  // The key is read before the pixels are asked for below, since that already changes it. True
  // means that the picture still holds what the last writing left, so the caller may skip rows
  // that are the same.
  const bool kept = named && left != 0 && uint64_t(image->cacheKey()) == left;
  dc->fillPending = false;
  const qsizetype stride = image->bytesPerLine();
  // The row offset is in bytes and the column offset in pixels; the stride passed on is in pixels
  // as well.
  fill(reinterpret_cast<uint32_t *>(image->bits() + y * stride) + x, stride / qsizetype(sizeof(uint32_t)), kept);
  // Read after the writing, so that it matches the picture as it now stands. Zero tells the next
  // call that nothing is known about the pixels.
  left = named ? uint64_t(image->cacheKey()) : 0;
  return true;
}

bool WritePictureRows(HDC h, int x, int y, int width, int height,
                      const std::function<void(int row, uint32_t *pixels)> &fill)
{
  if (!fill)
    return false;
  // A key of zero never counts as kept, so the rows are all written.
  uint64_t none = 0;
  return WritePictureRowsOver(h, x, y, width, height, none, [&fill, height](uint32_t *pixels, ptrdiff_t stride, bool) {
    for (int row = 0; row < height; ++row)
      fill(row, pixels + row * stride);
  });
}

bool DrawFrameControl(HDC h, RECT *rc, UINT type, UINT state)
{
  // The low byte names the control's shape; the flags above it are ignored.
  if (!rc || type != DFC_MENU || (state & 0xFF) != DFCS_MENUCHECK)
    return false;
  return Draw(h, [&](QPainter &p, cDc &) {
    // A tick in the menu-text colour, two strokes filling the middle of the square.
    const double w = rc->right - rc->left, ht = rc->bottom - rc->top, s = std::min(w, ht);
    // The tick goes into the largest square centred in the rectangle: for 20 x 16 the side is 16,
    // the square starts 2 pixels in from the left, and the stroke is 16 / 8 = 2 wide.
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

// The clip keeps drawing to a part of the window; an empty region means the whole of it.
HDC CreateWindowDc(HWND window, const QRegion &clip)
{
  cDc dc;
  dc.window = window;
  dc.clip = clip;
  return NewDc(dc);
}

// The image stays the caller's and has to live until the context is forgotten.
HDC CreateImageDc(QImage *image)
{
  cDc dc;
  dc.image = image;
  return NewDc(dc);
}

HDC CreateFilledImageDc(QImage *image, QRgb fill)
{
  cDc dc;
  dc.image = image;
  // The image is not filled here. If the first drawing covers it whole, the fill is never made.
  dc.fillPending = image != nullptr;
  dc.fillColour = fill;
  return NewDc(dc);
}

bool IsWindowDc(HDC h, HWND window)
{
  const cDc *dc = Dc(h);
  // The last test keeps a null window from matching, as contexts of bitmaps and pictures hold a
  // null one.
  return dc && dc->window == window && window;
}

void ForgetDc(HDC h)
{
  // For contexts made on a window or an image; an unknown handle is ignored. A starting bitmap
  // such as a memory context has is not freed here but in DeleteDC.
  const auto found = Gdi().dcs.find(reinterpret_cast<uintptr_t>(h));
  if (found == Gdi().dcs.end())
    return;
  Target(found->second); // a fill still waited for is made: the picture outlives its context
  Gdi().dcs.erase(found);
}

bool ClearDc(HDC h)
{
  return Draw(h, [](QPainter &p, cDc &) {
    // Sets the pixels to fully transparent; the normal mode would leave them unchanged, as it
    // would blend transparent over them.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(QRect(0, 0, p.device()->width(), p.device()->height()), Qt::transparent);
  });
}

bool DcTextColour(HDC h, COLORREF *colour)
{
  const cDc *dc = Dc(h);
  // Leaves the output untouched when no colour was chosen, so the caller can keep its own.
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
  // Stored as 32-bit ARGB whatever came in, the format that WritePictureRowsOver requires.
  Gdi().bitmaps[h] = image.convertToFormat(QImage::Format_ARGB32);
  return reinterpret_cast<HBITMAP>(h);
}

// The pointer holds until the bitmap is deleted; other bitmaps may be added meanwhile. Null for an
// unknown handle.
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
  // The output may be null when only the kind of the handle matters.
  if (out)
    *out = it->second;
  return true;
}

LOGFONT LogFontOf(const QFont &font)
{
  LOGFONT lf;
  // Negative, which in Windows terms means the em height. QFontInfo gives the size in pixels also
  // for a font that was set in points.
  lf.lfHeight = -QFontInfo(font).pixelSize();
  lf.lfWeight = font.bold() ? 700 : 400;
  lf.lfItalic = font.italic() ? 1 : 0;
  // Cut to leave room for the closing zero.
  const QByteArray face = font.family().toUtf8().left(static_cast<qsizetype>(sizeof lf.lfFaceName) - 1);
  std::memcpy(lf.lfFaceName, face.constData(), static_cast<size_t>(face.size()));
  return lf;
}

} // namespace detail

} // namespace mdlt::win
