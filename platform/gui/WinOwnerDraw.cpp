// Owner-drawn buttons (BS_OWNERDRAW) and statics (SS_OWNERDRAW): the parent draws the control
// with WM_DRAWITEM into the control's picture, outside Qt's paint event (a drawing pass queued
// from the event loop, as the control's WM_PAINT would be); Qt's paint event only copies the picture.
#include "WinPaintInternal.h"

#include "WinInternal.h"

#include <QAbstractButton>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <type_traits>

namespace mdlt::win::detail {

namespace {

// What InvalidateRect reaches of an owner-drawn control: a fresh WM_DRAWITEM pass.
class cOwnerDrawnBase {
public:
  virtual ~cOwnerDrawnBase() = default;
  virtual void RedrawAll() = 0;
};

template <class Base, UINT kType> class cOwnerDrawn : public Base, public cOwnerDrawnBase {
public:
  cOwnerDrawn(HWND h, QWidget *parent) : Base(parent), handle(h)
  {
    if constexpr (std::is_base_of_v<QAbstractButton, Base>) {
      QObject::connect(this, &QAbstractButton::pressed, this, [this] { Ask(ODA_SELECT); });
      QObject::connect(this, &QAbstractButton::released, this, [this] { Ask(ODA_SELECT); });
    }
    Ask(ODA_DRAWENTIRE); // the first drawing, once the control exists
  }
  ~cOwnerDrawn() override
  {
    if (picture)
      DeleteObject(picture);
  }

  void RedrawAll() override { Ask(ODA_DRAWENTIRE); }

protected:
  void paintEvent(QPaintEvent *e) override
  {
    const QImage *image = BitmapImage(picture);
    if (!image || image->size() != this->size())
      Ask(ODA_DRAWENTIRE);
    if (!image)
      return;
    QPainter p(this);
    p.setClipRegion(e->region());
    p.drawImage(0, 0, *image);
  }
  void focusInEvent(QFocusEvent *e) override
  {
    Base::focusInEvent(e);
    Ask(ODA_FOCUS);
  }
  void focusOutEvent(QFocusEvent *e) override
  {
    Base::focusOutEvent(e);
    Ask(ODA_FOCUS);
  }
  void changeEvent(QEvent *e) override
  {
    Base::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
      Ask(ODA_DRAWENTIRE);
  }

private:
  // Queues one drawing pass; the widest action asked for wins.
  void Ask(UINT action)
  {
    if (pending) {
      pending = ODA_DRAWENTIRE == action ? action : pending;
      return;
    }
    pending = action;
    QPointer<cOwnerDrawn> self(this);
    RunLater([self] {
      if (self)
        self->DrawNow();
    });
  }
  void DrawNow()
  {
    UINT action = std::exchange(pending, 0u);
    auto r = Record(handle);
    if (!r || r->destroying || !r->parent)
      return;
    const QImage *image = BitmapImage(picture);
    const int w = this->width(), h = this->height();
    if (!image || image->size() != this->size()) {
      if (picture)
        DeleteObject(picture);
      picture = CreateCompatibleBitmap(nullptr, std::max(w, 1), std::max(h, 1));
      if (QImage *fresh = BitmapImage(picture))
        fresh->fill(this->palette().color(kType == ODT_BUTTON ? QPalette::Button : QPalette::Window));
      action = ODA_DRAWENTIRE;
    }
    bool down = false;
    if constexpr (std::is_base_of_v<QAbstractButton, Base>)
      down = this->isDown();
    DRAWITEMSTRUCT draw;
    draw.CtlType = kType;
    draw.CtlID = static_cast<UINT>(r->id);
    draw.itemAction = action;
    draw.itemState = (down ? ODS_SELECTED : 0) | (this->hasFocus() ? ODS_FOCUS : 0) |
                     (this->isEnabled() ? 0 : ODS_DISABLED);
    draw.hwndItem = handle;
    draw.rcItem = RECT{0, 0, w, h};
    SendDrawItem(r->parent, picture, &draw);
    this->update();
  }

  HWND handle;
  HBITMAP picture = nullptr;
  UINT pending = 0;
};

} // namespace

QAbstractButton *MakeOwnerDrawButton(HWND h, QWidget *parent)
{
  return new cOwnerDrawn<QAbstractButton, ODT_BUTTON>(h, parent);
}

QWidget *MakeOwnerDrawStatic(HWND h, QWidget *parent) { return new cOwnerDrawn<QWidget, ODT_STATIC>(h, parent); }

bool RedrawOwnerDrawn(QWidget *widget)
{
  auto *drawn = dynamic_cast<cOwnerDrawnBase *>(widget);
  if (drawn)
    drawn->RedrawAll();
  return drawn != nullptr;
}

} // namespace mdlt::win::detail
