// Painting of windows: backing images, the update region, WM_PAINT sent outside Qt's paint event,
// and the owner-draw messages.
#include "WinPaintInternal.h"
#include "WinShown.h"

#include "WinInternal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace mdlt::win {

using namespace detail;

namespace detail {

// The painting state of a window drawn by its procedure.
struct cPaintState {
  QImage image;          // the client area as last drawn
  QRegion invalid;       // the update region
  bool erase = false;    // WM_ERASEBKGND is due with the next BeginPaint
  bool posted = false;   // a paint pass is queued
  int painting = 0;      // BeginPaint .. EndPaint nesting
  unsigned begun = 0;    // BeginPaint calls so far
  unsigned onScreen = 0; // WM_PAINT sent while the window (and its OpenGL surface) was on screen
  HDC paintDc = nullptr; // the context of the running BeginPaint
};

} // namespace detail

namespace {

// Windows drawn by their window procedure: registered classes and dialogs. Controls are drawn by Qt.
bool DrawnByProcedure(const cRecordPtr &r)
{
  return r && r->widget && r->cls && (r->cls->kind == cClassKind::Custom || r->cls->kind == cClassKind::Dialog);
}

cPaintState *State(const cRecordPtr &r)
{
  if (!DrawnByProcedure(r))
    return nullptr;
  if (!r->paint)
    r->paint = std::make_shared<cPaintState>();
  return r->paint.get();
}

// The client area in client coordinates: the widget less its menu bar and scroll bars.
QRect ClientRect(const cRecordPtr &r)
{
  const cClientInsets in = ClientInsetsOf(r->handle);
  return QRect(0, 0, std::max(r->widget->width() - in.right, 0), std::max(r->widget->height() - in.top - in.bottom, 0));
}

// A large image's pixels straight from the system: pages that are zero until written.
struct cMappedPixels {
  void *bits;
  size_t bytes;
};

// A new image, every pixel transparent (zero). The memory comes zeroed, so that the pages of a
// large image are written only where something is drawn (a hidden page is sized at start-up but
// drawn only once shown): a large one is mapped from the system, since the allocator hands out
// memory it had before (the windows sized again at start-up give theirs back) and clears it first.
QImage TransparentImage(const QSize &size)
{
  constexpr size_t kMappedFrom = 256 * 1024;
  const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
  const size_t bytes = size_t(bytesPerLine) * size_t(size.height());
  if (bytes >= kMappedFrom) {
    void *bits = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bits != MAP_FAILED) {
      if (auto *mapped = new (std::nothrow) cMappedPixels{bits, bytes})
        return QImage(static_cast<uchar *>(bits), size.width(), size.height(), bytesPerLine,
                      QImage::Format_ARGB32_Premultiplied,
                      [](void *info) {
                        const auto *pixels = static_cast<cMappedPixels *>(info);
                        munmap(pixels->bits, pixels->bytes);
                        delete pixels;
                      },
                      mapped);
      munmap(bits, bytes);
    }
  }
  if (void *bits = std::calloc(bytes, 1))
    return QImage(static_cast<uchar *>(bits), size.width(), size.height(), bytesPerLine,
                  QImage::Format_ARGB32_Premultiplied, [](void *memory) { std::free(memory); }, bits);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Sizes the image to the client area; a new size makes the whole client area invalid.
void Fit(const cRecordPtr &r, cPaintState &st)
{
  const QSize size = ClientRect(r).size().expandedTo(QSize(1, 1));
  if (st.image.size() == size)
    return;
  QImage image = TransparentImage(size);
  if (!st.image.isNull()) {
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, st.image);
  }
  st.image = std::move(image);
  st.invalid = QRegion(ClientRect(r));
  st.erase = true;
}

// ---------------------------------------------------------------------------------------------
// The paint pass: queued with low priority, so the posted messages go first (Windows sends
// WM_PAINT when nothing else is queued).

class cPaintEvent : public QEvent {
public:
  static QEvent::Type Kind()
  {
    static const QEvent::Type kind = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kind;
  }
  explicit cPaintEvent(HWND h) : QEvent(Kind()), handle(h) {}
  QEvent *clone() const override { return new cPaintEvent(handle); }
  HWND handle;
};

void PaintNow(HWND h);

class cPaintReceiver : public QObject {
public:
  bool event(QEvent *e) override
  {
    if (e->type() != cPaintEvent::Kind())
      return QObject::event(e);
    const HWND h = static_cast<cPaintEvent *>(e)->handle;
    if (auto r = Record(h); r && r->paint)
      r->paint->posted = false;
    PaintNow(h);
    return true;
  }
};

cPaintReceiver &PaintReceiver()
{
  static cPaintReceiver *receiver = new cPaintReceiver; // lives until the process ends
  return *receiver;
}

void Schedule(const cRecordPtr &r, cPaintState &st)
{
  if (st.posted || st.invalid.isEmpty() || !QCoreApplication::instance())
    return;
  st.posted = true;
  QCoreApplication::postEvent(&PaintReceiver(), new cPaintEvent(r->handle), Qt::LowEventPriority);
}

// Sends WM_PAINT when the window is shown, has an update region and is not painting already (a
// handler that waits in a box or a dialog is not painted over; it is painted again afterwards).
void PaintNow(HWND h)
{
  auto r = Record(h);
  cPaintState *st = State(r);
  // Redraw turned off (WM_SETREDRAW) paints nothing, as a hidden window: the invalid area waits.
  if (!st || r->destroying || !r->widget->isVisible() || !r->widget->updatesEnabled())
    return;
  Fit(r, *st);
  if (st->invalid.isEmpty() || st->painting > 0)
    return;
  auto keep = r->paint; // the state outlives a handler that destroys the window
  const unsigned begunBefore = keep->begun;
  const QRegion asked = keep->invalid;
  const bool surfaceShown = GlSurfaceOnScreen(h);
  {
    detail::cHeldUntilIdle noBoxes;
    SendMessage(h, WM_PAINT, 0, 0);
  }
  if (surfaceShown)
    ++keep->onScreen;
  // A procedure that neither began a paint nor validated would be asked for ever: what it was
  // asked to paint is validated (what was invalidated meanwhile stays).
  if (IsWindow(h) && keep->begun == begunBefore)
    keep->invalid -= asked;
  if (auto again = Record(h); again && again->widget)
    again->widget->update();
}

} // namespace

namespace {

// The boxes held by paints and timer ticks, waiting for the event loop.
struct cIdleBoxes {
  std::vector<cMessageBoxRequest> waiting;
  std::deque<std::string> shown; // the last texts shown from a paint, newest last
  bool posted = false;
};

cIdleBoxes &IdleBoxes()
{
  static cIdleBoxes boxes;
  return boxes;
}

void ShowIdleBoxes()
{
  cIdleBoxes &boxes = IdleBoxes();
  boxes.posted = false;
  for (const cMessageBoxRequest &request : std::exchange(boxes.waiting, {})) {
    boxes.shown.push_back(request.text);
    if (boxes.shown.size() > 64)
      boxes.shown.pop_front();
    ShowMessageBoxWithDetails(request.text, request.caption, request.style, request.details);
  }
}

} // namespace

namespace detail {

cHeldUntilIdle::~cHeldUntilIdle()
{
  cIdleBoxes &boxes = IdleBoxes();
  for (cMessageBoxRequest &request : hold.Take()) {
    // A question was answered already (its closing answer): only what tells is shown later.
    if (MessageBoxButtons(request.style).size() > 1)
      continue;
    const auto same = [&](const auto &text) { return text == request.text; };
    if (std::any_of(boxes.shown.begin(), boxes.shown.end(), same) ||
        std::any_of(boxes.waiting.begin(), boxes.waiting.end(), [&](const cMessageBoxRequest &w) { return same(w.text); }))
      continue;
    boxes.waiting.push_back(std::move(request));
  }
  if (!boxes.waiting.empty() && !boxes.posted) {
    boxes.posted = true;
    RunLater(ShowIdleBoxes);
  }
}

} // namespace detail

// ---------------------------------------------------------------------------------------------
// Inside the layer

unsigned WindowPaintsOnScreen(HWND h)
{
  auto r = Record(h);
  return r && r->paint ? r->paint->onScreen : 0;
}

namespace detail {

QImage *BackingImage(HWND h)
{
  auto r = Record(h);
  cPaintState *st = State(r);
  if (!st)
    return nullptr;
  Fit(r, *st);
  return &st->image;
}

void BackingImageChanged(HWND h)
{
  if (auto r = Record(h); r && r->widget)
    r->widget->update();
}

void PaintWindowWidget(HWND h, QWidget *widget, QPaintEvent *event)
{
  auto r = Record(h);
  cPaintState *st = State(r);
  if (!st)
    return;
  Fit(r, *st);
  Schedule(r, *st);
  // The client area starts below the menu bar.
  QPainter p(widget);
  p.setClipRegion(event->region());
  p.drawImage(0, ClientInsetsOf(h).top, st->image);
}

QEvent::Type PaintPassEventType() { return cPaintEvent::Kind(); }

void WindowSizeChanged(HWND h)
{
  auto r = Record(h);
  if (cPaintState *st = State(r)) {
    Fit(r, *st);
    Schedule(r, *st);
  }
}

} // namespace detail

// ---------------------------------------------------------------------------------------------
// The update region

bool InvalidateRect(HWND h, const RECT *rect, bool erase)
{
  auto r = Record(h);
  if (!r || !r->widget)
    return false;
  cPaintState *st = State(r);
  if (!st) {
    // Owner-drawn controls ask their parent again (WM_DRAWITEM); controls drawn by Qt: Qt
    // paints them again.
    if (RedrawOwnerDrawn(r->widget.data()))
      return true;
    if (rect)
      r->widget->update(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    else
      r->widget->update();
    return true;
  }
  Fit(r, *st);
  const QRect client = ClientRect(r);
  st->invalid += rect ? QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top) & client
                      : client;
  st->erase = st->erase || erase;
  Schedule(r, *st);
  return true;
}

bool ValidateRect(HWND h, const RECT *rect)
{
  auto r = Record(h);
  if (!r)
    return false;
  if (cPaintState *st = State(r)) {
    if (rect)
      st->invalid -= QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    else
      st->invalid = QRegion();
  }
  return true;
}

bool GetUpdateRect(HWND h, RECT *rect, bool erase)
{
  auto r = Record(h);
  cPaintState *st = State(r);
  if (st)
    Fit(r, *st);
  const QRect b = st ? st->invalid.boundingRect() : QRect();
  if (rect)
    *rect = b.isEmpty() ? RECT{} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  if (st && erase && st->erase && !b.isEmpty()) {
    st->erase = false;
    HDC dc = CreateWindowDc(h, st->invalid);
    SendMessage(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ForgetDc(dc);
  }
  return !b.isEmpty();
}

bool UpdateWindow(HWND h)
{
  auto r = Record(h);
  if (!r || !r->widget)
    return false;
  if (State(r))
    PaintNow(h); // WM_PAINT at once when there is something to paint
  else if (r->widget->isVisible())
    r->widget->repaint();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Contexts

HDC BeginPaint(HWND h, PAINTSTRUCT *ps)
{
  auto r = Record(h);
  cPaintState *st = State(r);
  if (!st || !ps)
    return nullptr;
  Fit(r, *st);
  const QRegion region = st->invalid;
  st->invalid = QRegion(); // taken: it is valid from now on
  const bool erase = st->erase;
  st->erase = false;
  // Clipped to the update region; with nothing to paint, to a pixel outside the window.
  HDC dc = CreateWindowDc(h, region.isEmpty() ? QRegion(QRect(-2, -2, 1, 1)) : region);
  ++st->painting;
  ++st->begun;
  auto keep = r->paint;
  bool erased = true;
  if (erase && !region.isEmpty())
    erased = SendMessage(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
  const QRect b = region.boundingRect();
  *ps = PAINTSTRUCT{};
  ps->hdc = dc;
  ps->fErase = erased ? 0 : 1;
  ps->rcPaint = b.isEmpty() ? RECT{} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  keep->paintDc = dc;
  return dc;
}

bool EndPaint(HWND h, const PAINTSTRUCT *ps)
{
  if (!ps)
    return false;
  auto r = Record(h);
  if (r && r->paint && r->paint->painting > 0) {
    --r->paint->painting;
    r->paint->paintDc = nullptr;
    if (r->widget)
      r->widget->update();
  }
  ForgetDc(ps->hdc);
  // Invalidated again while painting: another pass follows.
  if (r && r->paint)
    Schedule(r, *r->paint);
  return true;
}

HDC GetDC(HWND h)
{
  auto r = Record(h);
  if (!r)
    return nullptr;
  return CreateWindowDc(h, QRegion());
}

int ReleaseDC(HWND h, HDC dc)
{
  if (!IsWindowDc(dc, h))
    return 0;
  ForgetDc(dc);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Owner draw

LRESULT SendMeasureItem(HWND owner, MEASUREITEMSTRUCT *measure)
{
  if (!measure)
    return 0;
  return SendMessage(owner, WM_MEASUREITEM, measure->CtlType == ODT_MENU ? 0 : measure->CtlID,
                     reinterpret_cast<LPARAM>(measure));
}

LRESULT SendDrawItem(HWND owner, HBITMAP picture, DRAWITEMSTRUCT *draw)
{
  QImage *image = BitmapImage(picture);
  if (!draw || !image)
    return 0;
  HDC dc = CreateImageDc(image);
  draw->hDC = dc;
  detail::cHeldUntilIdle noBoxes;
  const LRESULT answer = SendMessage(owner, WM_DRAWITEM, draw->CtlType == ODT_MENU ? 0 : draw->CtlID,
                                     reinterpret_cast<LPARAM>(draw));
  ForgetDc(dc);
  draw->hDC = nullptr;
  return answer;
}

cItemPicture::~cItemPicture()
{
  if (picture)
    DeleteObject(picture);
  for (HBITMAP extra : nested)
    DeleteObject(extra);
}

LRESULT cItemPicture::Draw(HWND owner, DRAWITEMSTRUCT *draw, COLORREF fill)
{
  if (!draw)
    return 0;
  const int width = draw->rcItem.right - draw->rcItem.left, height = draw->rcItem.bottom - draw->rcItem.top;
  if (width <= 0 || height <= 0)
    return 0;
  const QRgb colour = qRgb(int(fill & 0xFF), int((fill >> 8) & 0xFF), int((fill >> 16) & 0xFF));
  HBITMAP target = nullptr;
  if (drawing) {
    // Within the drawing of another item the kept picture is in use: this item gets one of its
    // own, let go at the next item drawn outside any other.
    target = CreateCompatibleBitmap(nullptr, width, height);
    nested.push_back(target);
  } else {
    for (HBITMAP extra : nested)
      DeleteObject(extra);
    nested.clear();
    const QImage *kept = BitmapImage(picture);
    if (!kept || kept->width() != width || kept->height() != height) {
      if (picture)
        DeleteObject(picture);
      picture = CreateCompatibleBitmap(nullptr, width, height);
    }
    target = picture;
  }
  QImage *image = BitmapImage(target);
  if (!image)
    return 0;
  HDC dc = CreateFilledImageDc(image, colour);
  draw->hDC = dc;
  const bool outer = !std::exchange(drawing, true);
  LRESULT answer = 0;
  {
    detail::cHeldUntilIdle noBoxes;
    answer = SendMessage(owner, WM_DRAWITEM, draw->CtlType == ODT_MENU ? 0 : draw->CtlID,
                         reinterpret_cast<LPARAM>(draw));
  }
  if (outer)
    drawing = false;
  ForgetDc(dc); // what the owner left unfilled is filled now
  draw->hDC = nullptr;
  shown = target;
  return answer;
}

} // namespace mdlt::win
