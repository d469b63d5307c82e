// The non-client parts a window of the layer draws inside its widget: the menu bar of a top-level
// window (SetMenu) and the window's own scroll bars (WS_HSCROLL, WS_VSCROLL). Both take their room
// from the client area, as on Windows: GetClientRect, WM_SIZE and the client coordinates of
// children and of the mouse leave them out.
//
// Menu bar: each popup is filled from the menu's items when it opens, after WM_INITMENUPOPUP went
// to the window, so the check and grey states the program sets there show; a chosen command
// reaches the window as WM_COMMAND (id, 0, 0), posted as Windows does once the menu has closed.
//
// Scroll bars: the owner hears of the user's action (WM_HSCROLL / WM_VSCROLL with an SB_* code, the
// position for SB_THUMBTRACK / SB_THUMBPOSITION, lParam 0) and sets the position; the thumb goes
// back to the program's position when the user lets go.
#include "WinCommonInternal.h"
#include "WinMenu.h"
#include "WinMenuInternal.h"
#include "WinPaintInternal.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace mdlt::win {

using namespace detail;

namespace {

struct cWindowBar {
  QScrollBar *widget = nullptr;
  bool shown = false;
  int minimum = 0, maximum = 100, page = 0, position = 0;
};

// What the bar shows of one item of its menu: a fill that would show the same again is skipped.
struct cBarItem {
  std::string text;
  UINT flags = 0, id = 0;
  HMENU submenu = nullptr;
  bool operator==(const cBarItem &) const = default;
};

struct cNonClient {
  QMenuBar *menuBar = nullptr;
  HMENU menu = nullptr;
  std::vector<cBarItem> shown; // the items the bar was last filled from
  cWindowBar bars[2]; // SB_HORZ, SB_VERT
  bool styleRead = false;
};

std::map<HWND, cNonClient> &NonClients()
{
  static std::map<HWND, cNonClient> parts;
  return parts;
}

cNonClient *PartsOf(HWND h, bool make)
{
  auto r = Record(h);
  if (!r)
    return nullptr;
  auto &all = NonClients();
  auto it = all.find(h);
  if (it == all.end()) {
    // Only windows of registered classes and dialogs draw their own scroll bars and menus.
    if (!make && !(r->style & (WS_HSCROLL | WS_VSCROLL)))
      return nullptr;
    if (r->cls->kind != cClassKind::Custom && r->cls->kind != cClassKind::Dialog)
      return nullptr;
    it = all.emplace(h, cNonClient{}).first;
  }
  cNonClient &n = it->second;
  if (!n.styleRead) {
    n.styleRead = true;
    n.bars[SB_HORZ].shown = r->style & WS_HSCROLL;
    n.bars[SB_VERT].shown = r->style & WS_VSCROLL;
  }
  return &n;
}

constexpr int kBarSize = 17; // SM_CXVSCROLL

void Notify(HWND h, int which, WORD code, int position)
{
  if (IsWindow(h))
    SendMessage(h, which == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(position)), 0);
}

// Qt's range ends where the last page starts; Windows' maximum includes the page.
void ShowBar(cWindowBar &b)
{
  if (!b.widget)
    return;
  const QSignalBlocker block(b.widget);
  b.widget->setPageStep(std::max(b.page, 1));
  b.widget->setRange(b.minimum, std::max(b.minimum, b.maximum - std::max(b.page - 1, 0)));
  b.widget->setValue(b.position);
  b.widget->setSliderPosition(b.position);
}

void MakeBarWidget(HWND h, int which)
{
  auto r = Record(h);
  cNonClient *n = PartsOf(h, true);
  if (!r || !r->widget || !n || n->bars[which].widget)
    return;
  auto *s = new QScrollBar(which == SB_VERT ? Qt::Vertical : Qt::Horizontal, r->widget.data());
  s->setTracking(false);
  s->setFocusPolicy(Qt::NoFocus);
  n->bars[which].widget = s;
  ShowBar(n->bars[which]);
  QObject::connect(s, &QScrollBar::actionTriggered, s, [h, which, s](int action) {
    if (WORD code = 0; ScrollCodeOfAction(action, code))
      Notify(h, which, code, 0);
    cNonClient *again = PartsOf(h, false);
    if (!again || s->isSliderDown())
      return;
    const QSignalBlocker block(s);
    s->setSliderPosition(again->bars[which].position);
  });
  QObject::connect(s, &QScrollBar::sliderMoved, s, [h, which](int position) { Notify(h, which, SB_THUMBTRACK, position); });
  QObject::connect(s, &QScrollBar::sliderReleased, s, [h, which, s] {
    Notify(h, which, SB_THUMBPOSITION, s->sliderPosition());
    Notify(h, which, SB_ENDSCROLL, 0);
    if (cNonClient *again = PartsOf(h, false)) {
      const QSignalBlocker block(s);
      s->setValue(again->bars[which].position);
    }
  });
}

void SendClientSize(HWND h)
{
  auto r = Record(h);
  if (!r || !r->widget || !r->created)
    return;
  // The surface of an OpenGL view takes the new client area before the window hears of it.
  detail::FitGlSurfaceToClient(h);
  RECT client;
  GetClientRect(h, &client);
  SendMessage(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
}

// ---------------------------------------------------------------------------------------------
// Menus shown with Qt, filled from the menu records each time they open.

void FillMenu(HWND window, QMenu *q, HMENU menu);

// An item that posts its command to the window once the menu has closed.
QAction *CommandAction(QWidget *owner, HWND window, const QString &text, bool enabled, UINT id)
{
  auto *a = new QAction(text, owner);
  a->setEnabled(enabled);
  QObject::connect(a, &QAction::triggered, a, [window, id] {
    PostMessage(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
  });
  owner->addAction(a);
  return a;
}

// The popups a bar or a menu made the last time it was filled: they go when it is filled again,
// else each refill (and each opening of a menu with submenus) would leave its popups behind as
// children of their owner until the window goes. One still open goes once it has closed.
constexpr const char *kMadePopup = "mdlt.madePopup";
QMenu *gOpening = nullptr; // the popup whose program is told it opens (it shows right after)

void LetGoOfPopups(QWidget *owner)
{
  for (QMenu *old : owner->findChildren<QMenu *>(Qt::FindDirectChildrenOnly)) {
    if (!old->property(kMadePopup).toBool())
      continue;
    old->setProperty(kMadePopup, false);
    if (old->isVisible() || old == gOpening)
      QObject::connect(old, &QMenu::aboutToHide, old, &QObject::deleteLater);
    else
      old->deleteLater();
  }
}

QMenu *AddPopup(HWND window, QWidget *owner, HMENU submenu, int position, const QString &title)
{
  auto *q = new QMenu(title, owner);
  q->setProperty(kMadePopup, true);
  QObject::connect(q, &QMenu::aboutToShow, q, [window, q, submenu, position] {
    // The program sets its checks and greys now, as on Windows.
    QMenu *const outer = gOpening;
    gOpening = q;
    SendMessage(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(submenu), MAKELPARAM(static_cast<WORD>(position), 0));
    gOpening = outer;
    FillMenu(window, q, submenu);
  });
  return q;
}

void FillMenu(HWND window, QMenu *q, HMENU menu)
{
  q->clear();
  LetGoOfPopups(q);
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    const auto item = GetMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION);
    if (!item)
      continue;
    if ((item->flags & MF_OWNERDRAW) && !item->submenu && AddOwnerDrawnMenuItem(q, window, menu, *item, [window](UINT id) {
          PostMessage(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
        }))
      continue;
    if (item->flags & MF_SEPARATOR) {
      q->addSeparator();
      continue;
    }
    // A tab separates the accelerator's text: QMenu shows it in its shortcut column, and no Qt
    // shortcut is made (the program's accelerator table is the only one).
    const QString text = QString::fromUtf8(item->text.c_str());
    const bool enabled = !(item->flags & (MF_GRAYED | MF_DISABLED));
    if (item->submenu) {
      QMenu *sub = AddPopup(window, q, item->submenu, i, text);
      sub->setEnabled(enabled);
      q->addMenu(sub);
      continue;
    }
    QAction *a = CommandAction(q, window, text, enabled, item->id);
    if (item->flags & MF_CHECKED) {
      a->setCheckable(true);
      a->setChecked(true);
    }
  }
}

void FillBar(HWND window, cNonClient &n)
{
  // The bar's entries are made from the items' texts, states, commands and popups alone (the
  // popups fill themselves as they open): when none of them changed, the bar stays as it is, and
  // Qt lays out its texts again only when they change.
  std::vector<cBarItem> items;
  const int count = GetMenuItemCount(n.menu);
  for (int i = 0; i < count; ++i) {
    auto item = GetMenuItem(n.menu, static_cast<UINT>(i), MF_BYPOSITION);
    if (item)
      items.push_back({std::move(item->text), item->flags, item->id, item->submenu});
    else
      items.push_back({"", MF_SEPARATOR, 0, nullptr});
  }
  if (items == n.shown && !n.shown.empty())
    return;
  n.shown = items;
  QMenuBar *bar = n.menuBar;
  bar->clear();
  LetGoOfPopups(bar);
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const cBarItem *item = &items[static_cast<size_t>(i)];
    if (item->flags & MF_SEPARATOR)
      continue;
    const QString text = QString::fromUtf8(item->text.c_str());
    const bool enabled = !(item->flags & (MF_GRAYED | MF_DISABLED));
    if (item->submenu) {
      QMenu *sub = AddPopup(window, bar, item->submenu, i, text);
      sub->setEnabled(enabled);
      // The bar's menu closes: WM_MENUSELECT with 0xFFFF and no menu, as Windows ends its loop.
      QObject::connect(sub, &QMenu::aboutToHide, sub, [window] {
        SendMessage(window, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
      });
      bar->addMenu(sub);
    } else {
      CommandAction(bar, window, text, enabled, item->id);
    }
  }
}

} // namespace

namespace detail {

cClientInsets ClientInsetsOf(HWND h)
{
  cClientInsets insets;
  cNonClient *n = PartsOf(h, false);
  if (!n)
    return insets;
  if (n->menuBar)
    insets.top = n->menuBar->sizeHint().height();
  if (n->bars[SB_VERT].shown)
    insets.right = kBarSize;
  if (n->bars[SB_HORZ].shown)
    insets.bottom = kBarSize;
  return insets;
}

void LayoutNonClient(HWND h)
{
  auto r = Record(h);
  cNonClient *n = PartsOf(h, false);
  if (!r || !r->widget || !n)
    return;
  QWidget *w = r->widget.data();
  const cClientInsets in = ClientInsetsOf(h);
  if (n->menuBar) {
    n->menuBar->setGeometry(0, 0, w->width(), in.top);
    n->menuBar->raise();
  }
  for (int which : {SB_HORZ, SB_VERT}) {
    cWindowBar &b = n->bars[which];
    if (b.shown && !b.widget)
      MakeBarWidget(h, which);
    if (!b.widget)
      continue;
    b.widget->setVisible(b.shown);
    if (which == SB_VERT)
      b.widget->setGeometry(w->width() - in.right, in.top, in.right, std::max(w->height() - in.top - in.bottom, 0));
    else
      b.widget->setGeometry(0, w->height() - in.bottom, std::max(w->width() - in.right, 0), in.bottom);
    b.widget->raise();
  }
}

void ForgetNonClient(HWND h) { NonClients().erase(h); }

int WindowScrollSetInfo(HWND h, int which, const SCROLLINFO *info)
{
  if ((which != SB_HORZ && which != SB_VERT) || !info)
    return 0;
  cNonClient *n = PartsOf(h, true);
  if (!n)
    return 0;
  cWindowBar &b = n->bars[which];
  if (info->fMask & SIF_RANGE) {
    b.minimum = info->nMin;
    b.maximum = std::max(info->nMin, info->nMax);
  }
  if (info->fMask & SIF_PAGE)
    b.page = static_cast<int>(std::min<UINT>(info->nPage, static_cast<UINT>(b.maximum - b.minimum + 1)));
  if (info->fMask & SIF_POS)
    b.position = info->nPos;
  // The position stays within the range less the page.
  b.position = std::clamp(b.position, b.minimum, std::max(b.minimum, b.maximum - std::max(b.page - 1, 0)));
  ShowBar(b);
  return b.position;
}

bool WindowScrollGetInfo(HWND h, int which, SCROLLINFO *info)
{
  if ((which != SB_HORZ && which != SB_VERT) || !info)
    return false;
  cNonClient *n = PartsOf(h, false);
  if (!n)
    return false; // Windows: a window without scroll bars has no scroll information
  const cWindowBar &b = n->bars[which];
  if (info->fMask & SIF_RANGE) {
    info->nMin = b.minimum;
    info->nMax = b.maximum;
  }
  if (info->fMask & SIF_PAGE)
    info->nPage = static_cast<UINT>(b.page);
  if (info->fMask & SIF_POS)
    info->nPos = b.position;
  if (info->fMask & SIF_TRACKPOS)
    info->nTrackPos = b.widget && b.widget->isSliderDown() ? b.widget->sliderPosition() : b.position;
  return true;
}

bool WindowScrollShow(HWND h, int which, bool show)
{
  cNonClient *n = PartsOf(h, true);
  auto r = Record(h);
  if (!n || !r)
    return false;
  bool changed = false;
  for (int bar : {SB_HORZ, SB_VERT}) {
    if (which != bar && which != SB_BOTH)
      continue;
    changed = changed || n->bars[bar].shown != show;
    n->bars[bar].shown = show;
    const DWORD flag = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    r->style = show ? (r->style | flag) : (r->style & ~flag);
  }
  LayoutNonClient(h);
  if (changed)
    SendClientSize(h);
  return true;
}

void WindowScrollUserAction(HWND h, int which, WORD code, int trackPosition)
{
  cNonClient *n = PartsOf(h, false);
  if (!n || (which != SB_HORZ && which != SB_VERT))
    return;
  const bool thumb = code == SB_THUMBTRACK || code == SB_THUMBPOSITION;
  Notify(h, which, code, thumb ? trackPosition : 0);
  if (code == SB_THUMBPOSITION)
    Notify(h, which, SB_ENDSCROLL, 0);
  if (cNonClient *again = PartsOf(h, false))
    ShowBar(again->bars[which]);
}

void ShowMenuBar(HWND h, HMENU menu)
{
  auto r = Record(h);
  if (!r || !r->widget || (r->style & WS_CHILD))
    return;
  cNonClient *n = PartsOf(h, true);
  if (!n)
    return;
  const int before = ClientInsetsOf(h).top;
  n->menu = menu;
  if (!menu) {
    delete n->menuBar;
    n->menuBar = nullptr;
    n->shown.clear();
  } else {
    if (!n->menuBar) {
      n->menuBar = new QMenuBar(r->widget.data());
      n->menuBar->setNativeMenuBar(false);
      n->menuBar->show();
    }
    FillBar(h, *n);
  }
  // The children keep their client positions under the bar.
  const int after = ClientInsetsOf(h).top;
  if (after != before)
    for (HWND child : GetChildWindows(h))
      if (auto c = Record(child); c && c->widget)
        c->widget->move(c->widget->pos() + QPoint(0, after - before));
  LayoutNonClient(h);
  if (after != before)
    SendClientSize(h);
}

bool MenuBarMnemonic(HWND h, WPARAM character)
{
  cNonClient *n = PartsOf(h, false);
  if (!n || !n->menuBar || character == 0 || character > 0x10FFFF)
    return false;
  const char32_t code = static_cast<char32_t>(character);
  const QString typed = QString::fromUcs4(&code, 1).toUpper();
  for (QAction *action : n->menuBar->actions()) {
    if (!action->isEnabled() || !action->isVisible())
      continue;
    // The mnemonic: the character after a single '&' ("&&" is a plain '&').
    const QString text = action->text();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
      if (text[i] != u'&')
        continue;
      if (text[i + 1] == u'&') {
        ++i;
        continue;
      }
      if (QString(text[i + 1]).toUpper() != typed)
        break;
      if (action->menu())
        n->menuBar->setActiveAction(action); // opens the popup
      else
        action->trigger();
      return true;
    }
  }
  return false;
}

void RedrawMenuBar(HWND h)
{
  cNonClient *n = PartsOf(h, false);
  if (n && n->menuBar && IsMenu(n->menu))
    FillBar(h, *n);
}

} // namespace detail

bool DrawMenuBar(HWND h)
{
  if (!IsWindow(h))
    return false;
  RedrawMenuBar(h);
  return true;
}

QWidget *MenuBarWidgetOf(HWND h)
{
  cNonClient *n = PartsOf(h, false);
  return n ? n->menuBar : nullptr;
}

} // namespace mdlt::win
