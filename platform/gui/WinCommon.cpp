// What the common controls share: WM_NOTIFY, mouse routing to subclass procedures, colours,
// image lists, and the registration of the control classes.
#include "WinCommonInternal.h"
#include "WinGdi.h"
#include "WinQt.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace mdlt::win {

using namespace detail;

namespace {

// Each picture is exactly cx by cy, which AddImages ensures. A background of CLR_NONE means none
// is filled in, so transparent pixels stay transparent.
struct cImageList {
  int cx = 16, cy = 16;
  UINT flags = 0;
  COLORREF background = CLR_NONE;
  std::vector<QImage> images; // ARGB32, transparent where the mask lets the background through
};

// Handles are keys into this map and not addresses. As numbers are not reused, a destroyed list's
// handle finds nothing instead of another list.
struct cImageTables {
  std::map<uintptr_t, std::unique_ptr<cImageList>> lists;
  uintptr_t next = 0x30000; // never reused within a run
};

cImageTables &ImageTables()
{
  static cImageTables tables;
  return tables;
}

cImageList *ListOf(HIMAGELIST h)
{
  auto &t = ImageTables();
  auto it = t.lists.find(reinterpret_cast<uintptr_t>(h));
  return it == t.lists.end() ? nullptr : it->second.get();
}

// Cuts a picture into images of the list's size; `transparent` tells which source pixels become
// transparent (with ILC_MASK only).
template <class Transparent> int AddImages(HIMAGELIST h, HBITMAP bitmap, Transparent transparent)
{
  cImageList *list = ListOf(h);
  const QImage *source = BitmapImage(bitmap);
  if (!list || !source || source->isNull())
    return -1;
  // Only whole images count: a strip 70 wide in a list with cx 16 gives 70 / 16 = 4 images, and
  // the last 6 columns are dropped. A strip narrower than one image fails with -1.
  const int count = source->width() / list->cx;
  if (count <= 0)
    return -1;
  const int first = static_cast<int>(list->images.size());
  // The loops below read each pixel as a 32-bit QRgb, so the source must be in this format first,
  // whatever its depth.
  const QImage argb = source->convertToFormat(QImage::Format_ARGB32);
  for (int k = 0; k < count; ++k) {
    QImage image(list->cx, list->cy, QImage::Format_ARGB32);
    // Where the source is shorter than cy, the rows below it are never written and stay
    // transparent.
    image.fill(Qt::transparent);
    // Row by row through the pixels themselves (a toolbar's strip at every start).
    for (int y = 0; y < std::min(list->cy, argb.height()); ++y) {
      const QRgb *from = reinterpret_cast<const QRgb *>(argb.constScanLine(y)) + k * list->cx;
      QRgb *to = reinterpret_cast<QRgb *>(image.scanLine(y));
      for (int x = 0; x < list->cx; ++x) {
        const QRgb p = from[x];
        // A masked pixel becomes 0, fully transparent. The others are forced opaque, so alpha in
        // the source bitmap is ignored. Without ILC_MASK the predicate is not consulted at all.
        to[x] = (list->flags & ILC_MASK) && transparent(k * list->cx + x, y, p) ? 0 : (p | 0xFF000000u);
      }
    }
    list->images.push_back(std::move(image));
  }
  // The index of the first new image; the others of the strip follow it in order.
  return first;
}

// The swatch over a colour static: a child covering the label, following its size.
class cSwatch : public QWidget {
public:
  explicit cSwatch(QWidget *label) : QWidget(label)
  {
    // Mouse events pass through to the label underneath, so covering it does not take its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    label->installEventFilter(this);
    setGeometry(label->rect());
  }
  bool eventFilter(QObject *obj, QEvent *e) override
  {
    if (obj == parent() && e->type() == QEvent::Resize)
      setGeometry(static_cast<QWidget *>(obj)->rect());
    // Returning false lets the label handle the resize itself too.
    return false;
  }
  void paintEvent(QPaintEvent *) override
  {
    QPainter p(this);
    p.fillRect(rect(), ColourOf(fill));
    p.setPen(ColourOf(textColour));
    p.drawText(rect(), Qt::AlignCenter, text);
  }
  COLORREF fill = 0, textColour = 0;
  QString text;
};

} // namespace

// Shows or updates the coloured cover on a static control; a fill of CLR_NONE takes it away. Fails
// for a handle that is not a live static.
bool SetStaticSwatch(HWND h, COLORREF fill, COLORREF textColour, const char *text)
{
  auto r = Record(h);
  if (!r || !r->widget || r->cls->kind != cClassKind::Static)
    return false;
  cSwatch *swatch = r->widget->findChild<cSwatch *>(QString(), Qt::FindDirectChildrenOnly);
  if (fill == CLR_NONE) {
    // Deleting null does nothing, so removing a swatch that was never set also succeeds.
    delete swatch;
    return true;
  }
  if (!swatch)
    swatch = new cSwatch(r->widget.data());
  swatch->fill = fill;
  swatch->textColour = textColour;
  swatch->text = QString::fromUtf8(text ? text : "");
  // A child added to a parent already on screen stays hidden until it is shown.
  swatch->show();
  swatch->update();
  return true;
}

// The last two arguments are ignored, as the vector grows by itself. A size of zero or less is
// refused, which also keeps the division by cx in AddImages valid.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int)
{
  if (cx <= 0 || cy <= 0)
    return nullptr;
  auto &t = ImageTables();
  auto handle = reinterpret_cast<HIMAGELIST>(t.next++);
  auto list = std::make_unique<cImageList>();
  list->cx = cx;
  list->cy = cy;
  list->flags = flags;
  t.lists[reinterpret_cast<uintptr_t>(handle)] = std::move(list);
  return handle;
}

bool ImageList_Destroy(HIMAGELIST h) { return ImageTables().lists.erase(reinterpret_cast<uintptr_t>(h)) > 0; }

// White mask pixels mark the transparent ones, at the same position in the whole strip. With no
// mask, or beyond its edges, pixels stay opaque.
int ImageList_Add(HIMAGELIST h, HBITMAP image, HBITMAP mask)
{
  const QImage *maskImage = mask ? BitmapImage(mask) : nullptr;
  return AddImages(h, image, [maskImage](int x, int y, QRgb) {
    return maskImage && x < maskImage->width() && y < maskImage->height() &&
           (maskImage->pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
  });
}

int ImageList_AddMasked(HIMAGELIST h, HBITMAP image, COLORREF maskColour)
{
  // COLORREF keeps red in the lowest byte and QRgb keeps blue there, so the bytes swap: 0x00C08040
  // becomes 0x4080C0. Alpha is cleared on both sides of the comparison.
  const QRgb wanted = qRgb(maskColour & 0xFF, (maskColour >> 8) & 0xFF, (maskColour >> 16) & 0xFF) & 0xFFFFFF;
  return AddImages(h, image, [wanted](int, int, QRgb p) { return (p & 0xFFFFFF) == wanted; });
}

int ImageList_GetImageCount(HIMAGELIST h)
{
  cImageList *list = ListOf(h);
  return list ? static_cast<int>(list->images.size()) : 0;
}

bool ImageList_GetIconSize(HIMAGELIST h, int *cx, int *cy)
{
  cImageList *list = ListOf(h);
  if (!list)
    return false;
  if (cx)
    *cx = list->cx;
  if (cy)
    *cy = list->cy;
  return true;
}

bool ImageList_Remove(HIMAGELIST h, int index)
{
  cImageList *list = ListOf(h);
  if (!list)
    return false;
  if (index == -1) {
    list->images.clear();
    return true;
  }
  if (index < 0 || index >= static_cast<int>(list->images.size()))
    return false;
  // Later images move down by one, so indices above the removed one that a caller has kept must be
  // adjusted.
  list->images.erase(list->images.begin() + index);
  return true;
}

COLORREF ImageList_SetBkColor(HIMAGELIST h, COLORREF colour)
{
  cImageList *list = ListOf(h);
  if (!list)
    return CLR_NONE;
  return std::exchange(list->background, colour);
}

COLORREF ImageList_GetBkColor(HIMAGELIST h)
{
  cImageList *list = ListOf(h);
  return list ? list->background : CLR_NONE;
}

// Reads the picture after the background is applied, so CLR_NONE comes back only for a transparent
// pixel in a list without a background colour.
COLORREF ImageList_GetPixel(HIMAGELIST h, int index, int x, int y)
{
  const QImage image = ImageListImage(h, index);
  if (image.isNull() || x < 0 || y < 0 || x >= image.width() || y >= image.height())
    return CLR_INVALID;
  const QRgb p = image.pixel(x, y);
  if (qAlpha(p) == 0)
    return CLR_NONE;
  return RGB(qRed(p), qGreen(p), qBlue(p));
}

bool ImageList_DrawEx(HIMAGELIST h, int index, HDC dc, int x, int y, int dx, int dy, COLORREF background,
                      COLORREF, UINT style)
{
  cImageList *list = ListOf(h);
  if (!list || index < 0 || index >= static_cast<int>(list->images.size()))
    return false;
  // A copy: setPixel below detaches it, so blending leaves the stored image alone.
  QImage image = list->images[static_cast<size_t>(index)];
  if (style & (ILD_BLEND50 | ILD_BLEND25)) {
    const QColor mix = ColourOf(GetSysColor(COLOR_HIGHLIGHT));
    const int share = (style & ILD_BLEND50) ? 128 : 64; // of the highlight, in 256ths
    for (int row = 0; row < image.height(); ++row)
      for (int col = 0; col < image.width(); ++col) {
        const QRgb p = image.pixel(col, row);
        if (qAlpha(p) == 0)
          continue;
        // For a = 200, b = 40 and a share of 64: (200 * 192 + 40 * 64) / 256 = 160.
        auto blend = [share](int a, int b) { return (a * (256 - share) + b * share) / 256; };
        image.setPixel(col, row, qRgba(blend(qRed(p), mix.red()), blend(qGreen(p), mix.green()),
                                        blend(qBlue(p), mix.blue()), qAlpha(p)));
      }
  }
  // CLR_DEFAULT takes the list's own background; CLR_NONE from either source means no fill. A dx
  // or dy of zero means the list's size.
  const COLORREF under = background == CLR_DEFAULT ? list->background : background;
  const int w = dx > 0 ? dx : list->cx, ht = dy > 0 ? dy : list->cy;
  return PaintOnDc(dc, [&](QPainter &p) {
    const QRect to(x, y, w, ht);
    if (!(style & ILD_TRANSPARENT) && under != CLR_NONE)
      p.fillRect(to, ColourOf(under));
    p.setRenderHint(QPainter::SmoothPixmapTransform, w != list->cx || ht != list->cy);
    p.drawImage(to, image);
  });
}

bool ImageList_Draw(HIMAGELIST h, int index, HDC dc, int x, int y, UINT style)
{
  return ImageList_DrawEx(h, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

namespace detail {

bool IsImageList(HIMAGELIST h) { return ListOf(h) != nullptr; }

QImage ImageListImage(HIMAGELIST h, int index)
{
  cImageList *list = ListOf(h);
  if (!list || index < 0 || index >= static_cast<int>(list->images.size()))
    return {};
  // With no background the stored picture is returned with its transparency; otherwise it is laid
  // over a filled one.
  if (list->background == CLR_NONE)
    return list->images[static_cast<size_t>(index)];
  QImage out(list->cx, list->cy, QImage::Format_ARGB32);
  out.fill(ColourOf(list->background));
  QPainter p(&out);
  p.drawImage(0, 0, list->images[static_cast<size_t>(index)]);
  return out;
}

QIcon ImageListIcon(HIMAGELIST h, int index)
{
  const QImage image = ImageListImage(h, index);
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

QColor ColourOf(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

COLORREF ColourRefOf(const QColor &c) { return RGB(c.red(), c.green(), c.blue()); }

// Nothing is copied: the result points at the caller's text, or at an empty string for null.
const char *TextOf(LPARAM l) { return l ? reinterpret_cast<const char *>(l) : ""; }

// Fills in the header and sends it to the parent, whose answer is returned. A control that is no
// child, or whose parent is gone, gets 0.
LRESULT SendNotify(HWND control, UINT code, NMHDR *header)
{
  auto r = Record(control);
  if (!r || !header)
    return 0;
  header->hwndFrom = control;
  header->idFrom = r->id;
  header->code = code;
  if (!(r->style & WS_CHILD) || !IsWindow(r->parent))
    return 0;
  return SendMessage(r->parent, WM_NOTIFY, static_cast<WPARAM>(r->id), reinterpret_cast<LPARAM>(header));
}

// Returns true when the subclass procedure kept the message, so native handling should be skipped.
bool RouteMouseToSubclass(HWND control, UINT message, WPARAM keys, QPoint p)
{
  auto r = Record(control);
  if (!IsSubclassed(r))
    return false;
  // Cleared before sending, so that a value left from an earlier message is not read as the answer
  // to this one.
  r->passToNative = false;
  // Coordinates are cut to 16 bits: -5 travels as 0xFFFB, and the receiver must read it as signed.
  SendMessage(control, message, keys, MAKELPARAM(static_cast<WORD>(p.x()), static_cast<WORD>(p.y())));
  // Looked up afresh because the procedure may have destroyed the control; a missing record then
  // counts as handled.
  auto again = Record(control);
  return !(again && again->passToNative);
}

void RegisterCommonControlClasses()
{
  RegisterListView();
  RegisterTreeView();
  RegisterTabControl();
  RegisterBars();
  RegisterRanges();
  RegisterLinkControl();
}

} // namespace detail

} // namespace mdlt::win
