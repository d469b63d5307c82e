// Owner-drawn menu items (MF_OWNERDRAW) in the menus Qt shows: the owner window measures each item
// with WM_MEASUREITEM and draws it with WM_DRAWITEM (ODT_MENU, the item's menu as hwndItem, its
// data as itemData, ODS_SELECTED while it is the active item, ODS_GRAYED / ODS_DISABLED,
// ODS_CHECKED) into a picture of the item's size, which Qt then shows.
#include "WinMenuInternal.h"

#include "WinInternal.h"
#include "WinPaintInternal.h"
#include "WinQt.h"

#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidgetAction>

namespace mdlt::win::detail {

namespace {

class cOwnerDrawnMenuItem : public QWidget {
public:
  cOwnerDrawnMenuItem(QMenu *menu, QWidgetAction *action, HWND owner, HMENU itemMenu, const cMenuItem &item, QSize size)
      : QWidget(menu), menu(menu), action(action), owner(owner), itemMenu(itemMenu), item(item), size(size)
  {
    setMouseTracking(true);
    QObject::connect(menu, &QMenu::hovered, this, [this] { update(); });
    // As on Windows, each item spans the whole width of its menu (the widest item's), so the items
    // draw their highlight and separators across it.
    setMinimumSize(size);
    setFixedHeight(size.height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return size; }

protected:
  void paintEvent(QPaintEvent *) override
  {
    HBITMAP picture = CreateCompatibleBitmap(nullptr, width(), height());
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_MENU;
    draw.itemID = item.id;
    draw.itemAction = ODA_DRAWENTIRE;
    const bool separator = item.flags & MF_SEPARATOR;
    draw.itemState = (!separator && menu->activeAction() == action ? ODS_SELECTED : 0) |
                     ((item.flags & MF_GRAYED) ? ODS_GRAYED : 0) | ((item.flags & MF_DISABLED) ? ODS_DISABLED : 0) |
                     ((item.flags & MF_CHECKED) ? ODS_CHECKED : 0);
    draw.hwndItem = reinterpret_cast<HWND>(itemMenu);
    draw.rcItem = RECT{0, 0, width(), height()};
    draw.itemData = item.data;
    SendDrawItem(owner, picture, &draw);
    if (const QImage *image = QImageOfBitmap(picture)) {
      QPainter p(this);
      p.drawImage(0, 0, *image);
    }
    DeleteObject(picture);
  }
  // The item under the pointer becomes the active one when the pointer moves, not when the menu
  // opens under a still pointer: the keyboard then starts from the top, as in a plain menu.
  void mouseMoveEvent(QMouseEvent *) override
  {
    if (!(item.flags & MF_SEPARATOR) && menu->activeAction() != action) {
      menu->setActiveAction(action);
      update();
    }
  }
  void mouseReleaseEvent(QMouseEvent *e) override
  {
    if (e->button() != Qt::LeftButton || !action->isEnabled())
      return;
    // Chosen: the menus close, then the choice is told (as QMenu does for its own items).
    QPointer<QWidgetAction> chosen(action);
    for (QWidget *w = menu; auto *m = qobject_cast<QMenu *>(w); w = m->parentWidget())
      m->hide();
    if (chosen)
      chosen->trigger();
  }

private:
  QMenu *menu;
  QWidgetAction *action;
  HWND owner;
  HMENU itemMenu;
  cMenuItem item;
  QSize size;
};

} // namespace

QAction *AddOwnerDrawnMenuItem(QMenu *menu, HWND owner, HMENU itemMenu, const cMenuItem &item,
                               std::function<void(UINT)> chosen)
{
  MEASUREITEMSTRUCT measure;
  measure.CtlType = ODT_MENU;
  measure.itemID = item.id;
  measure.itemData = item.data;
  // As on Windows, the item starts as high as a line of the menu's font and without width, and the
  // menu reads the size back whatever the owner answers: window procedures that handle the message
  // often answer 0.
  measure.itemHeight = static_cast<UINT>(QFontMetrics(menu->font()).height());
  SendMeasureItem(owner, &measure);
  const QSize size(std::max(static_cast<int>(measure.itemWidth), 1), std::max(static_cast<int>(measure.itemHeight), 1));
  auto *action = new QWidgetAction(menu);
  // The item's own text (the owner draws another picture of it): its mnemonic chooses it from the
  // keyboard as it chooses a plain item, so Alt+F then C still reaches the print setup.
  action->setText(QString::fromUtf8(item.text.c_str()).section('\t', 0, 0));
  auto *widget = new cOwnerDrawnMenuItem(menu, action, owner, itemMenu, item, size);
  action->setDefaultWidget(widget);
  action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)));
  const UINT id = item.id;
  QObject::connect(action, &QAction::triggered, action, [chosen = std::move(chosen), id] {
    if (chosen)
      chosen(id);
  });
  menu->addAction(action);
  return action;
}

} // namespace mdlt::win::detail
