// The menu painter and the icon programs of popup items.
#include "MenuBitmap.h"

#include "TraceOutput.h"
#include "WinMenu.h"
#include "WinQt.h"
#include "cDlg.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <utility>

bool MenuSkin = true;
std::map<int, std::string> MenuIconTable;
int MenuGlyphCellWidth = 0;

// ---------------------------------------------------------------------------------------------
// Icon programs

namespace {

constexpr int kIconSide = 15;

// Draws a command with the points collected since it was read. Too few points draw nothing, and
// two-point shapes ignore surplus ones. Before the first command pending is 0, which matches no
// case, so points given that early are dropped.
void DrawPending(char command, const std::vector<POINT> &points, cIconPainter &painter)
{
  const size_t n = points.size();
  switch (command) {
  case 'e':
    if (n >= 2)
      painter.Polygon(points);
    break;
  case 'f':
    if (n >= 2)
      painter.Polyline(points);
    break;
  case 'h':
  case 'i':
    if (n >= 2)
      painter.Rectangle(points[0], points[1], command == 'h');
    break;
  case 'j':
    if (n >= 2)
      painter.Ellipse(points[0], points[1]);
    break;
  case 'k':
    if (n >= 1)
      painter.Dot(points[0]);
    break;
  default: break;
  }
}

} // namespace

// A command stands before its points, so its shape is drawn only when the next such command or the
// end arrives. With the origin at (3, 20), the bytes 'f' 2 3 10 3 collect (5, 17) and (13, 17),
// and the line is drawn after the loop.
void RunIconProgram(std::string_view program, int x0, int y0, cIconPainter &painter)
{
  const RECT square{x0, y0 - kIconSide, x0 + kIconSide, y0};
  std::vector<POINT> points;
  char pending = 0;
  const size_t n = program.size();
  size_t i = 0;
  // The last byte is only ever read as the operand of what comes before it.
  while (i + 1 < n) {
    // Read as signed, so a byte of 0xFE is -2 and lies left of the origin. The commands start at
    // 'e', which is 101, just above the largest x offset; the y offset that follows has no such
    // limit.
    const int b = static_cast<signed char>(program[i]);
    if (b <= 100) {
      const int dy = static_cast<signed char>(program[i + 1]);
      points.push_back(POINT{x0 + b, y0 - dy});
      i += 2;
      continue;
    }
    switch (b) {
    case 'e':
    case 'f':
    case 'h':
    case 'i':
    case 'j':
    case 'k':
      DrawPending(pending, points, painter);
      pending = static_cast<char>(b);
      points.clear();
      ++i;
      break;
    case 'g':
      if (i + 2 >= n) { // too short: no glyph
        i = n;
        break;
      }
      // The unsigned casts keep bytes above 127 from turning negative. Low byte 0x12 and high byte
      // 0x01 give 18 + 256 = glyph 274.
      painter.Glyph(static_cast<unsigned char>(program[i + 1]) + 256u * static_cast<unsigned char>(program[i + 2]),
                    square);
      // The pending command stays in force, but the points it had so far are dropped undrawn.
      points.clear();
      i += 3;
      break;
    case 'l':
      // The image is painted at once, while a pending shape waits and so lands on top of it.
      // Points and pending command are both kept.
      painter.ToolbarImage(static_cast<unsigned char>(program[i + 1]), square);
      i += 2;
      break;
    default: ++i; break; // above 'l': ignored
    }
  }
  DrawPending(pending, points, painter);
}

namespace {

// The icon painter's pen and brush: a black 1-pixel outline, a white fill, on pixel centres.
void Prepare(QPainter &p, bool fill)
{
  p.setRenderHint(QPainter::Antialiasing, true);
  // A 1-pixel line on whole coordinates would straddle two pixel rows and blur under
  // anti-aliasing; the half-pixel shift puts it on one.
  p.translate(0.5, 0.5);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(fill ? QBrush(Qt::white) : QBrush(Qt::NoBrush));
}

QPolygonF PolygonOf(const std::vector<POINT> &points)
{
  QPolygonF polygon;
  for (const POINT &pt : points)
    polygon << QPointF(pt.x, pt.y);
  return polygon;
}

QRectF BoxOf(POINT a, POINT b)
{
  // The corners are sorted because a program's y grows upwards while the screen's grows downwards:
  // (3, 17) and (13, 7) give the box from (3, 7) to (13, 17).
  return QRectF(QPointF(std::min(a.x, b.x), std::min(a.y, b.y)), QPointF(std::max(a.x, b.x), std::max(a.y, b.y)));
}

} // namespace

void cDcIconPainter::Polygon(const std::vector<POINT> &points)
{
  PaintOnDc(dc, [&](QPainter &p) {
    Prepare(p, false);
    p.drawPolygon(PolygonOf(points));
  });
}

void cDcIconPainter::Polyline(const std::vector<POINT> &points)
{
  PaintOnDc(dc, [&](QPainter &p) {
    Prepare(p, false);
    p.drawPolyline(PolygonOf(points));
  });
}

void cDcIconPainter::Rectangle(POINT bottomLeft, POINT topRight, bool filled)
{
  PaintOnDc(dc, [&](QPainter &p) {
    Prepare(p, filled);
    p.drawRect(BoxOf(bottomLeft, topRight));
  });
}

void cDcIconPainter::Ellipse(POINT a, POINT b)
{
  PaintOnDc(dc, [&](QPainter &p) {
    Prepare(p, false);
    p.drawEllipse(BoxOf(a, b));
  });
}

void cDcIconPainter::Dot(POINT at)
{
  PaintOnDc(dc, [&](QPainter &p) {
    Prepare(p, false);
    p.drawRect(QRectF(at.x - 1, at.y - 1, 2, 2));
  });
  // Set after the painter has finished, so the white centre ends up inside the black outline.
  SetPixel(dc, at.x, at.y, RGB(255, 255, 255));
}

void cDcIconPainter::Glyph(unsigned code, const RECT &square) { DrawGlyph(dc, code, square, RGB(0, 0, 0)); }

void cDcIconPainter::ToolbarImage(int index, const RECT &square)
{
  int cx = 0, cy = 0;
  // Without a usable image list, or with an index past its end, nothing is drawn.
  if (!ImageList_GetIconSize(toolbarImages, &cx, &cy) || index >= ImageList_GetImageCount(toolbarImages))
    return;
  // Black is the transparent colour, as are the list's masked pixels.
  QImage image(cx, cy, QImage::Format_ARGB32);
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x) {
      const COLORREF c = ImageList_GetPixel(toolbarImages, index, x, y);
      // A COLORREF keeps red in its lowest byte, the opposite of Qt's pixel order, so the channels
      // are taken apart and put together again. 0 is a fully transparent pixel.
      image.setPixel(x, y, c == CLR_NONE || c == RGB(0, 0, 0) ? 0u : qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    }
  PaintOnDc(dc, [&](QPainter &p) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRect(square.left, square.top, square.right - square.left, square.bottom - square.top), image);
  });
}

// ---------------------------------------------------------------------------------------------
// Toolbar tables and the active page's images

namespace {

struct cMenuImageTables {
  const ToolbarButtonEntry *main = MainToolbarButtons;
  const ToolbarButtonEntry *page2D = Page2DPaletteButtons;
  const ToolbarButtonEntry *page3D = Page3DPaletteButtons;
  ActivePageToolbarImages pageImages;
};

// The single set of tables, made on the first call and shared by the two setters, the command
// lookup and DrawItem.
cMenuImageTables &ImageTables()
{
  static cMenuImageTables tables;
  return tables;
}

// The image index of the first entry of a table for the command; -1 when the table has none.
int Lookup(const ToolbarButtonEntry *table, UINT command)
{
  // A null table counts as empty, and an entry with id 0 ends the table.
  for (; table && table->id != 0; ++table)
    if (table->id == command)
      return table->image;
  return -1;
}

} // namespace

void SetMenuImageTables(const ToolbarButtonEntry *main, const ToolbarButtonEntry *page2D,
                        const ToolbarButtonEntry *page3D)
{
  ImageTables().main = main;
  ImageTables().page2D = page2D;
  ImageTables().page3D = page3D;
}

ActivePageToolbarImages SetActivePageToolbarImages(ActivePageToolbarImages images)
{
  // Handing back the former function lets the caller restore it later.
  return std::exchange(ImageTables().pageImages, std::move(images));
}

int MenuImageOfCommand(UINT command, int context, int mainCount, int page2DCount)
{
  const cMenuImageTables &t = ImageTables();
  // Contexts 0 and 1 search the main table alone, 2 adds the 2D table and 3 the 3D table. Other
  // values, such as 4, search both, 2D first.
  const bool with2D = context != 0 && context != 1 && context != 3;
  const bool with3D = context != 0 && context != 1 && context != 2;
  int n = Lookup(t.main, command);
  if (n >= 0)
    return n;
  // The strips lie one behind the other in the image list, so a page image is moved past those
  // before it. With 50 main and 30 2D images, 2D image 4 becomes 54 and 3D image 4 becomes 84.
  // Image 0 stays 0, meaning no picture, and is not shifted onto another strip's first one.
  if (with2D && (n = Lookup(t.page2D, command)) >= 0)
    return n ? n + mainCount : 0;
  if (with3D && (n = Lookup(t.page3D, command)) >= 0)
    return n ? n + mainCount + page2DCount : 0;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The menu painter

cMenuBitmap::cMenuBitmap(bool loadStrips)
    : images(ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 64))
{
  ImageList_SetBkColor(images, GetSysColor(COLOR_MENU));
  stripsPending = loadStrips;
}

void cMenuBitmap::LoadStrips() const
{
  if (!stripsPending)
    return;
  stripsPending = false;
  // The order main, 2D, 3D must match the offsets that MenuImageOfCommand adds.
  mainCount = AddIconStrip(images, kMainToolbarStrip);
  page2DCount = AddIconStrip(images, kPage2DStrip);
  page3DCount = AddIconStrip(images, kPage3DStrip);
}

cMenuBitmap::~cMenuBitmap() { ImageList_Destroy(images); }

void cMenuBitmap::SetOwnerDraw(HMENU menu)
{
  // Measured once per run; if the measurement fails the width stays 0 and the next call tries
  // again.
  if (MenuGlyphCellWidth == 0) {
    HDC dc = CreateCompatibleDC(nullptr);
    SIZE size{};
    if (GetTextExtentPoint32(dc, "12345678", 8, &size))
      MenuGlyphCellWidth = size.cx;
    DeleteDC(dc);
  }
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFO info;
    info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE;
    bool ok = GetMenuItemInfo(menu, static_cast<UINT>(i), true, &info);
    if (ok) {
      // A separator is recognised by id 0 without a submenu, not by its present type bits.
      const bool separator = info.wID == 0 && !info.hSubMenu;
      // The three bits decided here are removed first and the others survive. Calling this again
      // after MenuSkin was switched off therefore takes the owner drawing away.
      const UINT kept = info.fType & ~(MFT_OWNERDRAW | MFT_SEPARATOR | MFT_BITMAP);
      info.fMask = MIIM_FTYPE | MIIM_DATA;
      info.fType = kept | (MenuSkin ? MFT_OWNERDRAW : 0) | (separator ? MFT_SEPARATOR : MFT_STRING);
      // DrawItem turns this value back into the menu handle to fetch the item's text.
      info.dwItemData = reinterpret_cast<uintptr_t>(menu);
      ok = SetMenuItemInfo(menu, static_cast<UINT>(i), true, &info);
    }
    if (!ok)
      TracePrintf("Error menu info\n");
  }
}

namespace {

COLORREF Average(COLORREF a, COLORREF b)
{
  // Each channel is averaged on its own so that no carry spills into its neighbour; 255 and 240
  // give 247.
  return RGB(((a & 0xFF) + (b & 0xFF)) / 2, (((a >> 8) & 0xFF) + ((b >> 8) & 0xFF)) / 2,
             (((a >> 16) & 0xFF) + ((b >> 16) & 0xFF)) / 2);
}

COLORREF Darker(COLORREF c)
{
  // Channels of 15 or less stay as they are, so none drops below zero: 240 becomes 225, 10 stays
  // 10.
  auto channel = [](int v) { return v > 15 ? v - 15 : v; };
  return RGB(channel(c & 0xFF), channel((c >> 8) & 0xFF), channel((c >> 16) & 0xFF));
}

void Fill(HDC dc, int left, int top, int right, int bottom, COLORREF colour)
{
  if (right <= left || bottom <= top)
    return;
  HBRUSH brush = CreateSolidBrush(colour);
  const RECT rc{left, top, right, bottom};
  FillRect(dc, &rc, brush);
  DeleteObject(brush);
}

} // namespace

bool cMenuBitmap::DrawItem(const DRAWITEMSTRUCT *draw, int context)
{
  if (!draw)
    return false;
  // Must come first, because the strip counts are read below as plain members and are 0 until the
  // strips are loaded.
  LoadStrips();
  HDC dc = draw->hDC;
  const RECT rc = draw->rcItem;
  const COLORREF band = ColorScheme <= 0 ? GetSysColor(COLOR_HIGHLIGHTTEXT) : DialogBrushColor;
  const COLORREF normal = Average(band, GetSysColor(COLOR_MENU));
  const int bandRight = rc.left + 25;
  HMENU menu = reinterpret_cast<HMENU>(draw->itemData);

  if (draw->itemID != 0 && menu) {
    const bool selected = draw->itemState & ODS_SELECTED;
    const bool greyed = draw->itemState & (ODS_GRAYED | ODS_DISABLED);
    COLORREF text = greyed ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_MENUTEXT);
    COLORREF background = normal;
    if (selected) {
      text = greyed ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_HIGHLIGHTTEXT);
      // A greyed item under the cursor gets a slightly darker menu colour in place of the
      // highlight.
      background = greyed ? Darker(normal) : GetSysColor(COLOR_HIGHLIGHT);
    }
    Fill(dc, rc.left, rc.top, rc.right, rc.bottom, background);
    // Painted after the background, so the selection colour shows only to the right of the icon
    // band.
    Fill(dc, 0, rc.top, bandRight, rc.bottom, band);

    char buffer[260] = {};
    GetMenuString(menu, draw->itemID, buffer, static_cast<int>(sizeof buffer), MF_BYCOMMAND);
    const std::string_view all(buffer);
    const size_t tab = all.find('\t');
    // Without a tab the position is npos and the label takes the whole text; "Open\tCtrl+O" splits
    // into "Open" and "Ctrl+O".
    const std::string label(all.substr(0, tab));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, text);
    RECT labelRect{rc.left + 31, rc.top, rc.right, rc.bottom};
    DrawText(dc, label.c_str(), -1, &labelRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (tab != std::string_view::npos) {
      const std::string accelerator(all.substr(tab + 1));
      RECT keyRect{rc.left, rc.top, rc.right - GetSystemMetrics(SM_CXMENUCHECK), rc.bottom};
      DrawText(dc, accelerator.c_str(), -1, &keyRect, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    }

    // The band shows one thing at most: a check mark goes before any icon, ids below 1001 look for
    // an icon program, and the others look for a toolbar image.
    if (draw->itemState & ODS_CHECKED) {
      const int side = GetSystemMetrics(SM_CXMENUCHECK);
      const int x = (bandRight - side) / 2, y = rc.top + (rc.bottom - rc.top - side) / 2;
      RECT check{x, y, x + side, y + side};
      DrawFrameControl(dc, &check, DFC_MENU, DFCS_MENUCHECK);
    } else if (draw->itemID < 1001) {
      auto program = MenuIconTable.find(static_cast<int>(draw->itemID));
      if (program != MenuIconTable.end()) {
        const cMenuImageTables &t = ImageTables();
        cDcIconPainter painter(dc, t.pageImages ? t.pageImages() : nullptr);
        // The origin is the square's bottom-left corner: for an item ending at 22 it is y = 19,
        // and the 15-pixel square begins at 4.
        RunIconProgram(program->second, 3, rc.bottom - 3, painter);
      }
    } else if (const int image = MenuImageOfCommand(draw->itemID, context, mainCount, page2DCount); image > 0) {
      ImageList_Draw(images, image, dc, rc.left + 3, rc.top + 3, ILD_TRANSPARENT);
    }
  } else {
    Fill(dc, rc.left, rc.top, rc.right, rc.bottom, normal);
    Fill(dc, 0, rc.top, bandRight, rc.bottom, band);
    // Two 1-pixel rows make the etched line: an item from 40 to 48 has its middle at 44, so the
    // shadow fills row 43 and the light row 44.
    const int middle = (rc.top + rc.bottom) / 2;
    Fill(dc, bandRight, middle - 1, rc.right, middle, SchemeShadowColor);
    Fill(dc, bandRight, middle, rc.right, middle + 1, SchemeLightColor);
  }
  // The etched edge takes the last two columns of the 25-pixel band and is drawn last, since both
  // branches paint over that area.
  Fill(dc, rc.left + 23, rc.top, rc.left + 24, rc.bottom, SchemeShadowColor);
  Fill(dc, rc.left + 24, rc.top, rc.left + 25, rc.bottom, SchemeLightColor);
  return true;
}
