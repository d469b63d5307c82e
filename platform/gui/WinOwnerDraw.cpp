// Owner-drawn buttons (BS_OWNERDRAW): the parent draws the button with WM_DRAWITEM into the
// button's picture, outside Qt's paint event (a drawing pass queued from the event loop, as the
// button's WM_PAINT would be); Qt's paint event only copies the picture.
#include "WinPaintInternal.h"

#include "WinInternal.h"

#include <QAbstractButton>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

namespace mdlt::win::detail {

namespace {

class cOwnerDrawButton : public QAbstractButton {
public:
  cOwnerDrawButton(HWND h, QWidget *parent) : QAbstractButton(parent), handle(h)
  {
    connect(this, &QAbstractButton::pressed, this, [this] { Ask(ODA_SELECT); });
    connect(this, &QAbstractButton::released, this, [this] { Ask(ODA_SELECT); });
  }
  ~cOwnerDrawButton() override
  {
    if (picture)
      DeleteObject(picture);
  }

protected:
  void paintEvent(QPaintEvent *e) override
  {
    const QImage *image = BitmapImage(picture);
    if (!image || image->size() != size())
      Ask(ODA_DRAWENTIRE);
    if (!image)
      return;
    QPainter p(this);
    p.setClipRegion(e->region());
    p.drawImage(0, 0, *image);
  }
  void focusInEvent(QFocusEvent *e) override
  {
    QAbstractButton::focusInEvent(e);
    Ask(ODA_FOCUS);
  }
  void focusOutEvent(QFocusEvent *e) override
  {
    QAbstractButton::focusOutEvent(e);
    Ask(ODA_FOCUS);
  }
  void changeEvent(QEvent *e) override
  {
    QAbstractButton::changeEvent(e);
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
    QPointer<cOwnerDrawButton> self(this);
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
    if (!image || image->size() != size()) {
      if (picture)
        DeleteObject(picture);
      picture = CreateCompatibleBitmap(nullptr, std::max(width(), 1), std::max(height(), 1));
      if (QImage *fresh = BitmapImage(picture))
        fresh->fill(palette().color(QPalette::Button));
      action = ODA_DRAWENTIRE;
    }
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_BUTTON;
    draw.CtlID = static_cast<UINT>(r->id);
    draw.itemAction = action;
    draw.itemState = (isDown() ? ODS_SELECTED : 0) | (hasFocus() ? ODS_FOCUS : 0) |
                     (isEnabled() ? 0 : ODS_DISABLED);
    draw.hwndItem = handle;
    draw.rcItem = RECT{0, 0, width(), height()};
    SendDrawItem(r->parent, picture, &draw);
    update();
  }

  HWND handle;
  HBITMAP picture = nullptr;
  UINT pending = 0;
};

} // namespace

QAbstractButton *MakeOwnerDrawButton(HWND h, QWidget *parent) { return new cOwnerDrawButton(h, parent); }

} // namespace mdlt::win::detail
