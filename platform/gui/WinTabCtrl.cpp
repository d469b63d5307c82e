// The tab control ("SysTabControl32"): a strip of tabs with texts, images and item data over a
// display area. The user's change of tab is asked first (TCN_SELCHANGING, nonzero refuses) and
// told after (TCN_SELCHANGE); TCM_SETCURSEL is silent, as on Windows. A right click gives NM_RCLICK.
#include "WinCommonInternal.h"

#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>

#include <algorithm>

namespace mdlt::win::detail {

namespace {

// What QTabBar does not keep for a tab. Element i of the tabs vector belongs to tab i of the bar,
// so an insertion or removal must change both at the same index.
struct cTab {
  LPARAM param = 0;
  int image = -1;
};

// The widget behind the control: a tab strip above a raised frame. The user's input passes through
// eventFilter, which asks the parent before QTabBar acts; the program's messages come through
// TabProc, which sets quiet around its changes. Both ways end in the same currentChanged signal.
class cTabControl : public QWidget {
public:
  cTabControl(HWND h, QWidget *parent) : QWidget(parent), handle(h)
  {
    frame = new QFrame(this);
    frame->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    bar = new QTabBar(this);
    bar->setDrawBase(false);
    bar->setExpanding(false);
    bar->setUsesScrollButtons(true);
    bar->installEventFilter(this);
    // Qt emits this for the program's changes too, so quiet is what keeps those from being told to
    // the parent.
    QObject::connect(bar, &QTabBar::currentChanged, this, [this] {
      if (!quiet)
        SendNotify(handle, TCN_SELCHANGE);
    });
  }

  // An empty strip has no tab to measure, so its height is taken from the font plus 10 pixels.
  int StripHeight() const { return bar->count() ? bar->sizeHint().height() : bar->fontMetrics().height() + 10; }

  void resizeEvent(QResizeEvent *) override { Layout(); }
  void Layout()
  {
    const int strip = StripHeight();
    bar->setGeometry(0, 0, width(), strip);
    // The frame starts one pixel up, under the strip's last row. With height 200 and strip 24 it
    // lies at y 23 with height 177 and ends at 200; a control lower than its strip gets a frame of
    // height 0.
    frame->setGeometry(0, strip - 1, width(), std::max(height() - strip + 1, 0));
  }

  // The user's change of tab: asked first.
  bool AskChange(int to)
  {
    // A press beside the tabs (tabAt gives -1) or on the current tab changes nothing, so the
    // parent is not asked and the event goes on.
    if (to < 0 || to == bar->currentIndex())
      return true;
    return SendNotify(handle, TCN_SELCHANGING) == 0;
  }

  bool eventFilter(QObject *obj, QEvent *e) override
  {
    if (obj != bar)
      return false;
    if (e->type() == QEvent::MouseButtonPress) {
      auto *m = static_cast<QMouseEvent *>(e);
      const QPoint p = m->position().toPoint();
      if (m->button() == Qt::RightButton)
        return true; // Windows selects nothing on a right press
      // True from a filter swallows the event, hence the negation: after a refusal QTabBar never
      // sees the press and cannot switch.
      if (m->button() == Qt::LeftButton)
        return !AskChange(bar->tabAt(p));
    }
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(e)->button() == Qt::RightButton) {
      SendNotify(handle, NM_RCLICK);
      return true;
    }
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
      // Sent before the bar has handled the release; false then lets QTabBar finish it.
      SendNotify(handle, NM_CLICK);
      return false;
    }
    if (e->type() == QEvent::KeyPress) {
      auto *k = static_cast<QKeyEvent *>(e);
      int to = -1;
      if (k->key() == Qt::Key_Left)
        to = bar->currentIndex() - 1;
      else if (k->key() == Qt::Key_Right)
        to = bar->currentIndex() + 1;
      else
        return false;
      // An arrow at either end is swallowed without a question. With 3 tabs and the last one
      // current, Right gives 3, which equals the count.
      if (to < 0 || to >= bar->count())
        return true;
      // Quiet stays false here, so the signal sends TCN_SELCHANGE after the move.
      if (AskChange(to))
        bar->setCurrentIndex(to);
      return true;
    }
    if (e->type() == QEvent::Wheel)
      return true; // the wheel does not change tabs on Windows
    return false;
  }

  HWND handle;
  QTabBar *bar = nullptr;
  QFrame *frame = nullptr;
  std::vector<cTab> tabs;
  HIMAGELIST images = nullptr;
  // True while TabProc changes the bar, to silence currentChanged.
  bool quiet = false;
};

cTabControl *TabsOf(HWND h) { return WidgetAs<cTabControl>(Record(h)); }

// The index must already exist in both the bar and tabs; only the fields named in the mask are
// written.
void SetTab(cTabControl *t, int index, const TCITEM &item)
{
  if ((item.mask & TCIF_TEXT) && item.pszText)
    t->bar->setTabText(index, QString::fromUtf8(item.pszText)); // '&' marks a mnemonic on both sides
  if (item.mask & TCIF_IMAGE) {
    t->tabs[static_cast<size_t>(index)].image = item.iImage;
    t->bar->setTabIcon(index, ImageListIcon(t->images, item.iImage));
  }
  if (item.mask & TCIF_PARAM)
    t->tabs[static_cast<size_t>(index)].param = item.lParam;
}

LRESULT TabProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto r = Record(h);
  cTabControl *t = TabsOf(h);
  if (!r || !t)
    return r ? DefWindowProc(h, message, wParam, lParam) : 0;
  // Going through intptr_t keeps a -1 sent as WPARAM negative, so valid turns it down.
  const int index = static_cast<int>(static_cast<intptr_t>(wParam));
  const bool valid = index >= 0 && index < t->bar->count();
  switch (message) {
  case TCM_INSERTITEMA: {
    const auto *item = reinterpret_cast<const TCITEM *>(lParam);
    if (!item || index < 0)
      return -1;
    // An index past the end appends: 10 in a control of 3 tabs becomes 3.
    const int at = std::min(index, t->bar->count());
    // QTabBar makes the first inserted tab current by itself, which would otherwise be told as a
    // user's change.
    t->quiet = true;
    t->tabs.insert(t->tabs.begin() + at, cTab{});
    t->bar->insertTab(at, QString());
    t->quiet = false;
    SetTab(t, at, *item);
    // The first tab replaces the font-based strip height by the bar's own size hint, so strip and
    // frame are placed again.
    t->Layout();
    return at;
  }
  case TCM_SETITEMA:
  case TCM_GETITEMA: {
    auto *item = reinterpret_cast<TCITEM *>(lParam);
    if (!item || !valid)
      return 0;
    if (message == TCM_SETITEMA) {
      SetTab(t, index, *item);
      return 1;
    }
    if (item->mask & TCIF_TEXT)
      CopyOut(t->bar->tabText(index).toUtf8().toStdString(), item->pszText, item->cchTextMax);
    if (item->mask & TCIF_IMAGE)
      item->iImage = t->tabs[static_cast<size_t>(index)].image;
    if (item->mask & TCIF_PARAM)
      item->lParam = t->tabs[static_cast<size_t>(index)].param;
    return 1;
  }
  case TCM_DELETEITEM:
    if (!valid)
      return 0;
    // Removing the current tab makes Qt choose another one; that change stays silent.
    t->quiet = true;
    t->tabs.erase(t->tabs.begin() + index);
    t->bar->removeTab(index);
    t->quiet = false;
    return 1;
  case TCM_DELETEALLITEMS:
    t->quiet = true;
    while (t->bar->count())
      t->bar->removeTab(0);
    t->tabs.clear();
    t->quiet = false;
    return 1;
  case TCM_GETITEMCOUNT: return t->bar->count();
  case TCM_GETCURSEL:
  case TCM_GETCURFOCUS: return t->bar->currentIndex();
  case TCM_SETCURSEL: {
    const int old = t->bar->currentIndex();
    // An index outside the tabs leaves the selection alone. Otherwise the earlier index is
    // returned, which is -1 if no tab was current.
    if (!valid)
      return -1;
    t->quiet = true;
    t->bar->setCurrentIndex(index);
    t->quiet = false;
    return old;
  }
  case TCM_GETROWCOUNT: return 1;
  case TCM_GETITEMRECT: {
    auto *rect = reinterpret_cast<RECT *>(lParam);
    if (!rect || !valid)
      return 0;
    // The bar's coordinates are moved into the control's. QRect's right and bottom are the last
    // pixels inside while RECT's lie one beyond: a tab 50 wide at left 0 has right() 49 and gives
    // 50.
    const QRect q = t->bar->tabRect(index).translated(t->bar->pos());
    *rect = RECT{q.left(), q.top(), q.right() + 1, q.bottom() + 1};
    return 1;
  }
  case TCM_HITTEST: {
    auto *info = reinterpret_cast<TCHITTESTINFO *>(lParam);
    if (!info)
      return -1;
    const int at = t->bar->tabAt(QPoint(info->pt.x, info->pt.y) - t->bar->pos());
    info->flags = at >= 0 ? TCHT_ONITEMLABEL : TCHT_NOWHERE;
    return at;
  }
  case TCM_ADJUSTRECT: {
    auto *rect = reinterpret_cast<RECT *>(lParam);
    if (!rect)
      return 0;
    // The display area lies under the strip, inside a 2-pixel frame.
    const int strip = t->StripHeight();
    // Zero in wParam turns a window rectangle into its display area, nonzero does the reverse.
    // With strip 24, (0, 0, 200, 100) becomes (2, 25, 198, 98), and the reverse gives the first
    // rectangle back.
    const int sign = wParam ? -1 : 1;
    rect->left += sign * 2;
    rect->right -= sign * 2;
    rect->top += sign * (strip + 1);
    rect->bottom -= sign * 2;
    return 0;
  }
  case TCM_SETIMAGELIST: {
    const HIMAGELIST old = std::exchange(t->images, reinterpret_cast<HIMAGELIST>(lParam));
    // Icons already made come from the old list, so each is built again from the image index kept
    // in tabs. The old list is handed back to the caller and not destroyed.
    for (int i = 0; i < t->bar->count(); ++i)
      t->bar->setTabIcon(i, ImageListIcon(t->images, t->tabs[static_cast<size_t>(i)].image));
    return reinterpret_cast<LRESULT>(old);
  }
  case TCM_GETIMAGELIST: return reinterpret_cast<LRESULT>(t->images);
  case WM_STYLECHANGED:
    t->bar->setFocusPolicy((r->style & TCS_FOCUSNEVER) ? Qt::NoFocus : Qt::StrongFocus);
    return 0;
  default: return DefWindowProc(h, message, wParam, lParam);
  }
}

QWidget *MakeTabControl(const cRecordPtr &r, QWidget *parent)
{
  auto *t = new cTabControl(r->handle, parent);
  if (r->style & TCS_FOCUSNEVER)
    t->bar->setFocusPolicy(Qt::NoFocus);
  return t;
}

} // namespace

void RegisterTabControl() { RegisterBuiltinClass(WC_TABCONTROL, TabProc, cClassKind::Common, MakeTabControl); }

} // namespace mdlt::win::detail
