// The list view ("SysListView32"): items with sub-item texts, item data, images and states,
// columns, report and icon modes. The items live in one Qt model shown by a tree view (report,
// list and small-icon modes) or a list view in icon mode; both share the selection.
//
// Windows tells the parent every change of an item's state, whoever made it (LVN_ITEMCHANGED with
// the old and new state), and every insertion and deletion (LVN_INSERTITEM, LVN_DELETEITEM after
// LVN_DELETEALLITEMS unless the parent answers it nonzero), also when the window is destroyed.
#include "WinCommonInternal.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QPainter>
#include <QPointer>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>
#include <map>

namespace mdlt::win::detail {

namespace {

constexpr int kParamRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
constexpr int kStateRole = Qt::UserRole + 3; // the state last told the parent

// Draws the cells with the colours the parent gave through NM_CUSTOMDRAW, and the grid lines of
// LVS_EX_GRIDLINES around each cell. The parent is never asked from here: Qt's paint event runs no
// program code (a question asked there could not wait for its answer); the list view asks outside
// it, after each paint, and paints again when an answer changed (cListView::AskColours).
class cGridDelegate : public QStyledItemDelegate {
public:
  struct cCellColours {
    COLORREF text = CLR_DEFAULT, background = CLR_DEFAULT;
    bool operator==(const cCellColours &) const = default;
  };
  using cColourTable = std::map<std::pair<int, int>, cCellColours>; // (row, column)

  explicit cGridDelegate(QObject *parent) : QStyledItemDelegate(parent) {}
  void paint(QPainter *p, const QStyleOptionViewItem &given, const QModelIndex &index) const override
  {
    QStyleOptionViewItem option = given;
    if (!(option.state & QStyle::State_Selected)) {
      const auto cell = colours.find({index.row(), index.column()});
      if (cell != colours.end()) {
        if (cell->second.text != CLR_DEFAULT)
          option.palette.setColor(QPalette::Text, ColourOf(cell->second.text));
        if (cell->second.background != CLR_DEFAULT && cell->second.background != CLR_NONE)
          p->fillRect(option.rect, ColourOf(cell->second.background));
      }
    }
    QStyledItemDelegate::paint(p, option, index);
    if (!on)
      return;
    p->save();
    p->setPen(option.palette.color(QPalette::Midlight));
    p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    p->drawLine(option.rect.topRight(), option.rect.bottomRight());
    p->restore();
  }

  bool on = false;
  cColourTable colours; // the parent's last answers for the cells shown
};

class cListView : public QWidget {
public:
  cListView(HWND h, QWidget *parent) : QWidget(parent), handle(h)
  {
    model.setColumnCount(1);
    report = new QTreeView(this);
    icons = new QListView(this);
    for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(report), static_cast<QAbstractItemView *>(icons)})
      v->setModel(&model);
    icons->setSelectionModel(report->selectionModel());
    grid = new cGridDelegate(report);
    report->setItemDelegate(grid);
    report->setRootIsDecorated(false);
    report->setItemsExpandable(false);
    report->setUniformRowHeights(true);
    report->setSelectionBehavior(QAbstractItemView::SelectRows);
    report->setEditTriggers(QAbstractItemView::NoEditTriggers);
    icons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    icons->setViewMode(QListView::IconMode);
    icons->setResizeMode(QListView::Adjust);
    icons->setMovement(QListView::Static);
    report->header()->setStretchLastSection(false);
    report->header()->setMinimumSectionSize(0); // any width the program gives, as on Windows
    report->header()->setSectionsMovable(false);
    report->header()->setSectionResizeMode(QHeaderView::Interactive);
    report->header()->setSectionsClickable(true);
    // A list that has lost the focus shows its selection in the button face colour with the text
    // in its own colour (LVS_SHOWSELALWAYS), not a light highlight under white text.
    for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(report), static_cast<QAbstractItemView *>(icons)}) {
      QPalette p = v->palette();
      p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Button));
      p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::Text));
      v->setPalette(p);
    }
    stack = new QStackedLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(report);
    stack->addWidget(icons);
    for (QAbstractItemView *v : Views()) {
      v->viewport()->installEventFilter(this);
      v->installEventFilter(this);
    }
    QObject::connect(report->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { StatesChanged(); });
    QObject::connect(report->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { StatesChanged(); });
    // A check box flipped by the user changes the item's state image.
    QObject::connect(&model, &QStandardItemModel::itemChanged, this, [this](QStandardItem *item) {
      if ((extended & LVS_EX_CHECKBOXES) && item->column() == 0)
        StatesChanged();
    });
    QObject::connect(report->header(), &QHeaderView::sectionClicked, this, [this](int column) {
      NMLISTVIEW n;
      n.iItem = -1;
      n.iSubItem = column;
      SendNotify(handle, LVN_COLUMNCLICK, &n.hdr);
    });
  }

  std::vector<QAbstractItemView *> Views() { return {report, icons}; }
  QAbstractItemView *Current() { return stack->currentIndex() == 0 ? static_cast<QAbstractItemView *>(report) : icons; }

  int Count() const { return model.rowCount(); }
  bool Valid(int i) const { return i >= 0 && i < model.rowCount(); }

  UINT StateNow(int row) const
  {
    UINT s = 0;
    const QModelIndex index = model.index(row, 0);
    if (report->selectionModel()->isSelected(index) || report->selectionModel()->isRowSelected(row))
      s |= LVIS_SELECTED;
    if (report->selectionModel()->currentIndex().isValid() && report->selectionModel()->currentIndex().row() == row)
      s |= LVIS_FOCUSED;
    if (extended & LVS_EX_CHECKBOXES)
      s |= INDEXTOSTATEIMAGEMASK(model.item(row, 0)->checkState() == Qt::Checked ? 2 : 1);
    return s;
  }
  UINT StateTold(int row) const { return model.item(row, 0)->data(kStateRole).toUInt(); }

  // Tells the parent every item whose state differs from the one last told.
  void StatesChanged()
  {
    if (quiet)
      return;
    for (int row = 0; row < Count(); ++row) {
      const UINT now = StateNow(row), old = StateTold(row);
      if (now == old)
        continue;
      model.item(row, 0)->setData(now, kStateRole);
      NMLISTVIEW n;
      n.iItem = row;
      n.uNewState = now;
      n.uOldState = old;
      n.uChanged = LVIF_STATE;
      n.lParam = model.item(row, 0)->data(kParamRole).toLongLong();
      SendNotify(handle, LVN_ITEMCHANGED, &n.hdr);
      if (!IsWindow(handle))
        return;
    }
  }
  void RememberStates()
  {
    for (int row = 0; row < Count(); ++row)
      model.item(row, 0)->setData(StateNow(row), kStateRole);
  }

  QPoint ViewportOffset(QAbstractItemView *v) const { return v->viewport()->mapTo(this, QPoint(0, 0)); }

  // The item and column under a client point; -1 for none.
  std::pair<int, int> HitTest(QPoint client)
  {
    QAbstractItemView *v = Current();
    const QModelIndex index = v->indexAt(client - ViewportOffset(v));
    if (!index.isValid())
      return {-1, -1};
    return {index.row(), index.column()};
  }

  QRect CellRect(int row, int column)
  {
    QAbstractItemView *v = Current();
    const QRect r = v->visualRect(model.index(row, std::clamp(column, 0, model.columnCount() - 1)));
    return r.translated(ViewportOffset(v));
  }

  UINT KeyFlags() const
  {
    UINT f = 0;
    if (GetKeyState(VK_MENU) < 0)
      f |= 1;
    if (GetKeyState(VK_CONTROL) < 0)
      f |= 2;
    if (GetKeyState(VK_SHIFT) < 0)
      f |= 4;
    return f;
  }

  void Activate(UINT code, QPoint client)
  {
    NMITEMACTIVATE n;
    const auto [row, column] = HitTest(client);
    n.iItem = row;
    n.iSubItem = std::max(column, 0);
    n.ptAction = POINT{client.x(), client.y()};
    n.uKeyFlags = KeyFlags();
    if (row >= 0)
      n.lParam = model.item(row, 0)->data(kParamRole).toLongLong();
    SendNotify(handle, code, &n.hdr);
  }

  bool eventFilter(QObject *obj, QEvent *e) override
  {
    const bool viewport = obj == report->viewport() || obj == icons->viewport();
    switch (e->type()) {
    case QEvent::Paint:
      // Each painting has the parent asked again about the cells shown, once it is over.
      if (obj == report->viewport() && !askQueued) {
        askQueued = true;
        QPointer<cListView> self(this);
        RunLater([self] {
          if (self)
            self->AskColours();
        });
      }
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      if (!viewport)
        return false;
      auto *m = static_cast<QMouseEvent *>(e);
      const QPoint client = static_cast<QWidget *>(obj)->mapTo(this, m->position().toPoint());
      const bool dbl = e->type() == QEvent::MouseButtonDblClick;
      WPARAM keys = (m->buttons() & Qt::LeftButton ? MK_LBUTTON : 0) | (m->buttons() & Qt::RightButton ? MK_RBUTTON : 0) |
                    (m->modifiers() & Qt::ShiftModifier ? MK_SHIFT : 0) |
                    (m->modifiers() & Qt::ControlModifier ? MK_CONTROL : 0);
      const UINT message = m->button() == Qt::LeftButton ? (dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN)
                           : m->button() == Qt::RightButton ? (dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN)
                                                           : 0;
      if (message && RouteMouseToSubclass(handle, message, keys, client))
        return true;
      if (dbl && m->button() == Qt::LeftButton) {
        pendingDouble = true;
      }
      return false;
    }
    case QEvent::MouseButtonRelease: {
      if (!viewport)
        return false;
      auto *m = static_cast<QMouseEvent *>(e);
      const QPoint client = static_cast<QWidget *>(obj)->mapTo(this, m->position().toPoint());
      if (m->button() == Qt::LeftButton) {
        Activate(pendingDouble ? NM_DBLCLK : NM_CLICK, client);
        pendingDouble = false;
      } else if (m->button() == Qt::RightButton) {
        Activate(NM_RCLICK, client);
      }
      return false;
    }
    case QEvent::KeyPress: {
      if (viewport)
        return false;
      auto *k = static_cast<QKeyEvent *>(e);
      const int vk = VirtualKeyOf(k->key(), k->modifiers());
      if (IsSubclassed(Record(handle)) && vk) {
        auto r = Record(handle);
        r->passToNative = false;
        SendMessage(handle, WM_KEYDOWN, static_cast<WPARAM>(vk), 1);
        auto again = Record(handle);
        if (!again || !again->passToNative)
          return true;
      }
      if (vk) {
        NMLVKEYDOWN n;
        n.wVKey = static_cast<WORD>(vk);
        SendNotify(handle, LVN_KEYDOWN, &n.hdr);
        if (vk == VK_RETURN)
          SendNotify(handle, NM_RETURN);
      }
      return false;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      if (viewport)
        return false;
      SendMessage(handle, e->type() == QEvent::FocusIn ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
      SendNotify(handle, e->type() == QEvent::FocusIn ? NM_SETFOCUS : NM_KILLFOCUS);
      return false;
    default: return false;
    }
  }

  // Asks the parent for the colours of the cells shown, as Windows asks when it paints them: the
  // whole paint (CDDS_PREPAINT), then each item when it answered CDRF_NOTIFYITEMDRAW (the item's
  // question with its first cell), then each cell of an item that answered CDRF_NOTIFYSUBITEMDRAW.
  // Runs from the event loop, so a handler may open a box and gets the user's answer; a paint
  // meanwhile asks again once this pass is over. Paints again when an answer changed.
  void AskColours()
  {
    askQueued = false;
    if (asking) {
      askAgain = true;
      return;
    }
    QPointer<cListView> self(this);
    asking = true;
    cGridDelegate::cColourTable answers;
    do {
      askAgain = false;
      answers.clear();
      QWidget *viewport = report->viewport();
      NMLVCUSTOMDRAW n;
      n.nmcd.dwDrawStage = CDDS_PREPAINT;
      n.nmcd.rc = RECT{0, 0, viewport->width(), viewport->height()};
      const bool notifyItems = SendNotify(handle, NM_CUSTOMDRAW, &n.nmcd.hdr) & CDRF_NOTIFYITEMDRAW;
      if (Gone(self))
        return;
      const QColor textColour = report->palette().color(QPalette::Text);
      const QColor baseColour = report->palette().color(QPalette::Base);
      for (int row = 0; notifyItems && row < model.rowCount() && !askAgain; ++row) {
        const QRect line = report->visualRect(model.index(row, 0));
        if (line.bottom() < 0)
          continue;
        if (line.top() >= viewport->height())
          break;
        const LPARAM param = static_cast<LPARAM>(model.item(row, 0)->data(kParamRole).toLongLong());
        bool notifySubItems = false;
        cGridDelegate::cCellColours item;
        for (int column = 0; column < model.columnCount(); ++column) {
          const QRect cell = report->visualRect(model.index(row, column));
          NMLVCUSTOMDRAW c;
          c.nmcd.dwItemSpec = static_cast<uintptr_t>(row);
          c.nmcd.lItemlParam = param;
          c.nmcd.rc = RECT{cell.left(), cell.top(), cell.right() + 1, cell.bottom() + 1};
          if (column == 0) {
            c.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
            c.clrText = ColourRefOf(textColour);
            c.clrTextBk = ColourRefOf(baseColour);
            notifySubItems = SendNotify(handle, NM_CUSTOMDRAW, &c.nmcd.hdr) & CDRF_NOTIFYSUBITEMDRAW;
            if (Gone(self))
              return;
            item = {c.clrText, c.clrTextBk};
          }
          cGridDelegate::cCellColours colours = item;
          if (notifySubItems) {
            c.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
            c.iSubItem = column;
            c.clrText = item.text;
            c.clrTextBk = item.background;
            SendNotify(handle, NM_CUSTOMDRAW, &c.nmcd.hdr);
            if (Gone(self))
              return;
            colours = {c.clrText, c.clrTextBk};
          }
          // The colours the list would use anyway are no answer.
          if (colours.text == ColourRefOf(textColour))
            colours.text = CLR_DEFAULT;
          if (colours.background == ColourRefOf(baseColour))
            colours.background = CLR_DEFAULT;
          if (colours != cGridDelegate::cCellColours{})
            answers[{row, column}] = colours;
        }
      }
    } while (askAgain);
    asking = false;
    if (answers != grid->colours) {
      grid->colours = std::move(answers);
      report->viewport()->update();
    }
  }

  // The handler destroyed the list view (or its window): the pass ends.
  static bool Gone(const QPointer<cListView> &self)
  {
    if (!self)
      return true;
    if (IsWindow(self->handle))
      return false;
    self->asking = false;
    return true;
  }

  HWND handle;
  QStandardItemModel model;
  QTreeView *report = nullptr;
  QListView *icons = nullptr;
  QStackedLayout *stack = nullptr;
  cGridDelegate *grid = nullptr;
  int columns = 0; // columns the program inserted (the model always has at least one)
  std::vector<int> formats;
  DWORD extended = 0;
  HIMAGELIST normalImages = nullptr, smallImages = nullptr;
  COLORREF background = CLR_DEFAULT, text = CLR_DEFAULT, textBackground = CLR_DEFAULT;
  bool quiet = false;
  bool pendingDouble = false;
  bool askQueued = false, asking = false, askAgain = false; // the colour questions (AskColours)
};

cListView *ListOf(HWND h) { return WidgetAs<cListView>(Record(h)); }

// Items have check boxes exactly while LVS_EX_CHECKBOXES is on; a new box starts unchecked.
void ApplyCheckBoxes(cListView *l)
{
  const bool on = l->extended & LVS_EX_CHECKBOXES;
  const bool wasQuiet = std::exchange(l->quiet, true);
  for (int row = 0; row < l->Count(); ++row) {
    QStandardItem *item = l->model.item(row, 0);
    if (item->isCheckable() == on)
      continue;
    item->setCheckable(on);
    item->setData(on ? QVariant(Qt::Unchecked) : QVariant(), Qt::CheckStateRole);
  }
  l->RememberStates();
  l->quiet = wasQuiet;
}

void ApplyListStyle(const cRecordPtr &r, cListView *l)
{
  const DWORD type = r->style & LVS_TYPEMASK;
  l->stack->setCurrentIndex(type == LVS_ICON ? 1 : 0);
  l->report->setHeaderHidden((r->style & LVS_NOCOLUMNHEADER) || type != LVS_REPORT);
  l->report->header()->setSectionsClickable(!(r->style & LVS_NOSORTHEADER));
  const auto mode = (r->style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection;
  l->report->setSelectionMode(mode);
  l->icons->setSelectionMode(mode);
  l->report->setColumnHidden(0, l->columns == 0 && type == LVS_REPORT);
  for (int c = 1; c < l->model.columnCount(); ++c)
    l->report->setColumnHidden(c, type != LVS_REPORT);
  l->report->setAllColumnsShowFocus(l->extended & LVS_EX_FULLROWSELECT);
  ApplyCheckBoxes(l);
  l->grid->on = l->extended & LVS_EX_GRIDLINES;
  l->report->viewport()->update();
}

QIcon ItemIcon(cListView *l, int image, const cRecordPtr &r)
{
  const bool big = (r->style & LVS_TYPEMASK) == LVS_ICON;
  return ImageListIcon(big ? l->normalImages : l->smallImages, image);
}

void RefreshIcons(cListView *l, const cRecordPtr &r)
{
  for (int row = 0; row < l->Count(); ++row) {
    QStandardItem *item = l->model.item(row, 0);
    const QVariant image = item->data(kImageRole);
    item->setData(image.isValid() ? ItemIcon(l, image.toInt(), r) : QIcon(), Qt::DecorationRole);
  }
}

int CompareText(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive); }

// Writes the parts of an item the mask asks for (text, image, data, state).
bool SetItem(const cRecordPtr &r, cListView *l, const LVITEM &item)
{
  if (!l->Valid(item.iItem) || item.iSubItem < 0 || (item.iSubItem > 0 && item.iSubItem >= l->columns))
    return false;
  if (item.mask & LVIF_TEXT) {
    QStandardItem *cell = l->model.item(item.iItem, item.iSubItem);
    if (!cell) {
      cell = new QStandardItem;
      l->model.setItem(item.iItem, item.iSubItem, cell);
    }
    cell->setText(QString::fromUtf8(item.pszText ? item.pszText : ""));
    if (item.iSubItem < static_cast<int>(l->formats.size()) && item.iSubItem > 0)
      cell->setTextAlignment(l->formats[item.iSubItem] == LVCFMT_RIGHT    ? Qt::AlignRight | Qt::AlignVCenter
                             : l->formats[item.iSubItem] == LVCFMT_CENTER ? Qt::AlignCenter
                                                                          : Qt::AlignLeft | Qt::AlignVCenter);
  }
  if (item.iSubItem != 0)
    return true;
  QStandardItem *first = l->model.item(item.iItem, 0);
  if (item.mask & LVIF_IMAGE) {
    first->setData(item.iImage, kImageRole);
    first->setData(ItemIcon(l, item.iImage, r), Qt::DecorationRole);
  }
  if (item.mask & LVIF_PARAM) {
    first->setData(QVariant::fromValue<qlonglong>(item.lParam), kParamRole);
  }
  if (item.mask & LVIF_STATE) {
    // One change of state is told once, with both its parts.
    const bool wasQuiet = std::exchange(l->quiet, true);
    auto *sel = l->report->selectionModel();
    const QModelIndex index = l->model.index(item.iItem, 0);
    if (item.stateMask & LVIS_SELECTED) {
      if (item.state & LVIS_SELECTED) {
        const auto flags = (r->style & LVS_SINGLESEL) ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select;
        sel->select(index, flags | QItemSelectionModel::Rows);
      } else {
        sel->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
      }
    }
    if (item.stateMask & LVIS_FOCUSED) {
      if (item.state & LVIS_FOCUSED)
        sel->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
      else if (sel->currentIndex().row() == item.iItem)
        sel->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    if ((item.stateMask & LVIS_STATEIMAGEMASK) && (l->extended & LVS_EX_CHECKBOXES))
      first->setCheckState(((item.state & LVIS_STATEIMAGEMASK) >> 12) == 2 ? Qt::Checked : Qt::Unchecked);
    l->quiet = wasQuiet;
    l->StatesChanged();
  }
  return true;
}

bool GetItem(cListView *l, LVITEM *item)
{
  if (!item || !l->Valid(item->iItem) || item->iSubItem < 0 || (item->iSubItem > 0 && item->iSubItem >= l->columns))
    return false;
  if (item->mask & LVIF_TEXT) {
    QStandardItem *cell = l->model.item(item->iItem, item->iSubItem);
    CopyOut(cell ? cell->text().toUtf8().toStdString() : std::string(), item->pszText, item->cchTextMax);
  }
  QStandardItem *first = l->model.item(item->iItem, 0);
  if ((item->mask & LVIF_IMAGE) && item->iSubItem == 0)
    item->iImage = first->data(kImageRole).isValid() ? first->data(kImageRole).toInt() : 0;
  if (item->mask & LVIF_PARAM)
    item->lParam = static_cast<LPARAM>(first->data(kParamRole).toLongLong());
  if (item->mask & LVIF_STATE)
    item->state = l->StateNow(item->iItem) & item->stateMask;
  return true;
}

int InsertItem(const cRecordPtr &r, cListView *l, const LVITEM *item)
{
  if (!item || item->iSubItem != 0)
    return -1;
  int at = std::clamp(item->iItem, 0, l->Count());
  const QString text = QString::fromUtf8((item->mask & LVIF_TEXT) && item->pszText ? item->pszText : "");
  if (r->style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
    const bool down = r->style & LVS_SORTDESCENDING;
    at = 0;
    while (at < l->Count()) {
      const int c = CompareText(text, l->model.item(at, 0)->text());
      if (down ? c > 0 : c < 0)
        break;
      ++at;
    }
  }
  QList<QStandardItem *> row;
  for (int c = 0; c < l->model.columnCount(); ++c)
    row << new QStandardItem;
  row[0]->setText(text);
  row[0]->setData((l->extended & LVS_EX_CHECKBOXES) ? INDEXTOSTATEIMAGEMASK(1) : 0u, kStateRole);
  row[0]->setData(QVariant::fromValue<qlonglong>(0), kParamRole);
  if (l->extended & LVS_EX_CHECKBOXES) {
    row[0]->setCheckable(true);
    row[0]->setCheckState(Qt::Unchecked);
  }
  l->quiet = true;
  l->model.insertRow(at, row);
  l->quiet = false;
  LVITEM rest = *item;
  rest.iItem = at;
  rest.mask &= ~LVIF_TEXT;
  SetItem(r, l, rest);
  NMLISTVIEW n;
  n.iItem = at;
  n.lParam = static_cast<LPARAM>(l->model.item(at, 0)->data(kParamRole).toLongLong());
  SendNotify(r->handle, LVN_INSERTITEM, &n.hdr);
  return at;
}

void NotifyDeletion(HWND h, cListView *l, int row)
{
  NMLISTVIEW n;
  n.iItem = row;
  n.lParam = static_cast<LPARAM>(l->model.item(row, 0)->data(kParamRole).toLongLong());
  SendNotify(h, LVN_DELETEITEM, &n.hdr);
}

bool DeleteAll(HWND h, cListView *l)
{
  NMLISTVIEW all;
  all.iItem = -1;
  const bool onlyOne = SendNotify(h, LVN_DELETEALLITEMS, &all.hdr) != 0;
  if (!ListOf(h))
    return false;
  if (!onlyOne)
    for (int row = 0; row < l->Count() && IsWindow(h); ++row)
      NotifyDeletion(h, l, row);
  if (!ListOf(h))
    return false;
  l->quiet = true;
  l->model.removeRows(0, l->Count());
  l->quiet = false;
  return true;
}

int InsertColumn(const cRecordPtr &r, cListView *l, int index, const LVCOLUMN *column)
{
  if (!column)
    return -1;
  const int at = std::clamp(index, 0, l->columns);
  if (l->columns > 0) {
    QList<QStandardItem *> cells;
    for (int row = 0; row < l->Count(); ++row)
      cells << new QStandardItem;
    l->model.insertColumn(at, cells);
  }
  ++l->columns;
  const int fmt = (column->mask & LVCF_FMT) ? (column->fmt & 3) : LVCFMT_LEFT;
  l->formats.insert(l->formats.begin() + at, at == 0 ? LVCFMT_LEFT : fmt); // the first column is always left-aligned
  auto *header = new QStandardItem(QString::fromUtf8((column->mask & LVCF_TEXT) && column->pszText ? column->pszText : ""));
  header->setTextAlignment(l->formats[at] == LVCFMT_RIGHT    ? Qt::AlignRight | Qt::AlignVCenter
                           : l->formats[at] == LVCFMT_CENTER ? Qt::AlignCenter
                                                             : Qt::AlignLeft | Qt::AlignVCenter);
  l->model.setHorizontalHeaderItem(at, header);
  ApplyListStyle(r, l);
  l->report->header()->resizeSection(at, (column->mask & LVCF_WIDTH) ? std::max(column->cx, 0) : 0);
  return at;
}

LRESULT ListViewProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto r = Record(h);
  cListView *l = ListOf(h);
  if (!r || !l)
    return r ? DefWindowProc(h, message, wParam, lParam) : 0;
  const int index = static_cast<int>(static_cast<intptr_t>(wParam));
  switch (message) {
  case LVM_INSERTCOLUMNA: return InsertColumn(r, l, index, reinterpret_cast<const LVCOLUMN *>(lParam));
  case LVM_DELETECOLUMN:
    if (index < 0 || index >= l->columns)
      return 0;
    if (l->columns > 1)
      l->model.removeColumn(index);
    else
      for (int row = 0; row < l->Count(); ++row)
        l->model.item(row, 0)->setText({});
    --l->columns;
    l->formats.erase(l->formats.begin() + index);
    ApplyListStyle(r, l);
    return 1;
  case LVM_GETCOLUMNA: {
    auto *c = reinterpret_cast<LVCOLUMN *>(lParam);
    if (!c || index < 0 || index >= l->columns)
      return 0;
    if (c->mask & LVCF_WIDTH)
      c->cx = l->report->header()->sectionSize(index);
    if (c->mask & LVCF_FMT)
      c->fmt = l->formats[index];
    if (c->mask & LVCF_TEXT) {
      QStandardItem *header = l->model.horizontalHeaderItem(index);
      CopyOut(header ? header->text().toUtf8().toStdString() : std::string(), c->pszText, c->cchTextMax);
    }
    if (c->mask & LVCF_SUBITEM)
      c->iSubItem = index;
    return 1;
  }
  case LVM_SETCOLUMNA: {
    const auto *c = reinterpret_cast<const LVCOLUMN *>(lParam);
    if (!c || index < 0 || index >= l->columns)
      return 0;
    if (c->mask & LVCF_WIDTH)
      l->report->header()->resizeSection(index, std::max(c->cx, 0));
    if ((c->mask & LVCF_TEXT) && c->pszText)
      l->model.setHorizontalHeaderItem(index, new QStandardItem(QString::fromUtf8(c->pszText)));
    return 1;
  }
  case LVM_GETCOLUMNWIDTH: return index >= 0 && index < l->columns ? l->report->header()->sectionSize(index) : 0;
  case LVM_SETCOLUMNWIDTH: {
    if (index < 0 || index >= l->columns)
      return 0;
    const int width = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
      const int header = width == LVSCW_AUTOSIZE_USEHEADER ? l->report->header()->sectionSizeHint(index) : 0;
      l->report->resizeColumnToContents(index);
      l->report->header()->resizeSection(index, std::max(header, l->report->header()->sectionSize(index)));
    } else {
      l->report->header()->resizeSection(index, std::max(width, 0));
    }
    return 1;
  }
  case LVM_INSERTITEMA: return InsertItem(r, l, reinterpret_cast<const LVITEM *>(lParam));
  case LVM_SETITEMA: {
    const auto *item = reinterpret_cast<const LVITEM *>(lParam);
    return item && SetItem(r, l, *item) ? 1 : 0;
  }
  case LVM_GETITEMA: return GetItem(l, reinterpret_cast<LVITEM *>(lParam)) ? 1 : 0;
  case LVM_SETITEMTEXTA: {
    const auto *in = reinterpret_cast<const LVITEM *>(lParam);
    if (!in)
      return 0;
    LVITEM item;
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.iSubItem = in->iSubItem;
    item.pszText = in->pszText;
    return SetItem(r, l, item) ? 1 : 0;
  }
  case LVM_GETITEMTEXTA: {
    auto *item = reinterpret_cast<LVITEM *>(lParam);
    if (!item || !l->Valid(index) || item->iSubItem < 0 || (item->iSubItem > 0 && item->iSubItem >= l->columns)) {
      if (item && item->pszText && item->cchTextMax > 0)
        item->pszText[0] = 0;
      return 0;
    }
    QStandardItem *cell = l->model.item(index, item->iSubItem);
    return CopyOut(cell ? cell->text().toUtf8().toStdString() : std::string(), item->pszText, item->cchTextMax);
  }
  case LVM_SETITEMSTATE: {
    const auto *in = reinterpret_cast<const LVITEM *>(lParam);
    if (!in)
      return 0;
    LVITEM item = *in;
    item.mask = LVIF_STATE;
    item.iSubItem = 0;
    if (index == -1) {
      for (int row = 0; row < l->Count(); ++row) {
        item.iItem = row;
        SetItem(r, l, item);
      }
      return 1;
    }
    item.iItem = index;
    return SetItem(r, l, item) ? 1 : 0;
  }
  case LVM_GETITEMSTATE: return l->Valid(index) ? static_cast<LRESULT>(l->StateNow(index) & static_cast<UINT>(lParam)) : 0;
  case LVM_GETITEMCOUNT: return l->Count();
  case LVM_GETSELECTEDCOUNT: {
    int n = 0;
    for (int row = 0; row < l->Count(); ++row)
      n += (l->StateNow(row) & LVIS_SELECTED) ? 1 : 0;
    return n;
  }
  case LVM_GETNEXTITEM: {
    const UINT flags = static_cast<UINT>(lParam) & (LVNI_SELECTED | LVNI_FOCUSED);
    for (int row = std::max(index + 1, 0); row < l->Count(); ++row)
      if ((l->StateNow(row) & flags) == flags)
        return row;
    return -1;
  }
  case LVM_DELETEITEM:
    if (!l->Valid(index))
      return 0;
    NotifyDeletion(h, l, index);
    if (!ListOf(h) || !l->Valid(index))
      return 0;
    l->quiet = true;
    l->model.removeRow(index);
    l->quiet = false;
    l->RememberStates();
    return 1;
  case LVM_DELETEALLITEMS: return DeleteAll(h, l) ? 1 : 0;
  case LVM_FINDITEMA: {
    const auto *find = reinterpret_cast<const LVFINDINFO *>(lParam);
    if (!find)
      return -1;
    for (int row = std::max(index + 1, 0); row < l->Count(); ++row) {
      QStandardItem *item = l->model.item(row, 0);
      if (find->flags & LVFI_PARAM) {
        if (item->data(kParamRole).toLongLong() == find->lParam)
          return row;
      } else if (find->psz) {
        const QString wanted = QString::fromUtf8(find->psz);
        if ((find->flags & LVFI_PARTIAL) ? item->text().startsWith(wanted, Qt::CaseInsensitive)
                                         : CompareText(item->text(), wanted) == 0)
          return row;
      }
    }
    return -1;
  }
  case LVM_ENSUREVISIBLE:
    if (!l->Valid(index))
      return 0;
    l->Current()->scrollTo(l->model.index(index, 0));
    return 1;
  case LVM_GETTOPINDEX: {
    const QModelIndex top = l->Current()->indexAt(QPoint(2, 2));
    return top.isValid() ? top.row() : 0;
  }
  case LVM_HITTEST:
  case LVM_SUBITEMHITTEST: {
    auto *info = reinterpret_cast<LVHITTESTINFO *>(lParam);
    if (!info)
      return -1;
    const auto [row, column] = l->HitTest(QPoint(info->pt.x, info->pt.y));
    info->iItem = row;
    info->iSubItem = message == LVM_SUBITEMHITTEST ? std::max(column, 0) : 0;
    info->flags = row >= 0 ? LVHT_ONITEMLABEL : LVHT_NOWHERE;
    return row;
  }
  case LVM_GETITEMRECT:
  case LVM_GETSUBITEMRECT: {
    auto *rect = reinterpret_cast<RECT *>(lParam);
    if (!rect || !l->Valid(index))
      return 0;
    const int column = message == LVM_GETSUBITEMRECT ? rect->top : 0;
    const int code = rect->left;
    if (column < 0 || (column > 0 && column >= l->columns))
      return 0;
    QRect cell = l->CellRect(index, column);
    if (code == LVIR_BOUNDS && message == LVM_GETITEMRECT) {
      const QRect last = l->CellRect(index, std::max(l->columns - 1, 0));
      cell = cell.united(last);
    } else if (code == LVIR_LABEL && column == 0 && l->model.item(index, 0)->data(kImageRole).isValid()) {
      cell.setLeft(cell.left() + l->Current()->iconSize().width() + 4);
    }
    *rect = RECT{cell.left(), cell.top(), cell.right() + 1, cell.bottom() + 1};
    return 1;
  }
  case LVM_SETEXTENDEDLISTVIEWSTYLE: {
    const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFF;
    const DWORD old = l->extended;
    l->extended = (l->extended & ~mask) | (static_cast<DWORD>(lParam) & mask);
    ApplyListStyle(r, l);
    return old;
  }
  case LVM_GETEXTENDEDLISTVIEWSTYLE: return l->extended;
  case LVM_SETIMAGELIST: {
    const auto list = reinterpret_cast<HIMAGELIST>(lParam);
    HIMAGELIST &slot = wParam == LVSIL_NORMAL ? l->normalImages : l->smallImages;
    const HIMAGELIST old = std::exchange(slot, list);
    int cx = 16, cy = 16;
    if (ImageList_GetIconSize(list, &cx, &cy))
      (wParam == LVSIL_NORMAL ? static_cast<QAbstractItemView *>(l->icons) : l->report)->setIconSize(QSize(cx, cy));
    RefreshIcons(l, r);
    return reinterpret_cast<LRESULT>(old);
  }
  case LVM_GETIMAGELIST: return reinterpret_cast<LRESULT>(wParam == LVSIL_NORMAL ? l->normalImages : l->smallImages);
  case LVM_SETBKCOLOR:
  case LVM_SETTEXTCOLOR:
  case LVM_SETTEXTBKCOLOR: {
    const COLORREF c = static_cast<COLORREF>(lParam);
    COLORREF &slot = message == LVM_SETBKCOLOR ? l->background : message == LVM_SETTEXTCOLOR ? l->text : l->textBackground;
    slot = c;
    QPalette p = l->report->palette();
    if (l->background != CLR_DEFAULT && l->background != CLR_NONE)
      p.setColor(QPalette::Base, ColourOf(l->background));
    if (l->text != CLR_DEFAULT)
      p.setColor(QPalette::Text, ColourOf(l->text));
    for (QAbstractItemView *v : l->Views())
      v->setPalette(p);
    return 1;
  }
  case LVM_GETBKCOLOR:
  case LVM_GETTEXTCOLOR:
  case LVM_GETTEXTBKCOLOR: {
    const COLORREF c = message == LVM_GETBKCOLOR ? l->background : message == LVM_GETTEXTCOLOR ? l->text : l->textBackground;
    if (c != CLR_DEFAULT)
      return static_cast<LRESULT>(c);
    if (message == LVM_GETTEXTBKCOLOR)
      return static_cast<LRESULT>(CLR_DEFAULT);
    return static_cast<LRESULT>(ColourRefOf(l->report->palette().color(message == LVM_GETBKCOLOR ? QPalette::Base : QPalette::Text)));
  }
  case WM_STYLECHANGED:
    ApplyListStyle(r, l);
    RefreshIcons(l, r);
    l->setFocusProxy(l->Current());
    return 0;
  case WM_DESTROY:
    // Windows tells the parent of the items that go with the window.
    DeleteAll(h, l);
    return DefWindowProc(h, message, wParam, lParam);
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDOWN:
  case WM_RBUTTONDBLCLK:
  case WM_KEYDOWN:
    r->passToNative = true;
    return 0;
  case WM_HSCROLL:
  case WM_VSCROLL: return 0;
  default: return DefWindowProc(h, message, wParam, lParam);
  }
}

QWidget *MakeListView(const cRecordPtr &r, QWidget *parent)
{
  auto *l = new cListView(r->handle, parent);
  ApplyListStyle(r, l);
  l->setFocusProxy(l->Current());
  return l;
}

} // namespace

void RegisterListView() { RegisterBuiltinClass(WC_LISTVIEW, ListViewProc, cClassKind::Common, MakeListView); }

} // namespace mdlt::win::detail
