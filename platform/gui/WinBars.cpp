// The bars of a window: toolbar ("ToolbarWindow32"), rebar ("ReBarWindow32") and status bar
// ("msctls_statusbar32").
//
// Toolbar buttons send WM_COMMAND (command id, BN_CLICKED, toolbar) to the toolbar's parent; check
// buttons change their state before. A rebar passes the WM_COMMAND and WM_NOTIFY of its bands'
// windows on to its own parent, lays its bands out in rows and tells a change of its height
// (RBN_HEIGHTCHANGE). Toolbars, rebars and status bars align themselves with their parent (top,
// or bottom for status bars) when created and when they get WM_SIZE, unless CCS_NOPARENTALIGN or
// CCS_NORESIZE says otherwise.
#include "WinCommonInternal.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSizeGrip>
#include <QStyleOption>
#include <QToolButton>

#include <algorithm>
#include <cstring>

namespace mdlt::win::detail {

namespace {

// Places a bar along its parent's top or bottom edge, as the common controls do.
void AlignWithParent(HWND h, int height, bool bottom)
{
  // Bars that opt out of alignment, and bars without a live parent, are left exactly where they
  // are.
  auto r = Record(h);
  if (!r || (r->style & (CCS_NOPARENTALIGN | CCS_NORESIZE)) || !IsWindow(r->parent))
    return;
  RECT client;
  // A client rectangle starts at 0,0, so its right and bottom are the parent's width and height. A
  // 22 high bottom bar in an 800 x 600 client area gets y = 578 and width 800; a top bar gets y =
  // 0.
  GetClientRect(r->parent, &client);
  const int y = bottom ? client.bottom - height : 0;
  SetWindowPos(h, nullptr, 0, y, client.right, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---------------------------------------------------------------------------------------------
// Toolbar

struct cButton {
  // The button's own record. Its fsState is the state of the button; the widget is only brought in
  // line with it by Show.
  TBBUTTON data;
  // Null exactly for separators, which take room in Layout but have no widget.
  QToolButton *widget = nullptr;
};

// A whole-button drop-down (BTNS_WHOLEDROPDOWN): the face over the whole button, the label left
// of a down arrow drawn inside the button, on its right, as the common controls draw it.
class cDropDownButton : public QToolButton {
public:
  static constexpr int kArrowWidth = 12;
  using QToolButton::QToolButton;
  // Both hints grow by the arrow's width, so Layout reserves room for it beside the label.
  QSize sizeHint() const override { return QToolButton::sizeHint() + QSize(kArrowWidth, 0); }
  QSize minimumSizeHint() const override { return QToolButton::minimumSizeHint() + QSize(kArrowWidth, 0); }
  // Leaves 2 pixels free at the right edge: in a button 60 wide the arrow takes x 46 to 58 and the
  // label the 46 pixels before it.
  QRect ArrowRect() const { return QRect(width() - kArrowWidth - 2, 0, kArrowWidth, height()); }

protected:
  // Draws in three passes, face, label and arrow, because the style's own drawing in one go would
  // centre the label over the whole width and place the menu arrow itself.
  void paintEvent(QPaintEvent *) override
  {
    QPainter p(this);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    // A copy, so that opt still has the text and icon for the label pass once they are cleared
    // here.
    QStyleOptionToolButton face = opt;
    face.text.clear();
    face.icon = QIcon();
    face.features &= ~QStyleOptionToolButton::HasMenu;
    style()->drawComplexControl(QStyle::CC_ToolButton, &face, &p, this);
    // The same 14 pixels that ArrowRect uses are cut off, so the label never runs under the arrow;
    // the max keeps a very narrow button from getting a negative width.
    QStyleOptionToolButton label = opt;
    label.rect.setWidth(std::max(0, width() - kArrowWidth - 2));
    style()->drawControl(QStyle::CE_ToolButtonLabel, &label, &p, this);
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = ArrowRect().adjusted(2, 0, -2, 0);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
  }
};

// The widget of a toolbar together with its state. ToolbarProc changes the button records and then
// calls Show to update one widget, or Layout to place them all; clicks come back through Clicked.
class cToolbar : public QWidget {
public:
  cToolbar(HWND h, QWidget *parent) : QWidget(parent), handle(h) {}

  // Finds a button by command id; the first match wins. Separators are passed over even when their
  // id matches, so a caller with a result of 0 or more can rely on a widget being there.
  int IndexOf(int command) const
  {
    for (size_t i = 0; i < buttons.size(); ++i)
      if (buttons[i].data.idCommand == command && !(buttons[i].data.fsStyle & BTNS_SEP))
        return static_cast<int>(i);
    return -1;
  }

  // iString holds either an index or a pointer. With three strings added, 0 to 2 pick one of them;
  // a value above 0xFFFF is read as the address of a UTF-8 text; anything else gives an empty
  // text. The pointed text is not copied and is read again by TB_GETBUTTONTEXTA, so it must live
  // as long as the button.
  QString TextOf(const TBBUTTON &b) const
  {
    if (b.iString >= 0 && b.iString < static_cast<intptr_t>(strings.size()))
      return strings[static_cast<size_t>(b.iString)];
    if (b.iString > 0xFFFF)
      return QString::fromUtf8(reinterpret_cast<const char *>(b.iString));
    return {};
  }

  // Carries the record's state over to the widget, never the other way. Call it after each change
  // of fsState.
  void Show(cButton &b)
  {
    QToolButton *w = b.widget;
    if (!w)
      return;
    const TBBUTTON &d = b.data;
    w->setVisible(!(d.fsState & TBSTATE_HIDDEN));
    w->setEnabled(d.fsState & TBSTATE_ENABLED);
    // Must come before setChecked, which Qt ignores on a button that is not checkable.
    w->setCheckable(d.fsStyle & BTNS_CHECK);
    w->setChecked(d.fsState & TBSTATE_CHECKED);
    w->setDown(d.fsState & TBSTATE_PRESSED);
  }

  // Creates the widget of one button. Icon and text are taken here, once, so the image list and
  // the strings have to be set before the buttons that use them are added.
  void Build(cButton &b, DWORD style)
  {
    if (b.data.fsStyle & BTNS_SEP)
      return;
    auto *w = (b.data.fsStyle & BTNS_WHOLEDROPDOWN) ? new cDropDownButton(this) : new QToolButton(this);
    b.widget = w;
    w->setAutoRaise(style & TBSTYLE_FLAT);
    w->setIcon(ImageListIcon(images, b.data.iBitmap));
    // Without a size from the image list the button keeps Qt's default icon size; these start
    // values are then not used.
    int cx = 16, cy = 16;
    if (ImageList_GetIconSize(images, &cx, &cy))
      w->setIconSize(QSize(cx, cy));
    const QString text = TextOf(b.data);
    w->setText(text);
    w->setToolButtonStyle(text.isEmpty()              ? Qt::ToolButtonIconOnly
                          : (style & TBSTYLE_LIST)    ? Qt::ToolButtonTextBesideIcon
                                                      : Qt::ToolButtonTextUnderIcon);
    // The click handler keeps the handle and the command id, not a reference or an index: the
    // vector moves its elements when it grows, and indexes shift when buttons are inserted or
    // deleted.
    const int command = b.data.idCommand;
    const HWND h = handle;
    QObject::connect(w, &QToolButton::clicked, w, [h, command] { Clicked(h, command); });
    Show(b);
  }

  static void Clicked(HWND h, int command);

  // Places the visible buttons in one row from the left and records the room they need. Two
  // buttons 24 wide with a separator of iBitmap 0 between them stand at x 0 and 32, and
  // contentSize is 56 wide.
  void Layout()
  {
    int x = 0, height = 0;
    for (cButton &b : buttons) {
      if (b.data.fsState & TBSTATE_HIDDEN)
        continue;
      if (b.data.fsStyle & BTNS_SEP) {
        // A separator's iBitmap is its width, not an image; 8 pixels is the least.
        x += std::max(b.data.iBitmap, 8);
        continue;
      }
      const QSize size = b.widget->sizeHint().expandedTo(buttonSize);
      b.widget->setGeometry(x, 0, size.width(), size.height());
      x += size.width();
      height = std::max(height, size.height());
    }
    contentSize = QSize(x, height);
  }

  HWND handle;
  std::vector<cButton> buttons;
  std::vector<QString> strings;
  // Borrowed: the toolbar never destroys it, and TB_SETIMAGELIST hands the previous one back to
  // the caller.
  HIMAGELIST images = nullptr;
  // A minimum for each button, not a fixed size: a button whose hint is larger keeps its hint.
  QSize buttonSize{0, 0};
  QSize contentSize{0, 0};
};

cToolbar *ToolbarOf(HWND h) { return WidgetAs<cToolbar>(Record(h)); }

// Handles a user's click. Toolbar and button are looked up afresh, so a click whose window or
// command no longer exists does nothing.
void cToolbar::Clicked(HWND h, int command)
{
  auto r = Record(h);
  cToolbar *t = ToolbarOf(h);
  if (!r || !t)
    return;
  const int i = t->IndexOf(command);
  if (i < 0)
    return;
  cButton &b = t->buttons[static_cast<size_t>(i)];
  if (b.data.fsStyle & (BTNS_DROPDOWN | BTNS_WHOLEDROPDOWN)) {
    // The parent opens its menu under the button; there is no command.
    NMTOOLBAR n;
    n.iItem = command;
    n.tbButton = b.data;
    const QRect g = b.widget ? b.widget->geometry() : QRect();
    // QRect::right() is the last pixel inside, while a RECT ends one past it: a button at x 24
    // with width 23 has right() 46 and so needs 47.
    n.rcButton = RECT{g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    SendNotify(h, TBN_DROPDOWN, &n.hdr);
    return;
  }
  // BTNS_CHECKGROUP is two bits (0x6, check and group), so the whole mask is compared; a plain
  // check button (0x2) would pass a simple nonzero test.
  if ((b.data.fsStyle & BTNS_CHECKGROUP) == BTNS_CHECKGROUP) {
    // Clears the check on the bar's check-group buttons, the clicked one included, and then sets
    // it on that one. Clicking the button that is already checked therefore leaves it checked.
    for (cButton &other : t->buttons)
      if ((other.data.fsStyle & BTNS_CHECKGROUP) == BTNS_CHECKGROUP) {
        other.data.fsState &= static_cast<BYTE>(~TBSTATE_CHECKED);
        t->Show(other);
      }
    b.data.fsState |= TBSTATE_CHECKED;
  } else if (b.data.fsStyle & BTNS_CHECK) {
    b.data.fsState ^= TBSTATE_CHECKED;
  }
  // Qt has already flipped a checkable widget by itself before it signals the click; this sets it
  // back to what the record says.
  t->Show(b);
  // Sent last: the handler sees the new state when it asks for it, and it may add or delete
  // buttons, after which b could not be used any more.
  if (IsWindow(r->parent))
    SendMessage(r->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), BN_CLICKED), reinterpret_cast<LPARAM>(h));
}

// Lays the buttons out and then sizes the bar, either to its content or to the full width of the
// parent.
void ToolbarAutoSize(HWND h, cToolbar *t)
{
  t->Layout();
  auto r = Record(h);
  if (!r)
    return;
  // At least 1, so a toolbar without buttons still gets a valid size.
  const int height = std::max(t->contentSize.height(), 1);
  // In a rebar the toolbar takes only its content's size and keeps its position, since LayoutBands
  // places it. In the other case CCS_BOTTOM (0x3) contains the bit of CCS_TOP (0x1), which is why
  // the whole value is compared.
  if (r->style & (CCS_NOPARENTALIGN | CCS_NORESIZE) || !IsWindow(r->parent) ||
      (Record(r->parent) && Record(r->parent)->cls->name == REBARCLASSNAME))
    SetWindowPos(h, nullptr, 0, 0, std::max(t->contentSize.width(), 1), height, SWP_NOMOVE | SWP_NOZORDER);
  else
    AlignWithParent(h, height, (r->style & CCS_BOTTOM) == CCS_BOTTOM);
}

LRESULT ToolbarProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto r = Record(h);
  cToolbar *t = ToolbarOf(h);
  if (!r || !t)
    return r ? DefWindowProc(h, message, wParam, lParam) : 0;
  const int command = static_cast<int>(wParam);
  // Worked out for each message, but it means something only where wParam is a command id.
  // TB_DELETEBUTTON, TB_GETBUTTON and TB_GETITEMRECT take an index there and do not use it.
  const int at = t->IndexOf(command);
  // Shared by the messages that switch one state bit: 0 for an unknown command, else 1. Only
  // hiding or showing moves the other buttons, so only that bit needs a new layout.
  auto setState = [&](BYTE bit, bool on) -> LRESULT {
    if (at < 0)
      return 0;
    cButton &b = t->buttons[static_cast<size_t>(at)];
    // The cast brings the complement back to a byte after its promotion to int: clearing 0x4 in
    // 0x05 is 0x05 & 0xFB = 0x01.
    b.data.fsState = on ? (b.data.fsState | bit) : (b.data.fsState & static_cast<BYTE>(~bit));
    t->Show(b);
    if (bit == TBSTATE_HIDDEN)
      t->Layout();
    return 1;
  };
  switch (message) {
  case TB_BUTTONSTRUCTSIZE: return 0;
  case TB_SETIMAGELIST: return reinterpret_cast<LRESULT>(std::exchange(t->images, reinterpret_cast<HIMAGELIST>(lParam)));
  case TB_GETIMAGELIST: return reinterpret_cast<LRESULT>(t->images);
  case TB_ADDSTRINGA: {
    if (wParam || !lParam)
      return -1; // strings from resources are not kept here
    const int first = static_cast<int>(t->strings.size());
    // The texts follow one another, each ended by a zero byte, and an empty one ends the list.
    // "New", "Open" and the end mark add two strings and answer 0; the next call then answers 2.
    for (const char *p = reinterpret_cast<const char *>(lParam); *p; p += std::strlen(p) + 1)
      t->strings.push_back(QString::fromUtf8(p));
    return first;
  }
  case TB_ADDBUTTONSA:
  case TB_INSERTBUTTONA: {
    const auto *in = reinterpret_cast<const TBBUTTON *>(lParam);
    if (!in)
      return 0;
    const int count = message == TB_ADDBUTTONSA ? static_cast<int>(wParam) : 1;
    // Adding appends; inserting takes the index in wParam, brought into the range 0 to the number
    // of buttons.
    int where = message == TB_ADDBUTTONSA ? static_cast<int>(t->buttons.size())
                                          : std::clamp(static_cast<int>(wParam), 0, static_cast<int>(t->buttons.size()));
    for (int i = 0; i < count; ++i) {
      cButton b;
      b.data = in[i];
      t->Build(b, r->style);
      // Advancing the place with each button keeps the caller's order: three buttons put in at 2
      // land at 2, 3 and 4.
      t->buttons.insert(t->buttons.begin() + where++, b);
    }
    t->Layout();
    return 1;
  }
  case TB_DELETEBUTTON: {
    const int index = static_cast<int>(wParam);
    if (index < 0 || index >= static_cast<int>(t->buttons.size()))
      return 0;
    // Deleting the widget also takes it out of the toolbar's children; for a separator the pointer
    // is null and the delete does nothing.
    delete t->buttons[static_cast<size_t>(index)].widget;
    t->buttons.erase(t->buttons.begin() + index);
    t->Layout();
    return 1;
  }
  case TB_GETBUTTON: {
    const int index = static_cast<int>(wParam);
    auto *out = reinterpret_cast<TBBUTTON *>(lParam);
    if (!out || index < 0 || index >= static_cast<int>(t->buttons.size()))
      return 0;
    *out = t->buttons[static_cast<size_t>(index)].data;
    return 1;
  }
  case TB_BUTTONCOUNT: return static_cast<LRESULT>(t->buttons.size());
  case TB_COMMANDTOINDEX: return at;
  // The flag of this and the next three messages is the low word of lParam; the high word is
  // ignored.
  case TB_ENABLEBUTTON: return setState(TBSTATE_ENABLED, LOWORD(static_cast<uintptr_t>(lParam)) != 0);
  case TB_CHECKBUTTON: return setState(TBSTATE_CHECKED, LOWORD(static_cast<uintptr_t>(lParam)) != 0);
  case TB_PRESSBUTTON: return setState(TBSTATE_PRESSED, LOWORD(static_cast<uintptr_t>(lParam)) != 0);
  case TB_HIDEBUTTON: return setState(TBSTATE_HIDDEN, LOWORD(static_cast<uintptr_t>(lParam)) != 0);
  case TB_ISBUTTONENABLED:
    // Answers the state bit itself, so an enabled button gives 4, not 1; test it for nonzero.
    return at >= 0 ? (t->buttons[static_cast<size_t>(at)].data.fsState & TBSTATE_ENABLED) : 0;
  case TB_ISBUTTONCHECKED:
    return at >= 0 ? (t->buttons[static_cast<size_t>(at)].data.fsState & TBSTATE_CHECKED) : 0;
  // -1 tells an unknown command from a button whose state is 0.
  case TB_GETSTATE: return at >= 0 ? t->buttons[static_cast<size_t>(at)].data.fsState : -1;
  case TB_SETSTATE:
    if (at < 0)
      return 0;
    // Replaces the whole state byte, so bits missing from lParam are cleared. The hidden bit may
    // be among those changed, hence the new layout.
    t->buttons[static_cast<size_t>(at)].data.fsState = static_cast<BYTE>(LOWORD(static_cast<uintptr_t>(lParam)));
    t->Show(t->buttons[static_cast<size_t>(at)]);
    t->Layout();
    return 1;
  case TB_GETBUTTONTEXTA: {
    if (at < 0)
      return -1;
    // The length is in UTF-8 bytes without the ending zero. A caller can ask with a null lParam
    // first; the message carries no buffer size, so the buffer must hold the length plus one.
    const std::string text = t->TextOf(t->buttons[static_cast<size_t>(at)].data).toUtf8().toStdString();
    if (lParam)
      std::memcpy(reinterpret_cast<char *>(lParam), text.c_str(), text.size() + 1);
    return static_cast<LRESULT>(text.size());
  }
  case TB_SETBUTTONSIZE:
    t->buttonSize = QSize(LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam)));
    t->Layout();
    return 1;
  case TB_SETBITMAPSIZE: return 1;
  // Width and height are the largest found separately: buttons of 40 x 22 and 24 x 30 answer 40 x
  // 30.
  case TB_GETBUTTONSIZE: {
    t->Layout();
    QSize size = t->buttonSize;
    for (const cButton &b : t->buttons)
      if (b.widget)
        size = size.expandedTo(b.widget->size());
    return MAKELPARAM(static_cast<WORD>(size.width()), static_cast<WORD>(size.height()));
  }
  case TB_GETITEMRECT: {
    const int index = static_cast<int>(wParam);
    auto *rect = reinterpret_cast<RECT *>(lParam);
    if (!rect || index < 0 || index >= static_cast<int>(t->buttons.size()) || !t->buttons[static_cast<size_t>(index)].widget)
      return 0;
    // Laid out first, so the rectangle fits the present buttons and sizes.
    t->Layout();
    const QRect g = t->buttons[static_cast<size_t>(index)].widget->geometry();
    *rect = RECT{g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    return 1;
  }
  case TB_AUTOSIZE: ToolbarAutoSize(h, t); return 0;
  case WM_SIZE:
    if (!(r->style & (CCS_NOPARENTALIGN | CCS_NORESIZE)))
      t->Layout();
    return 0;
  default: return DefWindowProc(h, message, wParam, lParam);
  }
}

QWidget *MakeToolbar(const cRecordPtr &r, QWidget *parent) { return new cToolbar(r->handle, parent); }

// ---------------------------------------------------------------------------------------------
// Rebar

struct cBand {
  // The band's fields as merged by CopyBand. Its lpText stays null, because the caller's text is
  // copied into the string below.
  REBARBANDINFO info;
  std::string text;
};

class cRebar : public QWidget {
public:
  // Filling the background is what makes the palette colour set by RB_SETBKCOLOR visible.
  cRebar(HWND h, QWidget *parent) : QWidget(parent), handle(h) { setAutoFillBackground(true); }
  HWND handle;
  std::vector<cBand> bands;
  COLORREF background = CLR_DEFAULT;
  int rows = 0;
  std::vector<int> rowHeights;
  // The height of the last layout; RebarRelayout compares with it to find a change.
  int height = 0;
};

cRebar *RebarOf(HWND h) { return WidgetAs<cRebar>(Record(h)); }

constexpr int kBandMargin = 2;

// Places the bands' windows in rows and answers the bar's height.
int LayoutBands(cRebar *b, int width)
{
  // Example with a bar 300 wide and two bands of cx 190 with gripper: each needs 6 + 190 + 4 =
  // 200, so the second starts a new row. With windows 24 high and RBBS_CHILDEDGE a row is 28 high,
  // and the answer is 56.
  b->rowHeights.clear();
  int x = 0, y = 0, rowHeight = 0;
  // The first visible band never starts a new row, even when it has RBBS_BREAK or is wider than
  // the bar; otherwise an empty row of height 0 would come before it.
  bool first = true;
  for (cBand &band : b->bands) {
    const REBARBANDINFO &i = band.info;
    if (i.fStyle & RBBS_HIDDEN)
      continue;
    const int gripper = (i.fStyle & RBBS_NOGRIPPER) ? 0 : 6;
    const int edge = (i.fStyle & RBBS_CHILDEDGE) ? 2 : 0;
    int childWidth = static_cast<int>(std::max(i.cxMinChild, i.cx));
    if (i.hwndChild) {
      // The window's present width counts as well, so the layout never makes it narrower than it
      // is.
      RECT r;
      if (GetWindowRect(i.hwndChild, &r))
        childWidth = std::max(childWidth, static_cast<int>(r.right - r.left));
    }
    const int bandWidth = gripper + childWidth + 2 * kBandMargin;
    const int childHeight = static_cast<int>(std::max(i.cyMinChild, i.cyChild));
    if (!first && ((i.fStyle & RBBS_BREAK) || x + bandWidth > width)) {
      b->rowHeights.push_back(rowHeight);
      y += rowHeight;
      x = 0;
      rowHeight = 0;
    }
    if (i.hwndChild)
      SetWindowPos(i.hwndChild, nullptr, x + gripper + kBandMargin, y + edge, childWidth, childHeight,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    x += bandWidth;
    rowHeight = std::max(rowHeight, childHeight + 2 * edge);
    first = false;
  }
  // Rows are stored when the next one begins, so the last one is still to be added. Without a
  // visible band there is no row and the height is 0.
  if (!first)
    b->rowHeights.push_back(rowHeight);
  b->rows = static_cast<int>(b->rowHeights.size());
  return y + rowHeight;
}

// Lays out the bands, fits the bar's size to them and tells the parent when the height differs
// from before. It has to follow each change of the bands.
void RebarRelayout(HWND h, cRebar *b)
{
  auto r = Record(h);
  if (!r)
    return;
  RECT mine;
  GetClientRect(h, &mine);
  int width = mine.right;
  // An aligned rebar spans its parent's client area, so the parent's width decides and not its
  // own, which may be out of date.
  if (!(r->style & (CCS_NOPARENTALIGN | CCS_NORESIZE)) && IsWindow(r->parent)) {
    RECT parent;
    GetClientRect(r->parent, &parent);
    width = parent.right;
  }
  const int height = LayoutBands(b, std::max(width, 1));
  const bool changed = height != b->height;
  // Stored before the bar is resized: a WM_SIZE arriving during SetWindowPos runs this function
  // again, which then finds the height unchanged and does not notify a second time.
  b->height = height;
  if (!(r->style & CCS_NORESIZE))
    SetWindowPos(h, nullptr, 0, 0, std::max(width, 1), std::max(height, 1), SWP_NOMOVE | SWP_NOZORDER);
  // Comes after the resize, so a parent that rearranges its windows in the handler already finds
  // the new height.
  if (changed)
    SendNotify(h, RBN_HEIGHTCHANGE);
}

// Merges the fields named by the mask into a band and leaves the others alone; this serves both a
// new band and a partial change.
void CopyBand(cBand &band, const REBARBANDINFO &in)
{
  REBARBANDINFO &i = band.info;
  if (in.fMask & RBBIM_STYLE)
    i.fStyle = in.fStyle;
  if (in.fMask & RBBIM_COLORS) {
    i.clrFore = in.clrFore;
    i.clrBack = in.clrBack;
  }
  if ((in.fMask & RBBIM_TEXT) && in.lpText)
    band.text = in.lpText;
  if (in.fMask & RBBIM_IMAGE)
    i.iImage = in.iImage;
  if (in.fMask & RBBIM_CHILD)
    i.hwndChild = in.hwndChild;
  if (in.fMask & RBBIM_CHILDSIZE) {
    i.cxMinChild = in.cxMinChild;
    i.cyMinChild = in.cyMinChild;
    i.cyChild = in.cyChild;
    i.cyMaxChild = in.cyMaxChild;
    i.cyIntegral = in.cyIntegral;
  }
  if (in.fMask & RBBIM_SIZE)
    i.cx = in.cx;
  if (in.fMask & RBBIM_BACKGROUND)
    i.hbmBack = in.hbmBack;
  if (in.fMask & RBBIM_ID)
    i.wID = in.wID;
  if (in.fMask & RBBIM_IDEALSIZE)
    i.cxIdeal = in.cxIdeal;
  if (in.fMask & RBBIM_LPARAM)
    i.lParam = in.lParam;
  // The masks add up, so the band's own mask names each field ever set.
  i.fMask |= in.fMask;
}

LRESULT RebarProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto r = Record(h);
  cRebar *b = RebarOf(h);
  if (!r || !b)
    return r ? DefWindowProc(h, message, wParam, lParam) : 0;
  const int index = static_cast<int>(static_cast<intptr_t>(wParam));
  const bool valid = index >= 0 && index < static_cast<int>(b->bands.size());
  switch (message) {
  case RB_SETBARINFO: return lParam ? 1 : 0;
  case RB_GETBARINFO: return lParam ? 1 : 0;
  case RB_INSERTBANDA: {
    const auto *in = reinterpret_cast<const REBARBANDINFO *>(lParam);
    if (!in)
      return 0;
    cBand band;
    CopyBand(band, *in);
    // An index of -1, or one past the end, appends the band.
    const int at = index < 0 || index > static_cast<int>(b->bands.size()) ? static_cast<int>(b->bands.size()) : index;
    b->bands.insert(b->bands.begin() + at, band);
    if (band.info.hwndChild)
      ShowWindow(band.info.hwndChild, (band.info.fStyle & RBBS_HIDDEN) ? SW_HIDE : SW_SHOW);
    RebarRelayout(h, b);
    return 1;
  }
  case RB_SETBANDINFOA: {
    const auto *in = reinterpret_cast<const REBARBANDINFO *>(lParam);
    if (!in || !valid)
      return 0;
    CopyBand(b->bands[static_cast<size_t>(index)], *in);
    RebarRelayout(h, b);
    return 1;
  }
  case RB_GETBANDINFOA: {
    auto *out = reinterpret_cast<REBARBANDINFO *>(lParam);
    if (!out || !valid)
      return 0;
    const cBand &band = b->bands[static_cast<size_t>(index)];
    // The caller's mask and buffer are saved because the next step overwrites the whole record;
    // without that its buffer pointer would be lost. The fields are filled whatever the mask says,
    // but the text is copied only when it was asked for and there is a buffer.
    const UINT mask = out->fMask;
    char *text = out->lpText;
    const UINT cch = out->cch;
    *out = band.info;
    out->cbSize = sizeof(REBARBANDINFO);
    out->fMask = mask;
    out->lpText = text;
    out->cch = cch;
    if ((mask & RBBIM_TEXT) && text)
      CopyOut(band.text, text, static_cast<int>(cch));
    return 1;
  }
  case RB_DELETEBAND:
    if (!valid)
      return 0;
    // The window of a removed band is hidden, not destroyed; it still belongs to the program.
    if (HWND child = b->bands[static_cast<size_t>(index)].info.hwndChild)
      ShowWindow(child, SW_HIDE);
    b->bands.erase(b->bands.begin() + index);
    RebarRelayout(h, b);
    return 1;
  case RB_GETBANDCOUNT: return static_cast<LRESULT>(b->bands.size());
  case RB_GETROWCOUNT: return b->rows;
  case RB_GETROWHEIGHT: {
    int row = 0, seen = 0;
    for (int i = 0; i < static_cast<int>(b->bands.size()) && i <= index; ++i) {
      if (b->bands[static_cast<size_t>(i)].info.fStyle & RBBS_HIDDEN)
        continue;
      if (seen++ && (b->bands[static_cast<size_t>(i)].info.fStyle & RBBS_BREAK))
        ++row;
    }
    return valid && row < static_cast<int>(b->rowHeights.size()) ? b->rowHeights[static_cast<size_t>(row)] : 0;
  }
  case RB_GETBARHEIGHT: return b->height;
  case RB_SETBKCOLOR: {
    const COLORREF old = b->background;
    b->background = static_cast<COLORREF>(lParam);
    QPalette p = b->palette();
    p.setColor(QPalette::Window, ColourOf(b->background));
    b->setPalette(p);
    return static_cast<LRESULT>(old);
  }
  case RB_GETBKCOLOR: return static_cast<LRESULT>(b->background);
  case WM_SIZE:
    RebarRelayout(h, b);
    return 0;
  case WM_COMMAND:
  case WM_NOTIFY:
    // The bands' windows speak to the rebar's parent.
    return IsWindow(r->parent) ? SendMessage(r->parent, message, wParam, lParam) : 0;
  default: return DefWindowProc(h, message, wParam, lParam);
  }
}

QWidget *MakeRebar(const cRecordPtr &r, QWidget *parent) { return new cRebar(r->handle, parent); }

// ---------------------------------------------------------------------------------------------
// Status bar

struct cPart {
  std::string text;
  UINT type = 0; // SBT_*
};

class cStatusBar : public QWidget {
public:
  // Starts with one part reaching to the right edge. rights and parts keep the same length, and at
  // least one entry, which the uses of parts[0] rely on.
  cStatusBar(HWND h, QWidget *parent) : QWidget(parent), handle(h), parts(1) {}
  HWND handle;
  std::vector<int> rights{-1};
  std::vector<cPart> parts;
  // Kept apart from the parts, so their texts are still there when simple mode ends.
  cPart simpleText;
  bool simple = false;
  int minHeight = 0;
  QSizeGrip *grip = nullptr;

  // A font 16 high gives 22; a larger minHeight wins.
  int Height() const { return std::max(fontMetrics().height() + 6, minHeight); }
  // rights holds right edges, a negative one meaning the end of the bar, and parts stand 2 pixels
  // apart. With edges 100, 250 and -1 in a bar 400 wide the parts span 0 to 100, 102 to 250 and
  // 252 to 400.
  QRect PartRect(int i) const
  {
    const int left = i == 0 ? 0 : rights[static_cast<size_t>(i - 1)] + 2;
    const int right = rights[static_cast<size_t>(i)] < 0 ? width() : rights[static_cast<size_t>(i)];
    return QRect(left, 2, std::max(right - left, 0), std::max(height() - 2, 0));
  }
  void paintEvent(QPaintEvent *) override
  {
    QPainter p(this);
    const int n = simple ? 1 : static_cast<int>(parts.size());
    for (int i = 0; i < n; ++i) {
      const QRect r = simple ? QRect(0, 2, width(), height() - 2) : PartRect(i);
      const cPart &part = simple ? simpleText : parts[static_cast<size_t>(i)];
      if (!(part.type & SBT_NOBORDERS)) {
        QStyleOptionFrame frame;
        frame.rect = r;
        frame.state = (part.type & SBT_POPOUT) ? QStyle::State_Raised : QStyle::State_Sunken;
        frame.lineWidth = 1;
        style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &frame, &p, this);
      }
      // A tab in the text centres the rest, a second tab right-aligns it, as Windows does; the
      // text is one line (a line break shows as a blank).
      const QStringList pieces = QString::fromUtf8(part.text.c_str()).split('\t');
      const Qt::Alignment align[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
      // At most three pieces are drawn. A text of a tab and "Ready" splits into an empty left
      // piece and a centred "Ready"; whatever follows a third tab is dropped.
      for (int k = 0; k < std::min<int>(static_cast<int>(pieces.size()), 3); ++k)
        p.drawText(r.adjusted(3, 0, -3, 0), static_cast<int>(align[k] | Qt::AlignVCenter) | Qt::TextSingleLine,
                   pieces[k]);
    }
  }
};

cStatusBar *StatusOf(HWND h) { return WidgetAs<cStatusBar>(Record(h)); }

LRESULT StatusProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto r = Record(h);
  cStatusBar *s = StatusOf(h);
  if (!r || !s)
    return r ? DefWindowProc(h, message, wParam, lParam) : 0;
  switch (message) {
  case SB_SETPARTS: {
    const int count = static_cast<int>(wParam);
    const int *rights = reinterpret_cast<const int *>(lParam);
    if (count <= 0 || count > 256 || !rights)
      return 0;
    // Both vectors change together. Parts that remain keep their texts, added ones start empty.
    s->rights.assign(rights, rights + count);
    s->parts.resize(static_cast<size_t>(count));
    s->update();
    return 1;
  }
  case SB_GETPARTS: {
    int *out = reinterpret_cast<int *>(lParam);
    const int n = static_cast<int>(s->rights.size());
    // Copies no more edges than the caller has room for, and none to a null pointer, yet answers
    // the full number of parts.
    for (int i = 0; out && i < std::min(n, static_cast<int>(wParam)); ++i)
      out[i] = s->rights[static_cast<size_t>(i)];
    return n;
  }
  case SB_SETTEXTA: {
    // wParam packs the part in its low byte and the drawing type above it: 0x0201 sets part 1 with
    // SBT_POPOUT (0x200).
    const int part = LOWORD(wParam) & 0xFF;
    cPart *target = part == SB_SIMPLEID ? &s->simpleText
                    : part < static_cast<int>(s->parts.size()) ? &s->parts[static_cast<size_t>(part)]
                                                              : nullptr;
    if (!target)
      return 0;
    target->text = TextOf(lParam);
    target->type = static_cast<UINT>(wParam) & 0xFF00;
    s->update();
    return 1;
  }
  case SB_GETTEXTA:
  case SB_GETTEXTLENGTHA: {
    const int part = static_cast<int>(wParam) & 0xFF;
    // In simple mode the simple text is answered whichever part is asked for.
    const cPart *source = part == SB_SIMPLEID || s->simple ? &s->simpleText
                          : part < static_cast<int>(s->parts.size()) ? &s->parts[static_cast<size_t>(part)]
                                                                    : nullptr;
    if (!source)
      return 0;
    if (message == SB_GETTEXTA && lParam)
      std::memcpy(reinterpret_cast<char *>(lParam), source->text.c_str(), source->text.size() + 1);
    // Length in the low word, type in the high word: "Ready" with SBT_POPOUT answers 0x02000005.
    return MAKELPARAM(static_cast<WORD>(source->text.size()), static_cast<WORD>(source->type));
  }
  case WM_SETTEXT: {
    const std::string text = TextOf(lParam);
    (s->simple ? s->simpleText : s->parts[0]).text = text;
    s->update();
    return 1;
  }
  case WM_GETTEXT:
    return CopyOut((s->simple ? s->simpleText : s->parts[0]).text, reinterpret_cast<char *>(lParam), static_cast<int>(wParam));
  case WM_GETTEXTLENGTH: return static_cast<LRESULT>((s->simple ? s->simpleText : s->parts[0]).text.size());
  case SB_SIMPLE:
    s->simple = wParam != 0;
    s->update();
    return 0;
  case SB_SETMINHEIGHT: s->minHeight = static_cast<int>(wParam); return 0;
  case SB_GETRECT: {
    auto *rect = reinterpret_cast<RECT *>(lParam);
    const int part = static_cast<int>(wParam);
    if (!rect || part < 0 || part >= static_cast<int>(s->parts.size()))
      return 0;
    const QRect q = s->PartRect(part);
    *rect = RECT{q.left(), q.top(), q.right() + 1, q.bottom() + 1};
    return 1;
  }
  case WM_SIZE:
    // The parent passes its WM_SIZE on: the bar follows the parent's bottom edge.
    if (!s->property("mdltAligning").toBool()) {
      // Aligning resizes the bar, which can bring another WM_SIZE here before the call returns;
      // the mark stops that one from aligning again.
      s->setProperty("mdltAligning", true);
      AlignWithParent(h, s->Height(), true);
      s->setProperty("mdltAligning", false);
    }
    // Placed after the alignment, so the grip sits in the bottom right corner of the bar's final
    // size.
    if (s->grip)
      s->grip->setGeometry(s->width() - s->grip->sizeHint().width(), s->height() - s->grip->sizeHint().height(),
                           s->grip->sizeHint().width(), s->grip->sizeHint().height());
    return 0;
  case WM_CREATE:
    AlignWithParent(h, s->Height(), true);
    return 0;
  default: return DefWindowProc(h, message, wParam, lParam);
  }
}

QWidget *MakeStatusBar(const cRecordPtr &r, QWidget *parent)
{
  auto *s = new cStatusBar(r->handle, parent);
  // The grip is a child of the bar and goes with it; without the style the pointer stays null and
  // WM_SIZE skips it.
  if (r->style & SBARS_SIZEGRIP)
    s->grip = new QSizeGrip(s);
  return s;
}

} // namespace

// Ties each class name to a window procedure and the maker of its widget. The two must match:
// ToolbarProc, for one, looks for the cToolbar that MakeToolbar creates.
void RegisterBars()
{
  RegisterBuiltinClass(TOOLBARCLASSNAME, ToolbarProc, cClassKind::Common, MakeToolbar);
  RegisterBuiltinClass(REBARCLASSNAME, RebarProc, cClassKind::Common, MakeRebar);
  RegisterBuiltinClass(STATUSCLASSNAME, StatusProc, cClassKind::Common, MakeStatusBar);
}

} // namespace mdlt::win::detail
