// The studio's pictures: SVG texts compiled in, rendered with Qt's SVG renderer (or taken from the
// desktop's icon theme when asked) into bitmaps and image lists of the window layer.
#include "StudioIcons.h"

#include "StudioIconTexts.h"
#include "WinQt.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <map>
#include <memory>
#include <string>

// Image n of the main strip for each button; 65535 / 0 separators, 0 / 0 the end.
const ToolbarButtonEntry MainToolbarButtons[] = {
    {40001, 1},  {40002, 2},  {40003, 3},  {65535, 0}, {40070, 5},  {40071, 4},  {65535, 0}, {40019, 6},
    {40041, 7},  {40042, 8},  {40075, 9},  {65535, 0}, {40028, 10}, {40026, 11}, {65535, 0}, {40046, 12},
    {40047, 13}, {65535, 0},  {40155, 14}, {40156, 15}, {65535, 0}, {40251, 16}, {40016, 17}, {40017, 18},
    {40076, 19}, {40132, 20}, {65535, 0},  {40174, 21}, {40175, 22}, {65535, 0}, {40074, 23}, {40234, 24},
    {40109, 25}, {65535, 0},  {40232, 26}, {40262, 27}, {40036, 28}, {1026, 29}, {65535, 0},  {40147, 30},
    {0, 0}};

const ToolbarButtonEntry Page2DPaletteButtons[] = {
    {40061, 14}, {40062, 15}, {65535, 0},  {40149, 1},  {40010, 2},  {40140, 3},  {40145, 4},  {65535, 0},
    {40060, 5},  {40087, 6},  {40195, 7},  {40246, 8},  {40183, 13}, {40012, 9},  {65535, 0},  {40013, 10},
    {40066, 11}, {40152, 12}, {40322, 16}, {0, 0}};

const ToolbarButtonEntry Page3DPaletteButtons[] = {
    {40061, 28}, {40062, 29}, {65535, 0},  {40149, 1},  {40010, 2},  {40140, 3},  {40160, 5},  {65535, 0},
    {40194, 30}, {40142, 6},  {40153, 7},  {40154, 8},  {65535, 0},  {40007, 9},  {40060, 27}, {40138, 10},
    {40135, 11}, {40085, 12}, {40080, 13}, {65535, 0},  {40125, 18}, {40161, 19}, {40020, 20}, {40009, 21},
    {40021, 22}, {40123, 23}, {40018, 24}, {40261, 31}, {40077, 25}, {40212, 26}, {40263, 32}, {40087, 36},
    {65535, 0},  {40201, 14}, {40203, 15}, {65535, 0},  {40000, 35}, {0, 0}};

namespace {

bool themeIcons = false;

// Pictures of the desktop's icon theme that may stand in for ours.
const std::map<std::string_view, const char *> &ThemeNames()
{
  static const std::map<std::string_view, const char *> names = {
      {"new", "document-new"},          {"open", "document-open"},   {"save", "document-save"},
      {"cut", "edit-cut"},              {"copy", "edit-copy"},       {"paste", "edit-paste"},
      {"print", "document-print"}, {"help", "help-contents"},
      {"zoom-all", "zoom-fit-best"},    {"mail", "mail-send"},       {"close", "window-close"},
      {"zoom-back", "zoom-previous"},   {"load", "document-import"}, {"record", "media-record"},
  };
  return names;
}

QColor Colour(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The parsed picture of a name, kept for the run (menus draw their glyphs at every showing); null
// for an unknown name or a picture that does not parse.
QSvgRenderer *Renderer(std::string_view name)
{
  static std::map<std::string, std::unique_ptr<QSvgRenderer>, std::less<>> parsed;
  auto it = parsed.find(name);
  if (it == parsed.end()) {
    const std::string_view svg = IconSvg(name);
    std::unique_ptr<QSvgRenderer> renderer;
    if (!svg.empty()) {
      renderer = std::make_unique<QSvgRenderer>(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
      renderer->setAspectRatioMode(Qt::KeepAspectRatio);
      if (!renderer->isValid())
        renderer.reset();
    }
    it = parsed.emplace(std::string(name), std::move(renderer)).first;
  }
  return it->second.get();
}

// The picture drawn into `rect` of the painter, keeping its proportions; false for an unknown name.
bool PaintIcon(QPainter &p, std::string_view name, const QRect &rect)
{
  if (themeIcons) {
    auto it = ThemeNames().find(name);
    if (it != ThemeNames().end() && QIcon::hasThemeIcon(it->second)) {
      QIcon::fromTheme(it->second).paint(&p, rect);
      return true;
    }
  }
  QSvgRenderer *renderer = Renderer(name);
  if (!renderer)
    return false;
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  renderer->render(&p, QRectF(rect));
  return true;
}

// The pictures of a strip side by side on an opaque background; a null image when the strip is unknown.
QImage DrawStripImage(int strip, int width, int height, COLORREF background)
{
  const std::vector<std::string> &names = IconStripNames(strip);
  if (names.empty() || width <= 0 || height <= 0)
    return {};
  // Drawn in the painter's own format (its background opaque, every pixel is the same as drawn
  // with a straight alpha channel), and handed out as before.
  QImage image(width * static_cast<int>(names.size()), height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Colour(background));
  {
    QPainter p(&image);
    for (size_t k = 0; k < names.size(); ++k)
      PaintIcon(p, names[k], QRect(static_cast<int>(k) * width, 0, width, height));
  }
  return image.convertToFormat(QImage::Format_ARGB32);
}

// Strips drawn ahead, each for the one size, background and picture source it was drawn with.
struct cPreparedStrip {
  int strip, width, height;
  COLORREF background;
  bool theme;
  QImage image;
};
std::vector<cPreparedStrip> preparedStrips;

// A strip drawn ahead for exactly these terms is taken (once); any other asks draw it now. A strip
// drawn ahead for other terms is dropped at its strip's first drawing.
QImage StripImage(int strip, int width, int height, COLORREF background)
{
  QImage image;
  for (auto it = preparedStrips.begin(); it != preparedStrips.end();)
    if (it->strip != strip)
      ++it;
    else {
      if (it->width == width && it->height == height && it->background == background && it->theme == themeIcons)
        image = std::move(it->image);
      it = preparedStrips.erase(it);
    }
  return image.isNull() ? DrawStripImage(strip, width, height, background) : image;
}

} // namespace

void PrepareIconStrip(int strip, int width, int height, COLORREF background)
{
  QImage image = DrawStripImage(strip, width, height, background);
  if (!image.isNull())
    preparedStrips.push_back({strip, width, height, background, themeIcons, std::move(image)});
}

const std::vector<std::string> &IconStripNames(int strip)
{
  static const std::map<int, std::vector<std::string>> strips = {
      {kMainToolbarStrip,
       {"blank",           "new",        "open",           "save",          "archive",       "load-object",
        "cut",             "copy",       "paste",          "duplicate",     "edit-element",  "colourise",
        "frame-define",    "frame-activate", "snap-constrain", "snap-constrained", "tech-plan", "zoom-selection",
        "zoom-all",        "zoom-back",  "record",         "group-analyse", "group-regroup", "set-aside",
        "swap-filter",     "restore-filter", "render-result", "quote",       "print",         "toolbars",
        "help"}},
      {kPage2DStrip,
       {"blank",          "draw-line",     "draw-polygon",  "draw-rectangle",  "draw-arc",       "draw-text",
        "draw-dimension", "draw-angle",    "draw-label",    "draw-picture",    "render-bitmap",  "render-vector",
        "render-symbols", "draw-table",    "palette-group", "palette-ungroup", "render-wire-selection"}},
      {kPage3DStrip,
       {"blank",           "draw-line",          "draw-polygon",       "draw-rectangle",  "blank",
        "draw-disc",       "draw-bezier-surface", "draw-spline-curve", "draw-spline-surface", "draw-box",
        "extrude-line",    "draw-prism",          "extrude-polyhedron", "draw-grid",      "repeat-create",
        "repeat-undo",     "blank",               "blank",              "draw-revolution", "draw-cone",
        "draw-cylinder",   "draw-sphere",         "draw-torus",         "draw-tube",      "draw-spot",
        "draw-walls",      "split-walls",         "draw-text",          "palette-group",  "palette-ungroup",
        "draw-bezier-polygon", "draw-border-prism", "draw-corpus",      "blank",          "blank",
        "draw-sculpture",  "draw-dimension"}},
      {kTabKindStrip, {"page-window", "page-2d", "page-3d", "page-note"}},
      {311, // the on-screen keypad's keys (image n of KeypadButtons)
       {"blank",      "key-insert",   "key-home",     "key-page-up", "key-delete", "key-end",   "key-page-down",
        "key-up",     "key-left",     "key-down",     "key-right",   "key-num-lock", "key-divide", "key-multiply",
        "key-subtract", "key-7",      "key-8",        "key-9",       "key-add",    "key-4",     "key-5",
        "key-6",      "key-1",        "key-2",        "key-3",       "key-enter",  "key-0",     "key-decimal"}},
  };
  static const std::vector<std::string> none;
  auto it = strips.find(strip);
  return it == strips.end() ? none : it->second;
}

std::string_view IconSvg(std::string_view name)
{
  for (const cIconText &t : StudioIconTexts())
    if (t.name == name)
      return t.svg;
  return {};
}

std::string_view GlyphIconName(unsigned code)
{
  static const std::map<unsigned, std::string_view> glyphs = {
      {0xE74E, "save"},     {0xE715, "mail"}, {0xE8C8, "copy"},  {0xE70F, "edit-element"},
      {0xE7AD, "panorama"}, {0xE896, "load"}, {0xE894, "close"}, {0xE724, "reference"},
      {kUnknownGlyph, "help"},
  };
  auto it = glyphs.find(code);
  return it == glyphs.end() ? glyphs.at(kUnknownGlyph) : it->second;
}

void ParseIconStrips(std::initializer_list<int> strips)
{
  for (int strip : strips)
    for (const std::string &name : IconStripNames(strip))
      Renderer(name);
}

bool UseThemeIcons(bool use) { return std::exchange(themeIcons, use); }

HBITMAP RenderIconBitmap(std::string_view name, int size, COLORREF background)
{
  if (size <= 0 || IconSvg(name).empty())
    return nullptr;
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Colour(background));
  QPainter p(&image);
  PaintIcon(p, name, image.rect());
  p.end();
  return CreateBitmapFromQImage(image);
}

HBITMAP LoadIconStripBitmap(int strip, int size, COLORREF background)
{
  const QImage image = StripImage(strip, size, size, background);
  return image.isNull() ? nullptr : CreateBitmapFromQImage(image);
}

namespace {

// What the images of a list are composed on: its background colour, else the menu colour.
COLORREF ListBackground(HIMAGELIST list)
{
  const COLORREF background = ImageList_GetBkColor(list);
  return background == CLR_NONE ? GetSysColor(COLOR_MENU) : background;
}

// Adds a picture to a list with its background colour as the mask; answers the first new index.
int AddComposed(HIMAGELIST list, const QImage &image, COLORREF background)
{
  HBITMAP bitmap = CreateBitmapFromQImage(image);
  const int first = bitmap ? ImageList_AddMasked(list, bitmap, background) : -1;
  DeleteObject(bitmap);
  return first;
}

} // namespace

int AddIconStrip(HIMAGELIST list, int strip)
{
  int cx = 0, cy = 0;
  if (!ImageList_GetIconSize(list, &cx, &cy))
    return 0;
  const COLORREF background = ListBackground(list);
  const QImage image = StripImage(strip, cx, cy, background);
  if (image.isNull())
    return 0;
  const int before = ImageList_GetImageCount(list);
  AddComposed(list, image, background);
  return ImageList_GetImageCount(list) - before;
}

int AddGlyphImage(HIMAGELIST list, unsigned code)
{
  int cx = 0, cy = 0;
  if (!ImageList_GetIconSize(list, &cx, &cy))
    return -1;
  // The picture dark on white, then tinted: white becomes the background colour, black stays.
  QImage image(cx, cy, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    PaintIcon(p, GlyphIconName(code), image.rect());
  }
  const COLORREF background = ListBackground(list);
  const QColor tint = Colour(background);
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x) {
      const QRgb px = image.pixel(x, y);
      const int sum = qRed(px) + qGreen(px) + qBlue(px);
      image.setPixel(x, y, qRgb(tint.red() * sum / 765, tint.green() * sum / 765, tint.blue() * sum / 765));
    }
  return AddComposed(list, image, background);
}

bool DrawGlyph(HDC dc, unsigned code, const RECT &square, COLORREF colour)
{
  const int w = square.right - square.left, h = square.bottom - square.top;
  if (w <= 0 || h <= 0)
    return PaintOnDc(dc, [](QPainter &) {});
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    PaintIcon(p, GlyphIconName(code), image.rect());
  }
  const QColor ink = Colour(colour);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QRgb px = image.pixel(x, y);
      const int darkness = 255 - (qRed(px) + qGreen(px) + qBlue(px)) / 3;
      image.setPixel(x, y, qRgba(ink.red(), ink.green(), ink.blue(), darkness));
    }
  return PaintOnDc(dc, [&](QPainter &p) { p.drawImage(square.left, square.top, image); });
}

cImageList::cImageList(int width, int height, UINT flags, int initial, int grow, COLORREF background)
    : width(width), height(height), list(ImageList_Create(width, height, flags, initial, grow))
{
  ImageList_SetBkColor(list, background);
}

cImageList::~cImageList() { ImageList_Destroy(list); }

HIMAGELIST CreateTabKindImages(COLORREF background)
{
  HIMAGELIST list = ImageList_Create(kTabKindImageWidth, kTabKindImageHeight, ILC_COLOR8 | ILC_MASK, 4, 1);
  ImageList_SetBkColor(list, background);
  AddIconStrip(list, kTabKindStrip);
  return list;
}

std::string_view ProgramIconSvg() { return IconSvg("modelith"); }

QIcon ProgramIcon()
{
  QIcon icon;
  for (int size : {16, 22, 32, 48, 64, 128, 256}) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    PaintIcon(p, "modelith", image.rect());
    p.end();
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}
