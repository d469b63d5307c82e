// The list view ("SysListView32"): items with sub-item texts, item data, images and states,
// columns, report and icon modes. The items live in one Qt model shown by a tree view (report,
// list and small-icon modes) or a list view in icon mode; both share the selection.
//
// Windows tells the parent every change of an item's state, whoever made it (LVN_ITEMCHANGED with
// the old and new state), and every insertion and deletion (LVN_INSERTITEM, LVN_DELETEITEM after
// LVN_DELETEALLITEMS unless the parent answers it nonzero), also when the window is destroyed.
#include "WinCommonInternal.h"

#include <QFontMetrics>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QPainter>
#include <QPointer>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <map>
#include <numeric>

namespace mdlt::win::detail {

namespace {

// The item's data, image index, told state and group id are kept on the cell in column 0. Cells of
// the other columns hold just text and alignment, so reading these roles there gives nothing.
constexpr int kParamRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
constexpr int kStateRole = Qt::UserRole + 3; // the state last told the parent
constexpr int kGroupRole = Qt::UserRole + 4; // the item's group id (I_GROUPIDNONE: none)

// One group of a list view, in the list's order of groups.
struct cListGroup {
  // Items name their group by this id in kGroupRole, not by position. LVM_INSERTGROUP refuses an
  // id that is already in the list.
  int id = 0;
  QString header;
  UINT align = LVGA_HEADER_LEFT;
  UINT state = LVGS_NORMAL;
};

// The items of the list as group view shows them: the groups that have items at the top level
// (their header rows), each with its items, in item order, under it. Reads through to the list's
// own model, whose rows stay the program's item indexes; rebuilt whenever items or groups change.
class cGroupedModel : public QAbstractProxyModel {
public:
  // The model holds a pointer to the list's own vector of groups, not a copy. A change to that
  // vector raises no signal, so the code that makes it must call Rebuild itself, as
  // LVM_INSERTGROUP does. Changes to the items arrive through the connections below.
  cGroupedModel(QStandardItemModel *items, const std::vector<cListGroup> *groups, QObject *parent)
      : QAbstractProxyModel(parent), groups(groups)
  {
    setSourceModel(items);
    const auto rebuild = [this] { Rebuild(); };
    connect(items, &QAbstractItemModel::rowsInserted, this, rebuild);
    connect(items, &QAbstractItemModel::rowsRemoved, this, rebuild);
    connect(items, &QAbstractItemModel::rowsMoved, this, rebuild);
    connect(items, &QAbstractItemModel::columnsInserted, this, rebuild);
    connect(items, &QAbstractItemModel::columnsRemoved, this, rebuild);
    connect(items, &QAbstractItemModel::modelReset, this, rebuild);
    connect(items, &QAbstractItemModel::layoutChanged, this, rebuild);
    connect(items, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    connect(items, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
              // An empty role list means that anything may have changed, the group included. A
              // changed group moves the item to another parent, which needs the whole mapping made
              // again.
              if (roles.isEmpty() || roles.contains(kGroupRole)) {
                Rebuild();
                return;
              }
              // Neighbouring item rows can lie in different groups, so a changed range is passed
              // on one row at a time. Rows that group view does not show have no index here and
              // are skipped.
              for (int row = from.row(); row <= to.row(); ++row) {
                const QModelIndex first = mapFromSource(from.siblingAtRow(row));
                if (first.isValid())
                  emit dataChanged(first, first.siblingAtColumn(to.column()), roles);
              }
            });
    Rebuild();
  }

  // One pass over the items: a list of many items gets each change shown in linear time.
  void Rebuild()
  {
    // A reset makes an attached view forget its selection, its expanded rows and its spanned
    // headers. The modelReset handler in MakeGroupedView puts them back.
    beginResetModel();
    std::map<int, size_t> groupOfId;
    for (size_t g = 0; g < groups->size(); ++g)
      groupOfId.emplace((*groups)[g].id, g);
    std::vector<std::vector<int>> rowsOfGroup(groups->size());
    for (int row = 0; row < sourceModel()->rowCount(); ++row) {
      const auto found = groupOfId.find(sourceModel()->index(row, 0).data(kGroupRole).toInt());
      if (found != groupOfId.end())
        rowsOfGroup[found->second].push_back(row);
    }
    shown.clear();
    members.clear();
    // Example: groups with ids 10, 20, 30 and items in groups 30, 10, 30, 99. Group 20 is empty
    // and left out, so shown is {0, 2} and members is {{1}, {0, 2}}. The places are (1,0), (0,0),
    // (1,1) and, as no group has id 99, (-1,-1).
    place.assign(static_cast<size_t>(sourceModel()->rowCount()), {-1, -1});
    for (size_t g = 0; g < groups->size(); ++g) {
      std::vector<int> &rows = rowsOfGroup[g];
      if (rows.empty())
        continue;
      for (size_t i = 0; i < rows.size(); ++i)
        place[size_t(rows[i])] = {static_cast<int>(shown.size()), static_cast<int>(i)};
      shown.push_back(static_cast<int>(g));
      members.push_back(std::move(rows));
    }
    endResetModel();
  }

  int HeaderCount() const { return static_cast<int>(shown.size()); }
  const cListGroup &GroupShown(int at) const { return (*groups)[size_t(shown[size_t(at)])]; }

  // Header rows are found with an invalid parent, item rows with a header as the parent. A
  // position outside the current mapping gives an invalid index, and items have no children.
  QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
  {
    if (row < 0 || column < 0 || column >= columnCount())
      return {};
    if (!parent.isValid())
      return row < HeaderCount() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    if (parent.internalId() != 0 || parent.row() >= HeaderCount() ||
        row >= static_cast<int>(members[size_t(parent.row())].size()))
      return {};
    // The internal id tells the two levels apart: 0 marks a header row, and an item carries the
    // position of its shown group plus one. An item under the second header has id 2. The
    // functions below depend on this.
    return createIndex(row, column, quintptr(parent.row() + 1));
  }
  QModelIndex parent(const QModelIndex &child) const override
  {
    if (!child.isValid() || child.internalId() == 0)
      return {};
    // Undoes the plus one of index(). The parent is given in column 0, the column under which
    // rowCount reports children.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
  }
  int rowCount(const QModelIndex &parent = {}) const override
  {
    if (!parent.isValid())
      return HeaderCount();
    if (parent.internalId() == 0 && parent.column() == 0 && parent.row() < HeaderCount())
      return static_cast<int>(members[size_t(parent.row())].size());
    return 0;
  }
  int columnCount(const QModelIndex & = {}) const override { return sourceModel()->columnCount(); }
  QModelIndex mapToSource(const QModelIndex &proxy) const override
  {
    // A header row stands for no item, so it maps to an invalid index. Callers such as ItemRow use
    // that to recognise it.
    if (!proxy.isValid() || proxy.internalId() == 0)
      return {};
    const auto &rows = members[size_t(proxy.internalId() - 1)];
    return sourceModel()->index(rows[size_t(proxy.row())], proxy.column());
  }
  QModelIndex mapFromSource(const QModelIndex &source) const override
  {
    // The place table covers the rows known at the last Rebuild. A row beyond it maps to nothing
    // instead of reading past the end.
    if (!source.isValid() || source.row() >= static_cast<int>(place.size()))
      return {};
    const auto [group, at] = place[size_t(source.row())];
    return group < 0 ? QModelIndex() : createIndex(at, source.column(), quintptr(group + 1));
  }
  QVariant data(const QModelIndex &proxy, int role) const override
  {
    if (!proxy.isValid())
      return {};
    // Item cells go through the base class, which reads the source by way of mapToSource. Header
    // rows have no source cell, so their text, font and alignment are made up below from the
    // group.
    if (proxy.internalId() != 0)
      return QAbstractProxyModel::data(proxy, role);
    if (proxy.column() != 0)
      return {};
    const cListGroup &g = GroupShown(proxy.row());
    switch (role) {
    case Qt::DisplayRole: return g.header;
    case Qt::FontRole: {
      QFont bold;
      bold.setBold(true);
      return bold;
    }
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment((g.align & LVGA_HEADER_CENTER) ? Qt::AlignHCenter
                                               : (g.align & LVGA_HEADER_RIGHT) ? Qt::AlignRight
                                                                               : Qt::AlignLeft) |
                                 Qt::AlignVCenter);
    default: return {};
    }
  }
  Qt::ItemFlags flags(const QModelIndex &proxy) const override
  {
    if (proxy.isValid() && proxy.internalId() == 0)
      return Qt::ItemIsEnabled; // a header is not an item: never selected
    return QAbstractProxyModel::flags(proxy);
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override
  {
    // Both models have the same columns, so the section goes straight to the source. Looking it up
    // through row 0 would meet a group header, which has no source index.
    return sourceModel()->headerData(section, orientation, role);
  }

private:
  const std::vector<cListGroup> *groups;
  std::vector<int> shown;                     // the groups shown, as indexes into *groups
  std::vector<std::vector<int>> members;      // the item rows of each group shown
  std::vector<std::pair<int, int>> place;     // item row -> (group shown, place in it), -1 when hidden
};

// Draws the cells with the colours the parent gave through NM_CUSTOMDRAW, and the grid lines of
// LVS_EX_GRIDLINES around each cell. The parent is never asked from here: Qt's paint event runs no
// program code (a question asked there could not wait for its answer); the list view asks outside
// it, after each paint, and paints again when an answer changed (cListView::AskColours).
class cGridDelegate : public QStyledItemDelegate {
public:
  // CLR_DEFAULT in a field means that the list's own colour stands. The comparison lets AskColours
  // see whether a new round of answers differs from the last.
  struct cCellColours {
    COLORREF text = CLR_DEFAULT, background = CLR_DEFAULT;
    bool operator==(const cCellColours &) const = default;
  };
  using cColourTable = std::map<std::pair<int, int>, cCellColours>; // (row, column)

  explicit cGridDelegate(QObject *parent) : QStyledItemDelegate(parent) {}
  void paint(QPainter *p, const QStyleOptionViewItem &given, const QModelIndex &index) const override
  {
    QStyleOptionViewItem option = given;
    // A selected cell keeps the selection's colours, whatever the parent answered for it.
    if (!(option.state & QStyle::State_Selected)) {
      const auto cell = colours.find({index.row(), index.column()});
      if (cell != colours.end()) {
        if (cell->second.text != CLR_DEFAULT)
          option.palette.setColor(QPalette::Text, ColourOf(cell->second.text));
        // The background is filled before the base class paints, so the text and icon come out on
        // top of it.
        if (cell->second.background != CLR_DEFAULT && cell->second.background != CLR_NONE)
          p->fillRect(option.rect, ColourOf(cell->second.background));
      }
    }
    QStyledItemDelegate::paint(p, option, index);
    if (!on)
      return;
    p->save();
    p->setPen(option.palette.color(QPalette::Midlight));
    // Each cell draws its bottom and right edge; the top and left lines come from the neighbouring
    // cells, so no line is drawn twice.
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
    // The model keeps at least one column even while the program has inserted none, so that items
    // have a cell in column 0 to carry their data. The member columns counts the program's own.
    model.setColumnCount(1);
    report = new QTreeView(this);
    icons = new QListView(this);
    for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(report), static_cast<QAbstractItemView *>(icons)})
      v->setModel(&model);
    // Sharing one selection model makes the two views agree without copying. It comes after
    // setModel, which gives a view a fresh selection model of its own.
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
    // The order of adding fixes the page numbers: 0 for the report, 1 for the icons and later 2
    // for group view. Current and ApplyListStyle rely on them.
    stack->addWidget(report);
    stack->addWidget(icons);
    for (QAbstractItemView *v : Views()) {
      // The filter sits on both objects because mouse and paint events are taken from the
      // viewport, keys and focus changes from the view itself.
      v->viewport()->installEventFilter(this);
      v->installEventFilter(this);
    }
    // One click can raise both signals. StatesChanged compares with the state last told, so the
    // second call repeats nothing.
    QObject::connect(report->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { StatesChanged(); });
    QObject::connect(report->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { StatesChanged(); });
    // A check box flipped by the user changes the item's state image.
    QObject::connect(&model, &QStandardItemModel::itemChanged, this, [this](QStandardItem *item) {
      if ((extended & LVS_EX_CHECKBOXES) && item->column() == 0)
        StatesChanged();
    });
    QObject::connect(report->header(), &QHeaderView::sectionClicked, this, [this](int column) {
      NMLISTVIEW n;
      // A click on a column header concerns no item, hence -1 here and the column in iSubItem.
      n.iItem = -1;
      n.iSubItem = column;
      SendNotify(handle, LVN_COLUMNCLICK, &n.hdr);
    });
  }

  // The views made so far. The grouped one joins once MakeGroupedView has run, so palette changes
  // and the like reach it too.
  std::vector<QAbstractItemView *> Views()
  {
    if (grouped)
      return {report, icons, grouped};
    return {report, icons};
  }
  QAbstractItemView *Current()
  {
    const int shown = stack->currentIndex();
    return shown == 0 ? static_cast<QAbstractItemView *>(report) : shown == 1 ? static_cast<QAbstractItemView *>(icons) : grouped;
  }

  // Group view: a third view over the grouped model, its selection kept the same as the list's
  // (the list's own selection model, on the item rows, stays the one the messages read) and its
  // column widths the report's. Made when group view is first turned on.
  void MakeGroupedView()
  {
    // The view is made once and then kept. Turning group view off just shows another page of the
    // stack.
    if (grouped)
      return;
    groupedModel = new cGroupedModel(&model, &groups, this);
    grouped = new QTreeView(this);
    grouped->setModel(groupedModel);
    grouped->setRootIsDecorated(false);
    grouped->setItemsExpandable(false);
    grouped->setIndentation(0);
    grouped->setSelectionBehavior(QAbstractItemView::SelectRows);
    grouped->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grouped->header()->setStretchLastSection(false);
    grouped->header()->setMinimumSectionSize(0);
    grouped->header()->setSectionsMovable(false);
    grouped->setPalette(report->palette());
    stack->addWidget(grouped);
    QObject::connect(groupedModel, &QAbstractItemModel::modelReset, this, [this] {
      // Runs after each Rebuild, since the reset has dropped all of this. Header rows span the
      // columns, the groups are opened because the user cannot expand them, and widths and
      // selection are taken again from the report.
      for (int g = 0; g < groupedModel->HeaderCount(); ++g)
        grouped->setFirstColumnSpanned(g, QModelIndex(), true);
      grouped->expandAll();
      FollowWidths();
      SelectionToGrouped();
    });
    // Widths follow in both directions. The exchange ends by itself, because a header does not
    // signal a resize to the size it already has.
    QObject::connect(report->header(), &QHeaderView::sectionResized, this,
                     [this](int column, int, int width) { grouped->header()->resizeSection(column, width); });
    QObject::connect(grouped->header(), &QHeaderView::sectionResized, this,
                     [this](int column, int, int width) { report->header()->resizeSection(column, width); });
    // A click on this header is raised again as a click on the report's header, so the one handler
    // there sends LVN_COLUMNCLICK for both.
    QObject::connect(grouped->header(), &QHeaderView::sectionClicked, report->header(), &QHeaderView::sectionClicked);
    auto *own = report->selectionModel();
    QObject::connect(own, &QItemSelectionModel::selectionChanged, this, [this] { SelectionToGrouped(); });
    QObject::connect(own, &QItemSelectionModel::currentChanged, this, [this] { SelectionToGrouped(); });
    auto *shown = grouped->selectionModel();
    QObject::connect(shown, &QItemSelectionModel::selectionChanged, this, [this] { SelectionFromGrouped(); });
    QObject::connect(shown, &QItemSelectionModel::currentChanged, this, [this] { SelectionFromGrouped(); });
    grouped->viewport()->installEventFilter(this);
    grouped->installEventFilter(this);
  }
  void FollowWidths()
  {
    // ApplyListStyle calls this whatever the mode, also before group view was ever turned on.
    if (!grouped)
      return;
    for (int c = 0; c < model.columnCount(); ++c) {
      grouped->header()->resizeSection(c, report->header()->sectionSize(c));
      grouped->setColumnHidden(c, report->isColumnHidden(c));
    }
    grouped->setHeaderHidden(report->isHeaderHidden());
  }
  void SelectionToGrouped()
  {
    // The page is tested first, so syncing is set only when the copy really runs. Selecting in one
    // view signals a change to the other, and the flag stops that echo from starting a copy back.
    if (Current() != grouped || std::exchange(syncing, true))
      return;
    auto *own = report->selectionModel();
    grouped->selectionModel()->select(groupedModel->mapSelectionFromSource(own->selection()),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves the current item alone and leaves alone the selection just copied.
    grouped->selectionModel()->setCurrentIndex(groupedModel->mapFromSource(own->currentIndex()), QItemSelectionModel::NoUpdate);
    syncing = false;
  }
  void SelectionFromGrouped()
  {
    if (Current() != grouped || std::exchange(syncing, true))
      return;
    auto *shown = grouped->selectionModel();
    auto *own = report->selectionModel();
    // Items the group view does not show keep their state.
    QItemSelection keep;
    // Replacing the selection below would clear items that belong to no shown group. They are
    // collected first and merged into the new selection.
    for (const QModelIndex &row : own->selectedRows())
      if (!groupedModel->mapFromSource(row).isValid())
        keep.select(row, row);
    QItemSelection wanted = groupedModel->mapSelectionToSource(shown->selection());
    wanted.merge(keep, QItemSelectionModel::Select);
    own->select(wanted, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QModelIndex current = groupedModel->mapToSource(shown->currentIndex());
    // When the current row in group view is a header or missing, the list keeps its own current
    // item.
    if (current.isValid())
      own->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    syncing = false;
  }

  // The index of an item's cell in the model of the view shown (invalid when it does not show it),
  // and back the item row of an index of that view (-1 for a group header).
  QModelIndex ShownIndex(int row, int column)
  {
    const QModelIndex index = model.index(row, column);
    return Current() == grouped ? groupedModel->mapFromSource(index) : index;
  }
  int ItemRow(const QModelIndex &shown)
  {
    if (Current() != grouped)
      return shown.isValid() ? shown.row() : -1;
    const QModelIndex index = groupedModel->mapToSource(shown);
    return index.isValid() ? index.row() : -1;
  }

  int Count() const { return model.rowCount(); }
  bool Valid(int i) const { return i >= 0 && i < model.rowCount(); }

  // Builds the state from the report's selection model and the check box, not from a stored value.
  // That model is shared with the icon view and kept in step with group view, so the answer is the
  // same in each mode.
  UINT StateNow(int row) const
  {
    UINT s = 0;
    const QModelIndex index = model.index(row, 0);
    if (report->selectionModel()->isSelected(index) || report->selectionModel()->isRowSelected(row))
      s |= LVIS_SELECTED;
    if (report->selectionModel()->currentIndex().isValid() && report->selectionModel()->currentIndex().row() == row)
      s |= LVIS_FOCUSED;
    // The state image number sits from bit 12 up: 1 for an empty box, 2 for a ticked one. A ticked
    // item that is selected and focused gives 0x2000 + 2 + 1 = 0x2003.
    if (extended & LVS_EX_CHECKBOXES)
      s |= INDEXTOSTATEIMAGEMASK(model.item(row, 0)->checkState() == Qt::Checked ? 2 : 1);
    return s;
  }
  // An item without a stored state reads as 0.
  UINT StateTold(int row) const { return model.item(row, 0)->data(kStateRole).toUInt(); }

  // Tells the parent every item whose state differs from the one last told.
  void StatesChanged()
  {
    // While quiet is set, differences are left to add up. The next call without it reports them,
    // unless RememberStates has taken them over first.
    if (quiet)
      return;
    for (int row = 0; row < Count(); ++row) {
      const UINT now = StateNow(row), old = StateTold(row);
      if (now == old)
        continue;
      // Stored before the parent is told. This write can itself raise itemChanged and come back
      // here, and the parent's handler may change states too; both then compare with the new
      // value, so this change is not reported again.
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
  // Takes the present states as the ones already told, so the next StatesChanged compares with
  // this point.
  void RememberStates()
  {
    for (int row = 0; row < Count(); ++row)
      model.item(row, 0)->setData(StateNow(row), kStateRole);
  }

  // Where the viewport starts inside the list widget, below a visible column header. With a
  // viewport starting at y 20, client y 25 is viewport y 5. HitTest subtracts the offset, CellRect
  // adds it.
  QPoint ViewportOffset(QAbstractItemView *v) const { return v->viewport()->mapTo(this, QPoint(0, 0)); }

  // The item and column under a client point; -1 for none.
  std::pair<int, int> HitTest(QPoint client)
  {
    QAbstractItemView *v = Current();
    const QModelIndex index = v->indexAt(client - ViewportOffset(v));
    const int row = ItemRow(index);
    if (row < 0)
      return {-1, -1};
    return {row, index.column()};
  }

  QRect CellRect(int row, int column)
  {
    QAbstractItemView *v = Current();
    // The clamp keeps the column inside the model, so a list without program columns still gives
    // the rectangle of column 0.
    const QRect r = v->visualRect(ShownIndex(row, std::clamp(column, 0, model.columnCount() - 1)));
    return r.translated(ViewportOffset(v));
  }

  // The bits add up: 1 for Alt, 2 for Control, 4 for Shift, so Control with Shift gives 6.
  // GetKeyState is negative while a key is down.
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

  // Sent for clicks on empty space as well: the item is then -1, the sub-item 0, and no item data
  // is read.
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

  // Returning false lets Qt handle the event as usual after the notifications; true ends it here,
  // so the view neither selects nor moves.
  bool eventFilter(QObject *obj, QEvent *e) override
  {
    const bool viewport = obj == report->viewport() || obj == icons->viewport() || (grouped && obj == grouped->viewport());
    switch (e->type()) {
    case QEvent::Paint:
      // Each painting has the parent asked again about the cells shown, once it is over.
      if (obj == report->viewport() && !askQueued) {
        // The flag folds several paints into a single question until AskColours starts. The
        // guarded pointer covers a list destroyed before the queued call runs.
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
      // A program that has replaced the window procedure gets the press first. If the event ends
      // here, the click bookkeeping below is left as it was.
      if (message && RouteMouseToSubclass(handle, message, keys, client))
        return true;
      if (dbl && m->button() == Qt::LeftButton) {
        // The second press only marks the double click. The release that follows sends NM_DBLCLK
        // in place of NM_CLICK and clears the mark.
        pendingDouble = true;
      }
      // A new press with whichever button makes the serial differ from the one a waiting edit
      // timer has captured, which calls that edit off.
      ++clickSerial;
      if (m->button() == Qt::LeftButton && !dbl) {
        const auto [row, column] = HitTest(client);
        // Read before the view handles the press, so it tells the state before this click. At the
        // release the item would be selected in any case, and a first click would start editing.
        pressOnCurrent = row >= 0 && column == 0 && (StateNow(row) & (LVIS_SELECTED | LVIS_FOCUSED)) == (LVIS_SELECTED | LVIS_FOCUSED);
      } else {
        pressOnCurrent = false;
      }
      return false;
    }
    case QEvent::MouseButtonRelease: {
      if (!viewport)
        return false;
      auto *m = static_cast<QMouseEvent *>(e);
      const QPoint client = static_cast<QWidget *>(obj)->mapTo(this, m->position().toPoint());
      if (m->button() == Qt::LeftButton) {
        // A click on the label of the item that was already current and selected starts editing
        // it (LVS_EDITLABELS), once no second click has made it a double click.
        if (!pendingDouble && pressOnCurrent && (Record(handle) && (Record(handle)->style & LVS_EDITLABELS))) {
          const auto [row, column] = HitTest(client);
          if (row >= 0 && column == 0) {
            QPointer<cListView> self(this);
            const int serial = clickSerial;
            const HWND list = handle;
            const int item = row; // clang 14 cannot capture a structured binding
            QTimer::singleShot(QApplication::doubleClickInterval(), this, [self, serial, item, list] {
              // Once the double click time has passed, the edit starts if no press came in between
              // and the window still exists. It goes through SendMessage, so a replaced window
              // procedure sees LVM_EDITLABEL.
              if (self && self->clickSerial == serial && IsWindow(list))
                SendMessage(list, LVM_EDITLABEL, static_cast<WPARAM>(item), 0);
            });
          }
        }
        pressOnCurrent = false;
        Activate(pendingDouble ? NM_DBLCLK : NM_CLICK, client);
        pendingDouble = false;
      } else if (m->button() == Qt::RightButton) {
        Activate(NM_RCLICK, client);
      }
      return false;
    }
    case QEvent::KeyPress: {
      // Keys are handled at the view alone, so that one key press is not reported from the
      // viewport as well.
      if (viewport)
        return false;
      auto *k = static_cast<QKeyEvent *>(e);
      const int vk = VirtualKeyOf(k->key(), k->modifiers());
      if (IsSubclassed(Record(handle)) && vk) {
        auto r = Record(handle);
        // The flag shows whether the program let the key through: it is cleared here, and
        // ListViewProc sets it when WM_KEYDOWN arrives there. If it stays false, the key was
        // consumed and the view must not see it. The record is fetched again because the handler
        // may have destroyed the window.
        r->passToNative = false;
        SendMessage(handle, WM_KEYDOWN, static_cast<WPARAM>(vk), 1);
        auto again = Record(handle);
        if (!again || !again->passToNative)
          return true;
      }
      // Enter is told twice, first as LVN_KEYDOWN and then as NM_RETURN. A key without a virtual
      // key code is left to the view alone.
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
    // Cleared at the start, so that a paint during the pass can queue the next call. That call
    // finds asking set and merely marks the running pass to start over.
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
      // A repeated pass starts from nothing, because rows may have been scrolled, added or removed
      // since the first one.
      answers.clear();
      QWidget *viewport = report->viewport();
      NMLVCUSTOMDRAW n;
      n.nmcd.dwDrawStage = CDDS_PREPAINT;
      n.nmcd.rc = RECT{0, 0, viewport->width(), viewport->height()};
      // Without CDRF_NOTIFYITEMDRAW no item is asked about, and the table of answers ends up
      // empty.
      const bool notifyItems = SendNotify(handle, NM_CUSTOMDRAW, &n.nmcd.hdr) & CDRF_NOTIFYITEMDRAW;
      if (Gone(self))
        return;
      const QColor textColour = report->palette().color(QPalette::Text);
      const QColor baseColour = report->palette().color(QPalette::Base);
      for (int row = 0; notifyItems && row < model.rowCount() && !askAgain; ++row) {
        const QRect line = report->visualRect(model.index(row, 0));
        // Rows above the viewport are skipped, and the first row below it ends the pass, so only
        // rows in view cost the parent a message.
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
          // A QRect includes its right and bottom pixel, a RECT ends one past them, hence the plus
          // one.
          c.nmcd.rc = RECT{cell.left(), cell.top(), cell.right() + 1, cell.bottom() + 1};
          if (column == 0) {
            c.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
            // The question carries the list's own colours, so a parent that changes nothing hands
            // them back and they are dropped again below.
            c.clrText = ColourRefOf(textColour);
            c.clrTextBk = ColourRefOf(baseColour);
            notifySubItems = SendNotify(handle, NM_CUSTOMDRAW, &c.nmcd.hdr) & CDRF_NOTIFYSUBITEMDRAW;
            if (Gone(self))
              return;
            item = {c.clrText, c.clrTextBk};
          }
          // A cell starts from the item's answer. When the parent asked for sub-items, that answer
          // is also what its cell question is filled with, and its reply replaces it for this cell
          // only.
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
          // Only cells with a colour of their own are stored; a cell missing from the table is
          // drawn in the list's colours.
          if (colours != cGridDelegate::cCellColours{})
            answers[{row, column}] = colours;
        }
      }
    } while (askAgain);
    asking = false;
    // Painting queues this pass, so repainting without a change would go round for ever. With
    // equal answers the circle ends here.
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
    // The widget outlived its window, and a flag left set would make later passes return without
    // asking.
    self->asking = false;
    return true;
  }

  HWND handle;
  QStandardItemModel model;
  QTreeView *report = nullptr;
  QListView *icons = nullptr;
  QStackedLayout *stack = nullptr;
  cGridDelegate *grid = nullptr;
  // Message handlers check column numbers against this count, not the model's. It is 0 while the
  // model has 1, and equal to the model's from the first inserted column on.
  int columns = 0; // columns the program inserted (the model always has at least one)
  // One justification for each inserted column, kept the same length as columns by inserting and
  // deleting both together.
  std::vector<int> formats;
  DWORD extended = 0;
  HIMAGELIST normalImages = nullptr, smallImages = nullptr;
  COLORREF background = CLR_DEFAULT, text = CLR_DEFAULT, textBackground = CLR_DEFAULT;
  // Set while the list changes its own model or selection, so that half-finished states are not
  // sent to the parent.
  bool quiet = false;
  bool pendingDouble = false;
  bool askQueued = false, asking = false, askAgain = false; // the colour questions (AskColours)
  // Label editing: the edit over the label, the item it edits and the edit's own procedure.
  HWND edit = nullptr;
  int editRow = -1;
  WNDPROC editProc = nullptr;
  HWND header = nullptr;       // the header window, made when the program first asks for it
  bool pressOnCurrent = false; // the left button went down on the current, selected item
  int clickSerial = 0;         // counts presses, so a slow second click is told from a double click
  std::vector<cListGroup> groups;  // in their order
  bool groupView = false;          // LVM_ENABLEGROUPVIEW
  QTreeView *grouped = nullptr;    // the report view of group view
  cGroupedModel *groupedModel = nullptr;
  bool syncing = false;            // the two selections are being made the same
};

// Null when there is no list behind the handle. Code that has notified the parent calls this
// again, since the handler may have destroyed the list.
cListView *ListOf(HWND h) { return WidgetAs<cListView>(Record(h)); }

// ---- label editing ----------------------------------------------------------------------------

LRESULT LabelEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);

// The edit ends: the parent hears LVN_ENDLABELEDIT (the text, or null when cancelled); the label
// takes the text when it answers nonzero; the edit goes.
void EndLabelEdit(HWND h, bool keep)
{
  cListView *l = ListOf(h);
  if (!l || !l->edit)
    return;
  std::string text = GetWindowTextString(l->edit); // through the edit's own procedure
  // The fields are emptied before the parent hears of it. Destroying the edit or a box opened by
  // the handler can take the focus away, and the second call that causes then finds no edit and
  // returns.
  const HWND edit = std::exchange(l->edit, nullptr);
  const int row = std::exchange(l->editRow, -1);
  const WNDPROC own = l->editProc; // kept while the edit lives: its messages still pass through
  NMLVDISPINFO n;
  n.item.mask = LVIF_TEXT | LVIF_PARAM;
  n.item.iItem = row;
  n.item.pszText = keep ? text.data() : nullptr;
  n.item.cchTextMax = keep ? static_cast<int>(text.size()) + 1 : 0;
  // The row may have been deleted while the edit was open; the item data is then sent as 0.
  n.item.lParam = l->Valid(row) ? static_cast<LPARAM>(l->model.item(row, 0)->data(kParamRole).toLongLong()) : 0;
  const LRESULT take = SendNotify(h, LVN_ENDLABELEDIT, &n.hdr);
  if (IsWindow(edit)) {
    // The edit gets its own procedure back before it is destroyed, so its last messages no longer
    // pass through LabelEditProc.
    SetWindowLongPtr(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
    DestroyWindow(edit);
  }
  l = ListOf(h);
  // The handler may have started another edit. The procedure stored by then belongs to that one
  // and must stay.
  if (l && !l->edit)
    l->editProc = nullptr;
  // The row is checked once more, because the handler may have deleted items or the whole list.
  if (keep && take && l && l->Valid(row))
    l->model.item(row, 0)->setText(QString::fromUtf8(text.c_str()));
}

// The label's edit: Enter keeps the text, Escape cancels, losing the focus keeps it.
LRESULT LabelEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
  const HWND list = GetParent(edit);
  cListView *l = ListOf(list);
  const WNDPROC own = l ? l->editProc : nullptr;
  if (l && l->edit == edit) {
    switch (message) {
    // Without this answer a dialog would take Enter and Escape for its own buttons, and the edit
    // would never see them.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
        // The edit is destroyed inside this call, so the handler returns at once and does not pass
        // the key on to it.
        EndLabelEdit(list, wParam == VK_RETURN);
        return 0;
      }
      break;
    case WM_KILLFOCUS: {
      // The edit's own procedure handles the loss of focus first, while its window still exists;
      // ending the edit destroys it. The result is kept for the return.
      const LRESULT result = own ? CallWindowProc(own, edit, message, wParam, lParam) : 0;
      EndLabelEdit(list, true);
      return result;
    }
    default: break;
    }
  }
  // Also serves the time after EndLabelEdit has emptied the edit field: editProc is still set
  // then, so messages go on to the edit's own procedure.
  return own ? CallWindowProc(own, edit, message, wParam, lParam) : DefWindowProc(edit, message, wParam, lParam);
}

// Starts editing the label of `row`: null when the parent refuses or the edit cannot be made.
HWND BeginLabelEdit(HWND h, int row)
{
  cListView *l = ListOf(h);
  if (!l || !l->Valid(row))
    return nullptr;
  EndLabelEdit(h, true); // one edit at a time
  // Ending the earlier edit notifies the parent, whose handler may have removed the list or the
  // row.
  l = ListOf(h);
  if (!l || !l->Valid(row))
    return nullptr;
  std::string text = l->model.item(row, 0)->text().toUtf8().toStdString();
  // The edit exists before the parent is asked: it may change it (LVM_GETEDITCONTROL) meanwhile.
  l->Current()->scrollTo(l->ShownIndex(row, 0));
  // Read after the scroll, which may have moved the row.
  const QRect cell = l->CellRect(row, 0);
  // Made without WS_VISIBLE, so nothing shows until the parent has agreed. The width is at least
  // 40, which leaves room to type over a narrow column.
  const HWND edit = CreateWindowEx(0, "EDIT", text.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, cell.left(), cell.top(),
                                   std::max(cell.width(), 40), cell.height() + 4, h, 0, nullptr);
  if (!edit)
    return nullptr;
  l->edit = edit;
  l->editRow = row;
  l->editProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LabelEditProc)));
  NMLVDISPINFO n;
  n.item.mask = LVIF_TEXT | LVIF_PARAM;
  n.item.iItem = row;
  n.item.pszText = text.data();
  n.item.cchTextMax = static_cast<int>(text.size()) + 1;
  n.item.lParam = static_cast<LPARAM>(l->model.item(row, 0)->data(kParamRole).toLongLong());
  const bool refused = SendNotify(h, LVN_BEGINLABELEDIT, &n.hdr) != 0;
  l = ListOf(h);
  // Besides refusing, the handler may have ended this edit, started another, deleted the row or
  // destroyed the list; in each case the new edit cannot go on.
  if (refused || !l || l->edit != edit || !l->Valid(row)) {
    if (l && l->edit == edit) {
      SetWindowLongPtr(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(l->editProc));
      // Emptied before the window is destroyed, so that no LVN_ENDLABELEDIT follows for an edit
      // that never began.
      l->edit = nullptr;
      l->editProc = nullptr;
    }
    if (IsWindow(edit))
      DestroyWindow(edit);
    return nullptr;
  }
  ShowWindow(edit, SW_SHOW);
  // Selects the whole text, so typing replaces the label.
  SendMessage(edit, EM_SETSEL, 0, -1);
  SetFocus(edit);
  return edit;
}

// ---- sorting ----------------------------------------------------------------------------------

// Puts the rows in the order of `compare` on their item data; states go with their items and are
// not told again (they did not change).
bool SortItems(cListView *l, PFNLVCOMPARE compare, LPARAM sortParam)
{
  if (!compare)
    return false;
  const int n = l->Count();
  std::vector<LPARAM> params(static_cast<size_t>(n));
  std::vector<UINT> states(static_cast<size_t>(n));
  for (int row = 0; row < n; ++row) {
    // Data and states are read before a row moves, since the sort works on row numbers and the
    // selection is cleared below.
    params[size_t(row)] = static_cast<LPARAM>(l->model.item(row, 0)->data(kParamRole).toLongLong());
    states[size_t(row)] = l->StateNow(row);
  }
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  // Rows that compare as equal keep their order. With item data 30, 10, 20 and a rising
  // comparison, order becomes {1, 2, 0}: new row 0 is old row 1.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return compare(params[size_t(a)], params[size_t(b)], sortParam) < 0; });
  const bool wasQuiet = std::exchange(l->quiet, true);
  std::vector<QList<QStandardItem *>> rows;
  // Taking the first row n times empties the model without deleting the items. Ownership rests
  // with these lists until appendRow gives the rows back, with their texts, data and images
  // untouched.
  for (int row = 0; row < n; ++row)
    rows.push_back(l->model.takeRow(0));
  auto *sel = l->report->selectionModel();
  sel->clear();
  for (int at = 0; at < n; ++at) {
    // order maps new to old positions, so the state saved under the old row is put back on the new
    // one.
    const int from = order[size_t(at)];
    l->model.appendRow(rows[size_t(from)]);
    const QModelIndex index = l->model.index(at, 0);
    if (states[size_t(from)] & LVIS_SELECTED)
      sel->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (states[size_t(from)] & LVIS_FOCUSED)
      sel->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  }
  l->quiet = wasQuiet;
  l->RememberStates();
  return true;
}

// Items have check boxes exactly while LVS_EX_CHECKBOXES is on; a new box starts unchecked.
void ApplyCheckBoxes(cListView *l)
{
  const bool on = l->extended & LVS_EX_CHECKBOXES;
  const bool wasQuiet = std::exchange(l->quiet, true);
  for (int row = 0; row < l->Count(); ++row) {
    QStandardItem *item = l->model.item(row, 0);
    // Items that already match are left alone, so ticks survive the repeated calls from
    // ApplyListStyle.
    if (item->isCheckable() == on)
      continue;
    item->setCheckable(on);
    // Clearing the flag alone would leave the box drawn; an empty check state removes it.
    item->setData(on ? QVariant(Qt::Unchecked) : QVariant(), Qt::CheckStateRole);
  }
  // Done while still quiet, because storing a state raises itemChanged, which would otherwise lead
  // to a notification.
  l->RememberStates();
  l->quiet = wasQuiet;
}

// Brings the views in line with the window style, the extended style and the columns. It runs
// after a change to one of these and can be repeated without harm to the items.
void ApplyListStyle(const cRecordPtr &r, cListView *l)
{
  const DWORD type = r->style & LVS_TYPEMASK;
  // Page 2 needs group view turned on, its view made and report mode. In the other modes a list
  // with group view on shows its plain page.
  l->stack->setCurrentIndex(type == LVS_ICON ? 1 : l->grouped && l->groupView && type == LVS_REPORT ? 2 : 0);
  l->report->setHeaderHidden((r->style & LVS_NOCOLUMNHEADER) || type != LVS_REPORT);
  l->report->header()->setSectionsClickable(!(r->style & LVS_NOSORTHEADER));
  const auto mode = (r->style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection;
  l->report->setSelectionMode(mode);
  l->icons->setSelectionMode(mode);
  // Column 0 of the model exists even without program columns. In report mode it is hidden then,
  // so the list looks empty until a column is inserted.
  l->report->setColumnHidden(0, l->columns == 0 && type == LVS_REPORT);
  // Outside report mode only the label column is shown.
  for (int c = 1; c < l->model.columnCount(); ++c)
    l->report->setColumnHidden(c, type != LVS_REPORT);
  l->report->setAllColumnsShowFocus(l->extended & LVS_EX_FULLROWSELECT);
  ApplyCheckBoxes(l);
  l->grid->on = l->extended & LVS_EX_GRIDLINES;
  if (l->grouped) {
    l->grouped->setSelectionMode(mode);
    l->grouped->setAllColumnsShowFocus(l->extended & LVS_EX_FULLROWSELECT);
  }
  l->FollowWidths();
  // Comes after the page is chosen, because it does nothing unless group view is the one shown.
  // This catches up with selections made on the other pages.
  l->SelectionToGrouped();
  l->report->viewport()->update();
}

QIcon ItemIcon(cListView *l, int image, const cRecordPtr &r)
{
  // Only icon mode uses the large images; the report, list and small-icon modes share the small
  // ones.
  const bool big = (r->style & LVS_TYPEMASK) == LVS_ICON;
  return ImageListIcon(big ? l->normalImages : l->smallImages, image);
}

void RefreshIcons(cListView *l, const cRecordPtr &r)
{
  for (int row = 0; row < l->Count(); ++row) {
    QStandardItem *item = l->model.item(row, 0);
    // The image number stays on the item beside its icon, so the icon can be made again after a
    // new image list or a change of mode. An item that never had an image gets an empty icon.
    const QVariant image = item->data(kImageRole);
    item->setData(image.isValid() ? ItemIcon(l, image.toInt(), r) : QIcon(), Qt::DecorationRole);
  }
}

int CompareText(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive); }

// Writes the parts of an item the mask asks for (text, image, data, state).
Qt::Alignment AlignmentOf(int format)
{
  return format == LVCFMT_RIGHT    ? Qt::AlignRight | Qt::AlignVCenter
         : format == LVCFMT_CENTER ? Qt::AlignCenter
                                   : Qt::AlignLeft | Qt::AlignVCenter;
}

bool SetItem(const cRecordPtr &r, cListView *l, const LVITEM &item)
{
  // Sub-item 0 is accepted even when no column has been inserted; higher ones must be inserted
  // columns.
  if (!l->Valid(item.iItem) || item.iSubItem < 0 || (item.iSubItem > 0 && item.iSubItem >= l->columns))
    return false;
  if (item.mask & LVIF_TEXT) {
    QStandardItem *cell = l->model.item(item.iItem, item.iSubItem);
    // A cell the model does not have yet is made when it first gets a text.
    if (!cell) {
      cell = new QStandardItem;
      l->model.setItem(item.iItem, item.iSubItem, cell);
    }
    cell->setText(QString::fromUtf8(item.pszText ? item.pszText : ""));
    if (item.iSubItem < static_cast<int>(l->formats.size()) && item.iSubItem > 0)
      cell->setTextAlignment(AlignmentOf(l->formats[item.iSubItem]));
  }
  // Image, data, group and state belong to the whole item. For a sub-item they are ignored and the
  // call still succeeds.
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
  // Raises dataChanged with kGroupRole, on which the grouped model moves the item to its group.
  if (item.mask & LVIF_GROUPID)
    first->setData(item.iGroupId, kGroupRole);
  if (item.mask & LVIF_STATE) {
    // One change of state is told once, with both its parts.
    const bool wasQuiet = std::exchange(l->quiet, true);
    auto *sel = l->report->selectionModel();
    const QModelIndex index = l->model.index(item.iItem, 0);
    if (item.stateMask & LVIS_SELECTED) {
      if (item.state & LVIS_SELECTED) {
        // A view's selection mode limits the user, not this direct call. The style is therefore
        // checked here, and in a single-selection list the old selection is cleared first.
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
    // State image 2, which is 0x2000 before the shift by 12, ticks the box; another number clears
    // it. Without LVS_EX_CHECKBOXES the part is ignored.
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
    // A sub-item that never got a text reads as an empty string.
    CopyOut(cell ? cell->text().toUtf8().toStdString() : std::string(), item->pszText, item->cchTextMax);
  }
  QStandardItem *first = l->model.item(item->iItem, 0);
  if ((item->mask & LVIF_IMAGE) && item->iSubItem == 0)
    item->iImage = first->data(kImageRole).isValid() ? first->data(kImageRole).toInt() : 0;
  // Data, group and state come from the item even when a sub-item is asked for; the image is
  // filled in for sub-item 0 alone.
  if (item->mask & LVIF_PARAM)
    item->lParam = static_cast<LPARAM>(first->data(kParamRole).toLongLong());
  if (item->mask & LVIF_GROUPID)
    item->iGroupId = first->data(kGroupRole).toInt();
  if (item->mask & LVIF_STATE)
    item->state = l->StateNow(item->iItem) & item->stateMask;
  return true;
}

int InsertItem(const cRecordPtr &r, cListView *l, const LVITEM *item)
{
  if (!item || item->iSubItem != 0)
    return -1;
  // A position past the end appends and a negative one goes to the front, so a caller may pass a
  // very large number to add at the end.
  int at = std::clamp(item->iItem, 0, l->Count());
  const QString text = QString::fromUtf8((item->mask & LVIF_TEXT) && item->pszText ? item->pszText : "");
  // In a sorted list the order of the texts overrides the position asked for. The scan stops at
  // the first item that belongs after the new one, so equal texts keep their order of insertion:
  // "b" put into a, b, c lands at 2.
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
  // The told state starts at what a new item has, an empty box or nothing. Otherwise the first
  // StatesChanged would report a change that never took place.
  row[0]->setData((l->extended & LVS_EX_CHECKBOXES) ? INDEXTOSTATEIMAGEMASK(1) : 0u, kStateRole);
  row[0]->setData(QVariant::fromValue<qlonglong>(0), kParamRole);
  row[0]->setData(I_GROUPIDNONE, kGroupRole);
  if (l->extended & LVS_EX_CHECKBOXES) {
    row[0]->setCheckable(true);
    row[0]->setCheckState(Qt::Unchecked);
  }
  l->quiet = true;
  l->model.insertRow(at, row);
  l->quiet = false;
  LVITEM rest = *item;
  // The text is already in place. The other parts go through SetItem, so an initial selection is
  // told as LVN_ITEMCHANGED, ahead of LVN_INSERTITEM.
  rest.iItem = at;
  rest.mask &= ~LVIF_TEXT;
  SetItem(r, l, rest);
  NMLISTVIEW n;
  n.iItem = at;
  n.lParam = static_cast<LPARAM>(l->model.item(at, 0)->data(kParamRole).toLongLong());
  SendNotify(r->handle, LVN_INSERTITEM, &n.hdr);
  return at;
}

// Sent while the item still exists, so the parent can read it by its index and release what its
// data refers to.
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
  // A nonzero answer spares the parent the separate LVN_DELETEITEM messages; the items are removed
  // either way.
  const bool onlyOne = SendNotify(h, LVN_DELETEALLITEMS, &all.hdr) != 0;
  if (!ListOf(h))
    return false;
  if (!onlyOne)
    for (int row = 0; row < l->Count() && IsWindow(h); ++row)
      NotifyDeletion(h, l, row);
  if (!ListOf(h))
    return false;
  // Removing rows changes the selection, and quiet keeps that from being told for items that are
  // going.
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
  // The first column takes over column 0, which the model already has, so nothing is added. From
  // the second on the model grows with an empty cell for each item.
  if (l->columns > 0) {
    QList<QStandardItem *> cells;
    for (int row = 0; row < l->Count(); ++row)
      cells << new QStandardItem;
    l->model.insertColumn(at, cells);
  }
  ++l->columns;
  // Keeps the two low bits, which hold the justification, and drops the other format flags.
  const int fmt = (column->mask & LVCF_FMT) ? (column->fmt & 3) : LVCFMT_LEFT;
  l->formats.insert(l->formats.begin() + at, at == 0 ? LVCFMT_LEFT : fmt); // the first column is always left-aligned
  auto *header = new QStandardItem(QString::fromUtf8((column->mask & LVCF_TEXT) && column->pszText ? column->pszText : ""));
  header->setTextAlignment(AlignmentOf(l->formats[at]));
  l->model.setHorizontalHeaderItem(at, header);
  ApplyListStyle(r, l);
  // Without LVCF_WIDTH the column starts with no width, and a negative width counts as 0.
  l->report->header()->resizeSection(at, (column->mask & LVCF_WIDTH) ? std::max(column->cx, 0) : 0);
  return at;
}

LRESULT ListViewProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto r = Record(h);
  cListView *l = ListOf(h);
  // A message may arrive while the window has no list widget behind it; it then gets the default
  // handling, or 0 when the record is gone too.
  if (!r || !l)
    return r ? DefWindowProc(h, message, wParam, lParam) : 0;
  // The cast through the signed type keeps -1 intact, which several messages use for all items,
  // for a search from the start or for cancelling.
  const int index = static_cast<int>(static_cast<intptr_t>(wParam));
  switch (message) {
  case LVM_INSERTCOLUMNA: return InsertColumn(r, l, index, reinterpret_cast<const LVCOLUMN *>(lParam));
  case LVM_DELETECOLUMN:
    if (index < 0 || index >= l->columns)
      return 0;
    // The model must keep its column 0, which holds the items. Deleting the last program column
    // therefore just empties the labels.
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
    if ((c->mask & LVCF_FMT) && index > 0) { // the first column stays left-aligned, as at insertion
      l->formats[size_t(index)] = c->fmt & 3;
      if (QStandardItem *header = l->model.horizontalHeaderItem(index))
        header->setTextAlignment(AlignmentOf(l->formats[size_t(index)]));
      // Alignment is stored on each cell, so existing cells have to be changed along with the
      // header.
      for (int row = 0; row < l->Count(); ++row)
        if (QStandardItem *cell = l->model.item(row, index))
          cell->setTextAlignment(AlignmentOf(l->formats[size_t(index)]));
    }
    return 1;
  }
  case LVM_GETSTRINGWIDTHA: {
    // The text's width in pixels in the list's font, without the margins of a cell; 0 for none.
    const char *text = reinterpret_cast<const char *>(lParam);
    return text ? QFontMetrics(l->report->font()).horizontalAdvance(QString::fromUtf8(text)) : 0;
  }
  case LVM_GETCOLUMNWIDTH: return index >= 0 && index < l->columns ? l->report->header()->sectionSize(index) : 0;
  case LVM_SETCOLUMNWIDTH: {
    if (index < 0 || index >= l->columns)
      return 0;
    // The low word is read as signed, so 0xFFFF comes out as -1 and the automatic widths, which
    // are negative, can be recognised.
    const int width = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
      // With LVSCW_AUTOSIZE_USEHEADER the header's own size is a lower limit: the column is fitted
      // first and then widened if the header needs more.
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
    // The row comes from wParam and just the sub-item and text from the caller's structure, whose
    // other fields need not be filled in.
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
      // A failed request still leaves an empty string in the caller's buffer, not its old
      // contents.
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
    // Works on a copy, so the caller's mask and sub-item do not matter and its structure stays
    // unchanged.
    LVITEM item = *in;
    item.mask = LVIF_STATE;
    item.iSubItem = 0;
    // Index -1 applies the state to the whole list, one SetItem per row, each of which tells its
    // own change.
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
    // Other search flags are dropped. The search begins after the given row, so -1 starts at row
    // 0, and without flags the next row is the answer.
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
    // The handler may have destroyed the list or deleted items itself, so both are checked before
    // the row is removed.
    if (!ListOf(h) || !l->Valid(index))
      return 0;
    l->quiet = true;
    l->model.removeRow(index);
    l->quiet = false;
    // When the current row goes, the current item can move to another row. The states after the
    // removal become the ones to compare with.
    l->RememberStates();
    return 1;
  case LVM_DELETEALLITEMS: return DeleteAll(h, l) ? 1 : 0;
  case LVM_FINDITEMA: {
    const auto *find = reinterpret_cast<const LVFINDINFO *>(lParam);
    if (!find)
      return -1;
    for (int row = std::max(index + 1, 0); row < l->Count(); ++row) {
      QStandardItem *item = l->model.item(row, 0);
      // A search by item data looks at nothing else. With neither that flag nor a text no row
      // matches and the answer is -1.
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
    l->Current()->scrollTo(l->ShownIndex(index, 0));
    return 1;
  case LVM_GETTOPINDEX: {
    // Asks for the item just inside the top left corner. Empty space or a group header there gives
    // -1, which is returned as 0.
    const int top = l->ItemRow(l->Current()->indexAt(QPoint(2, 2)));
    return std::max(top, 0);
  }
  case LVM_HITTEST:
  case LVM_SUBITEMHITTEST: {
    auto *info = reinterpret_cast<LVHITTESTINFO *>(lParam);
    if (!info)
      return -1;
    const auto [row, column] = l->HitTest(QPoint(info->pt.x, info->pt.y));
    info->iItem = row;
    // Only the sub-item message reports the column; the plain hit test gives 0.
    info->iSubItem = message == LVM_SUBITEMHITTEST ? std::max(column, 0) : 0;
    info->flags = row >= 0 ? LVHT_ONITEMLABEL : LVHT_NOWHERE;
    return row;
  }
  case LVM_GETITEMRECT:
  case LVM_GETSUBITEMRECT: {
    auto *rect = reinterpret_cast<RECT *>(lParam);
    if (!rect || !l->Valid(index) || !l->ShownIndex(index, 0).isValid()) // not shown: in no group of group view
      return 0;
    // The rectangle is input as well as output: top brings the sub-item, left the part wanted.
    // Both are read before the result overwrites them.
    const int column = message == LVM_GETSUBITEMRECT ? rect->top : 0;
    const int code = rect->left;
    if (column < 0 || (column > 0 && column >= l->columns))
      return 0;
    QRect cell = l->CellRect(index, column);
    // The bounds of an item run from its first to its last column, so the two cells are joined.
    if (code == LVIR_BOUNDS && message == LVM_GETITEMRECT) {
      const QRect last = l->CellRect(index, std::max(l->columns - 1, 0));
      cell = cell.united(last);
    } else if (code == LVIR_LABEL && column == 0 && l->model.item(index, 0)->data(kImageRole).isValid()) {
      // The label starts after the icon and a gap of 4, so with 16 pixel icons it begins 20 pixels
      // into the cell. Items without an image keep the full cell.
      cell.setLeft(cell.left() + l->Current()->iconSize().width() + 4);
    }
    *rect = RECT{cell.left(), cell.top(), cell.right() + 1, cell.bottom() + 1};
    return 1;
  }
  case LVM_SETEXTENDEDLISTVIEWSTYLE: {
    // A mask of 0 means that the whole style is replaced. Otherwise only masked bits change: 0x21
    // with mask 0x20 and value 0 becomes 0x01.
    const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFF;
    const DWORD old = l->extended;
    l->extended = (l->extended & ~mask) | (static_cast<DWORD>(lParam) & mask);
    ApplyListStyle(r, l);
    return old;
  }
  case LVM_GETEXTENDEDLISTVIEWSTYLE: return l->extended;
  case LVM_EDITLABELA:
    // Index -1 cancels the edit under way, and the label keeps its text.
    if (index == -1) {
      EndLabelEdit(h, false);
      return 0;
    }
    return reinterpret_cast<LRESULT>(BeginLabelEdit(h, index));
  case LVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(l->edit);
  case LVM_ENABLEGROUPVIEW: {
    const bool on = wParam != 0;
    if (on == l->groupView)
      return 0;
    l->groupView = on;
    // Must come before ApplyListStyle, which shows page 2 only if the view exists.
    if (on)
      l->MakeGroupedView();
    ApplyListStyle(r, l);
    // The focus has to go to the view now shown, not to the one just hidden.
    l->setFocusProxy(l->Current());
    return 1;
  }
  case LVM_ISGROUPVIEWENABLED: return l->groupView ? 1 : 0;
  case LVM_INSERTGROUP: {
    const auto *g = reinterpret_cast<const LVGROUP *>(lParam);
    // A group needs an id, and one not used yet, because items refer to it by that number.
    if (!g || !(g->mask & LVGF_GROUPID) ||
        std::any_of(l->groups.begin(), l->groups.end(), [g](const cListGroup &e) { return e.id == g->iGroupId; }))
      return -1;
    cListGroup group;
    group.id = g->iGroupId;
    if ((g->mask & LVGF_HEADER) && g->pszHeader)
      group.header = QString::fromUtf8(g->pszHeader);
    if (g->mask & LVGF_ALIGN)
      group.align = g->uAlign;
    if (g->mask & LVGF_STATE)
      group.state = g->state & g->stateMask;
    const int count = static_cast<int>(l->groups.size());
    // A position outside the list, such as -1, appends the group. With 3 groups, 3 itself also
    // means the end.
    const int at = index < 0 || index > count ? count : index;
    l->groups.insert(l->groups.begin() + at, group);
    if (l->groupedModel)
      l->groupedModel->Rebuild();
    return at;
  }
  case LVM_GETHEADER:
    // The columns are drawn by the report view's own header; this window stands for it, so the
    // header messages a program sends reach the list's columns.
    if (!l->header || !IsWindow(l->header))
      l->header = CreateWindowEx(0, WC_HEADER, "", WS_CHILD, 0, 0, 0, 0, h, 0, nullptr);
    return reinterpret_cast<LRESULT>(l->header);
  case LVM_SORTITEMS: return SortItems(l, reinterpret_cast<PFNLVCOMPARE>(lParam), static_cast<LPARAM>(wParam)) ? 1 : 0;
  case LVM_SETIMAGELIST: {
    const auto list = reinterpret_cast<HIMAGELIST>(lParam);
    HIMAGELIST &slot = wParam == LVSIL_NORMAL ? l->normalImages : l->smallImages;
    const HIMAGELIST old = std::exchange(slot, list);
    int cx = 16, cy = 16;
    // The icon size is taken from the list when it can tell one; otherwise the view keeps the size
    // it had.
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
    // A colour the program has set is returned as given. Otherwise the background and text colours
    // come from the palette in use, and the text background answers CLR_DEFAULT.
    if (c != CLR_DEFAULT)
      return static_cast<LRESULT>(c);
    if (message == LVM_GETTEXTBKCOLOR)
      return static_cast<LRESULT>(CLR_DEFAULT);
    return static_cast<LRESULT>(ColourRefOf(l->report->palette().color(message == LVM_GETBKCOLOR ? QPalette::Base : QPalette::Text)));
  }
  case WM_STYLECHANGED:
    ApplyListStyle(r, l);
    RefreshIcons(l, r);
    // The style may have switched to another page, so the focus has to follow.
    l->setFocusProxy(l->Current());
    return 0;
  case WM_DESTROY:
    // An edit under way goes with the window, untold.
    if (l->edit) {
      SetWindowLongPtr(l->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(l->editProc));
      // With the field empty, messages sent while the edit is torn down no longer count as the end
      // of an edit.
      l->edit = nullptr;
    }
    // Windows tells the parent of the items that go with the window.
    DeleteAll(h, l);
    return DefWindowProc(h, message, wParam, lParam);
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDOWN:
  case WM_RBUTTONDBLCLK:
  case WM_KEYDOWN:
    // Reaching this point means that the program's procedure passed the message on. The flag tells
    // the sender to let Qt's view do the actual work, so nothing else happens here.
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
  // The window's initial style is applied before the focus proxy is set, because it decides which
  // view is shown.
  ApplyListStyle(r, l);
  l->setFocusProxy(l->Current());
  return l;
}

// ---- the header window ------------------------------------------------------------------------

LRESULT HeaderProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  // The header window stores no columns; it looks up the list through its parent. If the parent is
  // not a list view the answer is -1.
  if (message == HDM_GETITEMCOUNT) {
    auto r = Record(h);
    const cListView *l = r ? ListOf(r->parent) : nullptr;
    return l ? l->columns : -1;
  }
  return DefWindowProc(h, message, wParam, lParam);
}

QWidget *MakeHeader(const cRecordPtr &, QWidget *parent)
{
  // The widget exists so that the window has one behind it, and stays hidden because the report
  // draws the visible header.
  auto *w = new QWidget(parent);
  w->hide();
  return w;
}

} // namespace

void RegisterListView()
{
  RegisterBuiltinClass(WC_LISTVIEW, ListViewProc, cClassKind::Common, MakeListView);
  RegisterBuiltinClass(WC_HEADER, HeaderProc, cClassKind::Common, MakeHeader);
}

} // namespace mdlt::win::detail
