// The tree view ("SysTreeView32"): items behind handles that are never reused, inserted first,
// last, sorted or after a sibling, with texts, data, images and expanded / selected states.
//
// Windows asks the parent before the selection moves (TVN_SELCHANGING, nonzero refuses) and tells
// it afterwards (TVN_SELCHANGED), with the cause (TVC_BYMOUSE, TVC_BYKEYBOARD, TVC_UNKNOWN for the
// program's TVM_SELECTITEM); the user's expanding is asked and told likewise (TVN_ITEMEXPANDING /
// TVN_ITEMEXPANDED) while the program's TVM_EXPAND is silent; each deleted item is told
// (TVN_DELETEITEM), also when the window is destroyed. Each key pressed is told first (TVN_KEYDOWN).
#include "WinCommonInternal.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace mdlt::win::detail {

namespace {

// These roles keep, in column 0 of each item, what QTreeWidgetItem has no field for: its handle
// number, the program's lParam, the image indexes and the claimed child count.
constexpr int kHandleRole = Qt::UserRole + 1;
constexpr int kParamRole = Qt::UserRole + 2;
constexpr int kImageRole = Qt::UserRole + 3;
constexpr int kSelectedImageRole = Qt::UserRole + 4;
constexpr int kChildrenRole = Qt::UserRole + 5; // TVIF_CHILDREN given by the program

// The widget behind the control. TreeViewProc serves the program's messages and eventFilter the
// user's input; both move the caret through Select, which asks and tells the parent. Items are
// known outside by number only, through the items map, and quiet separates the program's expanding
// from the user's.
class cTreeView : public QTreeWidget {
public:
  cTreeView(HWND h, QWidget *parent) : QTreeWidget(parent), handle(h)
  {
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(true);
    // Mouse events arrive at the viewport, keys and focus changes at the tree itself, so the
    // filter is installed on both.
    viewport()->installEventFilter(this);
    installEventFilter(this);
    // Qt emits these after the item has changed, and for the program's changes as well;
    // UserExpanded sorts that out.
    QObject::connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) { UserExpanded(item, true); });
    QObject::connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) { UserExpanded(item, false); });
  }

  HTREEITEM HandleOf(const QTreeWidgetItem *item) const
  {
    return item ? reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(item->data(0, kHandleRole).toULongLong())) : nullptr;
  }
  // The handle is looked up and never turned into a pointer, so one whose item is gone gives null.
  QTreeWidgetItem *ItemOf(HTREEITEM h) const
  {
    auto it = items.find(reinterpret_cast<uintptr_t>(h));
    return it == items.end() ? nullptr : it->second;
  }

  // Writes only the fields the mask names, except hItem, which is always set. A null item gives a
  // null hItem and leaves the rest untouched, as Select needs when there is no old or new caret.
  void FillItem(QTreeWidgetItem *item, TVITEM *out, UINT mask)
  {
    out->hItem = HandleOf(item);
    if (!item)
      return;
    if (mask & TVIF_TEXT)
      CopyOut(item->text(0).toUtf8().toStdString(), out->pszText, out->cchTextMax);
    if (mask & TVIF_PARAM)
      out->lParam = static_cast<LPARAM>(item->data(0, kParamRole).toLongLong());
    if (mask & TVIF_IMAGE)
      out->iImage = item->data(0, kImageRole).toInt();
    if (mask & TVIF_SELECTEDIMAGE)
      out->iSelectedImage = item->data(0, kSelectedImageRole).toInt();
    // An item counts as a parent when it has children or when the program said so beforehand, to
    // add them later.
    if (mask & TVIF_CHILDREN)
      out->cChildren = item->childCount() > 0 || item->data(0, kChildrenRole).toInt() > 0 ? 1 : 0;
    // A stateMask of 0 is read as a request for all the bits.
    if (mask & TVIF_STATE)
      out->state = StateOf(item) & (out->stateMask ? out->stateMask : 0xFFFFFFFF);
  }
  // The selected bit follows the selected member and not Qt's own selection; bold has no field of
  // its own and is read from the font.
  UINT StateOf(QTreeWidgetItem *item) const
  {
    UINT s = 0;
    if (item == selected)
      s |= TVIS_SELECTED;
    if (item->isExpanded())
      s |= TVIS_EXPANDED;
    if (item->font(0).bold())
      s |= TVIS_BOLD;
    return s;
  }

  // Moves the caret (the selection) as Windows does; false when the parent refused.
  bool Select(QTreeWidgetItem *item, UINT action)
  {
    // Choosing the caret item again succeeds without any notification.
    if (item == selected)
      return true;
    NMTREEVIEW n;
    n.action = action;
    n.itemOld.mask = n.itemNew.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    FillItem(selected, &n.itemOld, n.itemOld.mask);
    FillItem(item, &n.itemNew, n.itemNew.mask);
    if (SendNotify(handle, TVN_SELCHANGING, &n.hdr) != 0)
      return false;
    // The handler may have destroyed the tree; nothing more is changed or sent then.
    if (!IsWindow(handle))
      return false;
    // Set before the second FillItem below, because StateOf compares against this member.
    selected = item;
    {
      const QSignalBlocker block(this);
      quiet = true;
      setCurrentItem(item);
      // With no item to go to, the highlight is cleared along with the current item.
      if (!item)
        clearSelection();
      quiet = false;
    }
    // A caret inside a closed branch would not be seen, so each closed ancestor is opened, from
    // the nearest up. Quiet keeps these openings from being told as the user's.
    if (item)
      for (QTreeWidgetItem *p = item->parent(); p; p = p->parent())
        if (!p->isExpanded()) {
          quiet = true;
          p->setExpanded(true);
          quiet = false;
        }
    // Filled a second time because the new item now has TVIS_SELECTED; itemOld keeps the state it
    // had before the move.
    FillItem(selected, &n.itemNew, n.itemNew.mask);
    SendNotify(handle, TVN_SELCHANGED, &n.hdr);
    return true;
  }

  // Called when Qt has already opened or closed the item. The parent's question therefore comes
  // after the fact, and a refusal is carried out by turning the item back.
  void UserExpanded(QTreeWidgetItem *item, bool expanded)
  {
    if (quiet)
      return;
    NMTREEVIEW n;
    n.action = expanded ? TVE_EXPAND : TVE_COLLAPSE;
    n.itemNew.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    FillItem(item, &n.itemNew, n.itemNew.mask);
    n.itemNew.state &= ~TVIS_EXPANDED; // the state before the change
    if (!expanded)
      n.itemNew.state |= TVIS_EXPANDED;
    if (SendNotify(handle, TVN_ITEMEXPANDING, &n.hdr) != 0) {
      // Without quiet, turning the item back would emit the opposite signal, enter this method
      // again and ask the parent a second time.
      quiet = true;
      item->setExpanded(!expanded);
      quiet = false;
      return;
    }
    // Filled again so that the second notification carries the state after the change, where the
    // first had the one before.
    FillItem(item, &n.itemNew, n.itemNew.mask);
    SendNotify(handle, TVN_ITEMEXPANDED, &n.hdr);
  }

  // Tells the parent of an item and its descendants going, children first, and forgets them.
  void Forget(QTreeWidgetItem *item)
  {
    for (int i = 0; i < item->childCount(); ++i)
      Forget(item->child(i));
    NMTREEVIEW n;
    n.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
    FillItem(item, &n.itemOld, n.itemOld.mask);
    SendNotify(handle, TVN_DELETEITEM, &n.hdr);
    // The entry goes only after the notification, so the handler can still use the handle to read
    // the item.
    items.erase(reinterpret_cast<uintptr_t>(HandleOf(item)));
    // The caret must not point at an item about to be deleted; it is dropped without a
    // TVN_SELCHANGED.
    if (selected == item)
      selected = nullptr;
  }

  bool eventFilter(QObject *obj, QEvent *e) override
  {
    if (obj == viewport() && e->type() == QEvent::MouseButtonPress) {
      auto *m = static_cast<QMouseEvent *>(e);
      const QPoint p = m->position().toPoint();
      // The event's position is relative to the viewport, while the subclass is given it relative
      // to the whole tree.
      const QPoint client = viewport()->mapTo(this, p);
      const UINT message = m->button() == Qt::LeftButton ? WM_LBUTTONDOWN : m->button() == Qt::RightButton ? WM_RBUTTONDOWN : 0;
      // Other buttons leave message at 0 and skip this. True means the press was dealt with there,
      // so neither the caret nor Qt gets it.
      if (message && RouteMouseToSubclass(handle, message, 0, client))
        return true;
      QTreeWidgetItem *item = itemAt(p);
      if (m->button() == Qt::LeftButton && item) {
        // Clicks on the expand button do not move the caret.
        const QRect rect = visualItemRect(item);
        // An item's rectangle begins after its indentation and button. If it starts at x 40, a
        // press at 25 is on the button side and one at 45 is on the item.
        if (p.x() >= rect.left()) {
          Select(item, TVC_BYMOUSE);
          return false;
        }
      }
      return m->button() == Qt::LeftButton && item; // the expand button: Qt expands, we select nothing
    }
    if (obj == viewport() && e->type() == QEvent::MouseButtonRelease) {
      auto *m = static_cast<QMouseEvent *>(e);
      if (m->button() == Qt::LeftButton)
        SendNotify(handle, NM_CLICK);
      else if (m->button() == Qt::RightButton)
        SendNotify(handle, NM_RCLICK);
      return false;
    }
    if (obj == viewport() && e->type() == QEvent::MouseButtonDblClick) {
      if (static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton)
        SendNotify(handle, NM_DBLCLK);
      return false;
    }
    if (obj == this && e->type() == QEvent::KeyPress) {
      auto *k = static_cast<QKeyEvent *>(e);
      // A key without a virtual key code gives 0 and is not told to the parent, but is still
      // handled below.
      if (const int vk = VirtualKeyOf(k->key(), k->modifiers())) {
        NMTVKEYDOWN n;
        n.wVKey = static_cast<WORD>(vk);
        SendNotify(handle, TVN_KEYDOWN, &n.hdr);
        if (!Record(handle))
          return true; // the parent closed the tree
      }
      // Without a caret, movement starts from Qt's current item.
      QTreeWidgetItem *from = selected ? selected : currentItem();
      QTreeWidgetItem *to = nullptr;
      switch (k->key()) {
      case Qt::Key_Up: to = from ? itemAbove(from) : nullptr; break;
      // With nothing to start from, Down goes to the first item. At the last row itemBelow gives
      // null, so the key is left to Qt.
      case Qt::Key_Down: to = from ? itemBelow(from) : topLevelItem(0); break;
      case Qt::Key_Home: to = topLevelItem(0); break;
      default: break;
      }
      // The key is consumed after the move, or Qt would move its current item once more. Keys
      // without a target here, such as Left and Right, go on to Qt.
      if (to) {
        Select(to, TVC_BYKEYBOARD);
        scrollToItem(to);
        return true;
      }
      if (k->key() == Qt::Key_Return)
        SendNotify(handle, NM_RETURN);
      return false;
    }
    if (obj == this && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) {
      SendNotify(handle, e->type() == QEvent::FocusIn ? NM_SETFOCUS : NM_KILLFOCUS);
      return false;
    }
    return false;
  }

  HWND handle;
  // From handle number to item. InsertItem adds the entry and Forget removes it, so each way of
  // deleting an item has to pass through Forget.
  std::unordered_map<uintptr_t, QTreeWidgetItem *> items;
  // Counts up only, so the first handle is 0x100 and the second 0x101, and a deleted item's number
  // does not come back.
  uintptr_t next = 0x100;
  // The caret as the parent knows it, changed by Select and cleared when its item goes.
  QTreeWidgetItem *selected = nullptr;
  HIMAGELIST images = nullptr;
  // True while the code itself opens, closes, inserts or deletes items, so that UserExpanded sends
  // nothing.
  bool quiet = false;
};

cTreeView *TreeOf(HWND h) { return WidgetAs<cTreeView>(Record(h)); }

// Shared by insertion and TVM_SETITEMA: a part whose mask bit is missing keeps its value, and so
// does the text when its pointer is null.
void SetItemParts(cTreeView *t, QTreeWidgetItem *item, const TVITEM &in)
{
  if ((in.mask & TVIF_TEXT) && in.pszText)
    item->setText(0, QString::fromUtf8(in.pszText));
  if (in.mask & TVIF_PARAM)
    item->setData(0, kParamRole, QVariant::fromValue<qlonglong>(in.lParam));
  if (in.mask & TVIF_IMAGE) {
    // The index is stored beside the icon because TVM_GETITEMA returns it and a new image list
    // needs it to build the icon again.
    item->setData(0, kImageRole, in.iImage);
    item->setIcon(0, ImageListIcon(t->images, in.iImage));
  }
  if (in.mask & TVIF_SELECTEDIMAGE)
    item->setData(0, kSelectedImageRole, in.iSelectedImage);
  if (in.mask & TVIF_CHILDREN) {
    item->setData(0, kChildrenRole, in.cChildren);
    // A nonzero count shows the expand button even on an item without children, so a program can
    // wait to add them until the user opens it.
    item->setChildIndicatorPolicy(in.cChildren ? QTreeWidgetItem::ShowIndicator
                                               : QTreeWidgetItem::DontShowIndicatorWhenChildless);
  }
  if (in.mask & TVIF_STATE) {
    // Only bits named in stateMask are changed: TVIS_BOLD in state alone does nothing.
    if (in.stateMask & TVIS_BOLD) {
      QFont f = item->font(0);
      f.setBold(in.state & TVIS_BOLD);
      item->setFont(0, f);
    }
    if (in.stateMask & TVIS_EXPANDED) {
      t->quiet = true;
      item->setExpanded(in.state & TVIS_EXPANDED);
      t->quiet = false;
    }
  }
}

// Returns the new handle, or null when the record, the parent or the sibling does not hold. These
// checks come before the item is made, so a failure leaves the tree as it was.
HTREEITEM InsertItem(cTreeView *t, const TVINSERTSTRUCT *in)
{
  if (!in)
    return nullptr;
  QTreeWidgetItem *parent = nullptr;
  // Null and TVI_ROOT both mean the top level; any other handle has to be a living item.
  if (in->hParent && in->hParent != TVI_ROOT) {
    parent = t->ItemOf(in->hParent);
    if (!parent)
      return nullptr;
  }
  const int count = parent ? parent->childCount() : t->topLevelItemCount();
  auto childAt = [&](int i) { return parent ? parent->child(i) : t->topLevelItem(i); };
  const QString text = QString::fromUtf8((in->item.mask & TVIF_TEXT) && in->item.pszText ? in->item.pszText : "");
  int at = count;
  if (in->hInsertAfter == TVI_FIRST) {
    at = 0;
  } else if (in->hInsertAfter == TVI_SORT) {
    // Windows places the item before the first sibling whose text sorts after it (any case).
    at = 0;
    // Equal texts count as smaller, so a new item goes behind its equals. Among "Apple", "bean"
    // and "Cat", the text "BEAN" passes the first two and lands at 2.
    while (at < count && childAt(at)->text(0).compare(text, Qt::CaseInsensitive) <= 0)
      ++at;
  } else if (in->hInsertAfter && in->hInsertAfter != TVI_LAST) {
    QTreeWidgetItem *after = t->ItemOf(in->hInsertAfter);
    // The sibling must lie under the same parent, or its index would mean nothing in this list.
    if (!after || after->parent() != parent)
      return nullptr;
    at = (parent ? parent->indexOfChild(after) : t->indexOfTopLevelItem(after)) + 1;
  }
  auto *item = new QTreeWidgetItem;
  const uintptr_t h = t->next++;
  item->setData(0, kHandleRole, QVariant::fromValue<qulonglong>(h));
  // An insertion without TVIF_PARAM reads back as 0.
  item->setData(0, kParamRole, QVariant::fromValue<qlonglong>(0));
  item->setText(0, text);
  t->items[h] = item;
  t->quiet = true;
  if (parent)
    parent->insertChild(at, item);
  else
    t->insertTopLevelItem(at, item);
  t->quiet = false;
  // The text is already set, so its bit is dropped. The other parts wait until the item is in the
  // tree, because setExpanded has no effect on an item that belongs to no view.
  TVITEM rest = in->item;
  rest.mask &= ~TVIF_TEXT;
  SetItemParts(t, item, rest);
  return reinterpret_cast<HTREEITEM>(h);
}

// The first switch answers relations that need no starting item; those in the second are relative
// to item and give null without one.
QTreeWidgetItem *NextOf(cTreeView *t, QTreeWidgetItem *item, UINT relation)
{
  switch (relation) {
  case TVGN_ROOT: return t->topLevelItem(0);
  case TVGN_CARET: return t->selected;
  // The first visible item is the one under a point just inside the viewport's corner; if none is
  // there, the first top-level item stands in.
  case TVGN_FIRSTVISIBLE: return t->itemAt(QPoint(2, 2)) ? t->itemAt(QPoint(2, 2)) : t->topLevelItem(0);
  default: break;
  }
  if (!item)
    return nullptr;
  QTreeWidgetItem *parent = item->parent();
  const int index = parent ? parent->indexOfChild(item) : t->indexOfTopLevelItem(item);
  const int count = parent ? parent->childCount() : t->topLevelItemCount();
  switch (relation) {
  case TVGN_NEXT: return index + 1 < count ? (parent ? parent->child(index + 1) : t->topLevelItem(index + 1)) : nullptr;
  case TVGN_PREVIOUS: return index > 0 ? (parent ? parent->child(index - 1) : t->topLevelItem(index - 1)) : nullptr;
  case TVGN_PARENT: return parent;
  case TVGN_CHILD: return item->childCount() ? item->child(0) : nullptr;
  case TVGN_NEXTVISIBLE: return t->itemBelow(item);
  case TVGN_PREVIOUSVISIBLE: return t->itemAbove(item);
  default: return nullptr;
  }
}

// Counts the item itself and everything below it, open or closed: an item with two childless
// children gives 3.
int CountItems(QTreeWidgetItem *item)
{
  int n = 1;
  for (int i = 0; i < item->childCount(); ++i)
    n += CountItems(item->child(i));
  return n;
}

void DeleteItem(cTreeView *t, QTreeWidgetItem *item)
{
  // Forget comes first, since it reads the handle, the data and the children, which the delete
  // destroys.
  t->Forget(item);
  t->quiet = true;
  delete item; // takes its children with it
  t->quiet = false;
}

LRESULT TreeViewProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto r = Record(h);
  cTreeView *t = TreeOf(h);
  if (!r || !t)
    return r ? DefWindowProc(h, message, wParam, lParam) : 0;
  const auto target = reinterpret_cast<HTREEITEM>(lParam);
  switch (message) {
  case TVM_INSERTITEMA: return reinterpret_cast<LRESULT>(InsertItem(t, reinterpret_cast<const TVINSERTSTRUCT *>(lParam)));
  case TVM_DELETEITEM: {
    if (!target || target == TVI_ROOT) {
      // Tested before each item because a TVN_DELETEITEM handler may destroy the window.
      while (t->topLevelItemCount() && IsWindow(h))
        DeleteItem(t, t->topLevelItem(0));
      return 1;
    }
    QTreeWidgetItem *item = t->ItemOf(target);
    if (!item)
      return 0;
    if (t->selected == item || (t->selected && item->isSelected())) {
      t->selected = nullptr;
    }
    DeleteItem(t, item);
    return 1;
  }
  case TVM_GETITEMA:
  case TVM_SETITEMA: {
    auto *item = reinterpret_cast<TVITEM *>(lParam);
    QTreeWidgetItem *node = item ? t->ItemOf(item->hItem) : nullptr;
    if (!node)
      return 0;
    if (message == TVM_GETITEMA)
      t->FillItem(node, item, item->mask);
    else
      SetItemParts(t, node, *item);
    return 1;
  }
  // An unknown or null handle is passed on as a null item, which still works for the root, caret
  // and first visible relations; no result comes back as 0.
  case TVM_GETNEXTITEM: return reinterpret_cast<LRESULT>(t->HandleOf(NextOf(t, t->ItemOf(target), static_cast<UINT>(wParam))));
  case TVM_SELECTITEM: {
    if (wParam != TVGN_CARET && wParam != TVGN_FIRSTVISIBLE && wParam != TVGN_DROPHILITE)
      return 0;
    QTreeWidgetItem *item = target ? t->ItemOf(target) : nullptr;
    // A null handle means no selection and is allowed, whereas a handle that is not found fails.
    if (target && !item)
      return 0;
    if (wParam == TVGN_FIRSTVISIBLE) {
      if (item)
        t->scrollToItem(item, QAbstractItemView::PositionAtTop);
      return 1;
    }
    if (wParam == TVGN_DROPHILITE)
      return 1;
    return t->Select(item, TVC_UNKNOWN) ? 1 : 0;
  }
  case TVM_EXPAND: {
    QTreeWidgetItem *item = t->ItemOf(target);
    if (!item)
      return 0;
    const UINT action = static_cast<UINT>(wParam) & 3;
    // Toggling becomes an expand for a closed item and a collapse for an open one.
    const bool expand = action == TVE_EXPAND || (action == TVE_TOGGLE && !item->isExpanded());
    if (expand && item->childCount() == 0)
      return 0; // nothing to expand
    t->quiet = true;
    item->setExpanded(expand);
    t->quiet = false;
    return 1;
  }
  case TVM_GETCOUNT: {
    int n = 0;
    for (int i = 0; i < t->topLevelItemCount(); ++i)
      n += CountItems(t->topLevelItem(i));
    return n;
  }
  case TVM_ENSUREVISIBLE: {
    QTreeWidgetItem *item = t->ItemOf(target);
    if (!item)
      return 0;
    t->scrollToItem(item);
    return 1;
  }
  case TVM_SORTCHILDREN: {
    QTreeWidgetItem *item = target && target != TVI_ROOT ? t->ItemOf(target) : nullptr;
    if (item)
      item->sortChildren(0, Qt::AscendingOrder);
    else
      t->sortItems(0, Qt::AscendingOrder);
    return 1;
  }
  case TVM_SETIMAGELIST: {
    const HIMAGELIST old = std::exchange(t->images, reinterpret_cast<HIMAGELIST>(lParam));
    // 16 by 16 is only a starting value: without a size from the list, the tree keeps its present
    // icon size.
    int cx = 16, cy = 16;
    if (ImageList_GetIconSize(t->images, &cx, &cy))
      t->setIconSize(QSize(cx, cy));
    for (auto &[handle, item] : t->items)
      if (item->data(0, kImageRole).isValid())
        item->setIcon(0, ImageListIcon(t->images, item->data(0, kImageRole).toInt()));
    return reinterpret_cast<LRESULT>(old);
  }
  case TVM_GETITEMRECT: {
    auto *rect = reinterpret_cast<RECT *>(lParam);
    if (!rect)
      return 0;
    HTREEITEM which;
    // On input the caller's rectangle carries the item's handle in its first bytes. It is copied
    // out before the same memory is overwritten with the answer.
    std::memcpy(&which, rect, sizeof which);
    QTreeWidgetItem *item = t->ItemOf(which);
    if (!item)
      return 0;
    QRect v = t->visualItemRect(item);
    // An item hidden in a closed branch has no rectangle, so the call fails and the caller's
    // memory keeps the handle.
    if (!v.isValid())
      return 0;
    // Zero in wParam asks for the whole row across the viewport, nonzero for the item's own part
    // only.
    if (!wParam)
      v = QRect(0, v.top(), t->viewport()->width(), v.height());
    // Moved from the viewport to the tree's coordinates, then made exclusive: a row 18 high at top
    // 36 has bottom() 53 and gives 54.
    v.translate(t->viewport()->mapTo(t, QPoint(0, 0)));
    *rect = RECT{v.left(), v.top(), v.right() + 1, v.bottom() + 1};
    return 1;
  }
  case TVM_HITTEST: {
    auto *info = reinterpret_cast<TVHITTESTINFO *>(lParam);
    if (!info)
      return 0;
    // The opposite shift to the one in TVM_GETITEMRECT, as itemAt expects viewport coordinates.
    const QPoint p = QPoint(info->pt.x, info->pt.y) - t->viewport()->mapTo(t, QPoint(0, 0));
    QTreeWidgetItem *item = t->itemAt(p);
    info->hItem = t->HandleOf(item);
    info->flags = item ? TVHT_ONITEMLABEL : TVHT_NOWHERE;
    return reinterpret_cast<LRESULT>(info->hItem);
  }
  case WM_DESTROY:
    // Items are deleted one by one here, before the default handling, so that the parent is still
    // told of each.
    while (t->topLevelItemCount() && IsWindow(h))
      DeleteItem(t, t->topLevelItem(0));
    return DefWindowProc(h, message, wParam, lParam);
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN:
  case WM_KEYDOWN:
    // The message is only marked on the record and not given to DefWindowProc; the work on presses
    // and keys is in eventFilter.
    r->passToNative = true;
    return 0;
  default: return DefWindowProc(h, message, wParam, lParam);
  }
}

void ApplyTreeStyle(const cRecordPtr &r, cTreeView *t)
{
  // Top-level items get an expand button only with TVS_LINESATROOT; deeper ones have it
  // regardless.
  t->setRootIsDecorated(r->style & TVS_LINESATROOT);
  t->setItemsExpandable(true);
}

QWidget *MakeTreeView(const cRecordPtr &r, QWidget *parent)
{
  auto *t = new cTreeView(r->handle, parent);
  ApplyTreeStyle(r, t);
  return t;
}

} // namespace

void RegisterTreeView() { RegisterBuiltinClass(WC_TREEVIEW, TreeViewProc, cClassKind::Common, MakeTreeView); }

} // namespace mdlt::win::detail
