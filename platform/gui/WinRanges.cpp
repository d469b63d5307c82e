// The controls of a value in a range: trackbar ("msctls_trackbar32"), up-down ("msctls_updown32")
// and progress bar ("msctls_progress32").
#include "WinCommonInternal.h"

#include <QPainter>
#include <QProgressBar>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace mdlt::win {

namespace detail {

namespace {

// ---------------------------------------------------------------------------------------------
// Trackbar: the control moves its thumb itself (unlike a scroll bar) and then tells the parent.

class cTrackbar : public QSlider {
public:
  cTrackbar(HWND h, Qt::Orientation o, QWidget *parent) : QSlider(o, parent), handle(h) {}

  // Asks the style afresh on each call, so the rectangle follows the current size, orientation and
  // ticks. It is in widget coordinates and serves both painting and TBM_GETCHANNELRECT.
  QRect Groove() const
  {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
  }
  QRect Thumb() const
  {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  }
  void paintEvent(QPaintEvent *e) override
  {
    QSlider::paintEvent(e);
    // CLR_NONE means the program set no colour, and the groove stays as the style drew it.
    if (channel == CLR_NONE)
      return;
    // The channel in the program's colour, 2 pixels inside, the thumb left out.
    QPainter p(this);
    // The base class has already drawn the thumb by now, so a fill without this clip would cover
    // it.
    QRegion area(Groove().adjusted(2, 2, -2, -2));
    area -= QRegion(Thumb());
    p.setClipRegion(area);
    p.fillRect(Groove().adjusted(2, 2, -2, -2), ColourOf(channel));
  }

  // Sends the scroll message at once, so the parent's handler runs before this returns and may
  // destroy the trackbar; callers check IsWindow before telling more. Only the two thumb codes
  // carry a position, cut to 16 bits: 70000 arrives as 4464, and a parent with a larger range has
  // to ask with TBM_GETPOS.
  void Tell(WORD code, int position)
  {
    auto r = Record(handle);
    if (!r || !IsWindow(r->parent))
      return;
    const UINT message = (r->style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    const WORD high = (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? static_cast<WORD>(position) : 0;
    SendMessage(r->parent, message, MAKEWPARAM(code, high), reinterpret_cast<LPARAM>(handle));
  }

  HWND handle;
  COLORREF channel = CLR_NONE;
  // Kept at 1 or more, because TBM_GETNUMTICS divides by it.
  int ticFrequency = 1;
};

cTrackbar *TrackbarOf(HWND h) { return WidgetAs<cTrackbar>(Record(h)); }

// A dead handle answers 0; a live window without a trackbar widget gets the default handling.
LRESULT TrackbarProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto r = Record(h);
  cTrackbar *t = TrackbarOf(h);
  if (!r || !t)
    return r ? DefWindowProc(h, message, wParam, lParam) : 0;
  // A position or range set by message raises no Qt signal; the widget still repaints, since that
  // does not go through signals.
  const QSignalBlocker block(t);
  const int value = static_cast<int>(lParam);
  switch (message) {
  case TBM_GETPOS: return t->value();
  case TBM_GETRANGEMIN: return t->minimum();
  case TBM_GETRANGEMAX: return t->maximum();
  case TBM_SETPOS: t->setValue(value); return 0;
  case TBM_SETRANGE:
    // The minimum is in the low word and the maximum in the high word, both signed: without the
    // int16_t casts a minimum of -100 would be read as 65436.
    t->setRange(static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))), static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam))));
    return 0;
  case TBM_SETRANGEMIN: t->setMinimum(value); return 0;
  case TBM_SETRANGEMAX: t->setMaximum(value); return 0;
  case TBM_SETTICFREQ:
    t->ticFrequency = std::max(static_cast<int>(wParam), 1);
    t->setTickInterval(t->ticFrequency);
    return 0;
  case TBM_SETTIC: return 1;
  case TBM_CLEARTICS: return 0;
  case TBM_GETNUMTICS:
    if (r->style & TBS_NOTICKS)
      return 0;
    // With automatic ticks both ends count: a range of 0 to 100 with a frequency of 20 gives 100 /
    // 20 + 1 = 6. Without them only the two end ticks are there.
    return (r->style & TBS_AUTOTICKS) ? (t->maximum() - t->minimum()) / t->ticFrequency + 1 : 2;
  case TBM_SETPAGESIZE: {
    const int old = t->pageStep();
    t->setPageStep(value);
    return old;
  }
  case TBM_GETPAGESIZE: return t->pageStep();
  case TBM_SETLINESIZE: {
    const int old = t->singleStep();
    t->setSingleStep(value);
    return old;
  }
  case TBM_GETLINESIZE: return t->singleStep();
  case TBM_GETTHUMBRECT:
  case TBM_GETCHANNELRECT: {
    auto *rect = reinterpret_cast<RECT *>(lParam);
    if (!rect)
      return 0;
    // QRect's right() and bottom() are the last pixels inside, while a RECT ends one past them: a
    // thumb at left 4 and 10 wide has right() 13 and is answered as 14.
    const QRect q = message == TBM_GETTHUMBRECT ? t->Thumb() : t->Groove();
    *rect = RECT{q.left(), q.top(), q.right() + 1, q.bottom() + 1};
    return 0;
  }
  default: return DefWindowProc(h, message, wParam, lParam);
  }
}

void ApplyTrackbarStyle(const cRecordPtr &r, cTrackbar *t)
{
  const DWORD style = r->style;
  t->setOrientation((style & TBS_VERT) ? Qt::Vertical : Qt::Horizontal);
  // The minimum is at the top on Windows, and Down, Right and Page Down raise the position.
  t->setInvertedAppearance(style & TBS_VERT);
  t->setInvertedControls(true);
  // The first matching style wins: TBS_NOTICKS over TBS_BOTH over TBS_TOP, with ticks below as the
  // default. On a vertical trackbar Qt takes "above" as left and "below" as right.
  if (style & TBS_NOTICKS)
    t->setTickPosition(QSlider::NoTicks);
  else if (style & TBS_BOTH)
    t->setTickPosition(QSlider::TicksBothSides);
  else if (style & TBS_TOP)
    t->setTickPosition(QSlider::TicksAbove);
  else
    t->setTickPosition(QSlider::TicksBelow);
}

// The two connections turn what the user does into scroll messages: actionTriggered covers keys,
// page steps and each move of a drag, sliderReleased the end of a drag.
QWidget *MakeTrackbar(const cRecordPtr &r, QWidget *parent)
{
  auto *t = new cTrackbar(r->handle, Qt::Horizontal, parent);
  t->setRange(0, 100);
  t->setPageStep(20); // a fifth of the range, as Windows
  t->setSingleStep(1);
  t->setTracking(true);
  ApplyTrackbarStyle(r, t);
  const HWND h = r->handle;
  QObject::connect(t, &QAbstractSlider::actionTriggered, t, [h, t](int action) {
    // Starts as the code of a drag, because SliderMove is let through even when ScrollCodeOfAction
    // has no code for it. Any other action without a code tells the parent nothing.
    WORD code = TB_THUMBTRACK;
    if (!ScrollCodeOfAction(action, code) && action != QAbstractSlider::SliderMove)
      return;
    // The position moves first; the parent reads the new one.
    {
      // Qt emits actionTriggered when sliderPosition has moved but value() has not, so without
      // this step a parent asking TBM_GETPOS in its handler would get the old position.
      const QSignalBlocker block(t);
      t->setValue(t->sliderPosition());
    }
    t->Tell(code, t->value());
    // A key or page step is complete at once, so its end follows directly; a drag gets its
    // TB_ENDTRACK on release. The handle is tested first because the parent's handler may have
    // destroyed the window, and t with it.
    if (IsWindow(h) && code != TB_THUMBTRACK)
      t->Tell(TB_ENDTRACK, t->value());
  });
  // Ends a drag: the final position first, then TB_ENDTRACK if the window outlived the first
  // message.
  QObject::connect(t, &QSlider::sliderReleased, t, [h, t] {
    t->Tell(TB_THUMBPOSITION, t->value());
    if (IsWindow(h))
      t->Tell(TB_ENDTRACK, t->value());
  });
  return t;
}

// ---------------------------------------------------------------------------------------------
// Up-down

class cUpDown : public QWidget {
public:
  cUpDown(HWND h, bool horizontal, QWidget *parent) : QWidget(parent), handle(h), horizontal(horizontal)
  {
    up = new QToolButton(this);
    down = new QToolButton(this);
    up->setArrowType(horizontal ? Qt::RightArrow : Qt::UpArrow);
    down->setArrowType(horizontal ? Qt::LeftArrow : Qt::DownArrow);
    for (QToolButton *b : {up, down}) {
      // A held button keeps emitting clicked, so each repeat runs through PressUpDownArrow in full
      // and the parent can refuse any one of them.
      b->setAutoRepeat(true);
      // Clicking an arrow leaves the keyboard focus where it was, for instance in the buddy being
      // typed in.
      b->setFocusPolicy(Qt::NoFocus);
    }
    QObject::connect(up, &QToolButton::clicked, this, [this] { PressUpDownArrow(handle, true); });
    QObject::connect(down, &QToolButton::clicked, this, [this] { PressUpDownArrow(handle, false); });
  }
  void resizeEvent(QResizeEvent *) override
  {
    // The second button takes the rest after the halving, so no pixel stays uncovered: at a width
    // of 17, down gets 8 and up gets 9.
    if (horizontal) {
      down->setGeometry(0, 0, width() / 2, height());
      up->setGeometry(width() / 2, 0, width() - width() / 2, height());
    } else {
      up->setGeometry(0, 0, width(), height() / 2);
      down->setGeometry(0, height() / 2, width(), height() - height() / 2);
    }
  }
  HWND handle;
  bool horizontal;
  QToolButton *up = nullptr, *down = nullptr;
  int lower = 100, upper = 0, position = 0; // Windows' default range runs from 100 down to 0
  // Only a handle, not owned: the buddy can go at any time, so it is tested with IsWindow before
  // each use.
  HWND buddy = nullptr;
};

cUpDown *UpDownOf(HWND h) { return WidgetAs<cUpDown>(Record(h)); }

// Writes the stored position, so callers update u->position first. Without UDS_SETBUDDYINT the
// buddy's text is left to the program.
void ShowInBuddy(const cRecordPtr &r, cUpDown *u)
{
  if (!(r->style & UDS_SETBUDDYINT) || !IsWindow(u->buddy))
    return;
  // Without thousands separators: the program's fields read plain numbers back.
  SetWindowText(u->buddy, std::to_string(u->position).c_str());
}

// The buddy is remembered in any case; windows are moved only when it is alive and an alignment
// style is set.
void AttachBuddy(const cRecordPtr &r, cUpDown *u, HWND buddy)
{
  u->buddy = buddy;
  if (!IsWindow(buddy) || !(r->style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)))
    return;
  // Windows puts the control inside the buddy's rectangle, at its right (or left) edge, and
  // narrows the buddy by its own width.
  RECT b;
  GetWindowRect(buddy, &b);
  POINT corner{b.left, b.top};
  // GetWindowRect answers screen coordinates, but SetWindowPos places a child relative to its
  // parent's client area.
  ScreenToClient(r->parent, &corner);
  RECT mine;
  GetClientRect(r->handle, &mine);
  // A control created without a width takes that of a vertical scroll bar.
  const int width = mine.right > 0 ? mine.right : GetSystemMetrics(SM_CXVSCROLL);
  const int height = b.bottom - b.top;
  // A buddy 100 wide with a control 17 wide shrinks to 83. Aligned right, the control then starts
  // 83 from the buddy's left edge; aligned left, the buddy moves 17 to the right. A buddy narrower
  // than the control ends at 0, not below.
  const int buddyWidth = std::max(static_cast<int>(b.right - b.left) - width, 0);
  if (r->style & UDS_ALIGNRIGHT) {
    SetWindowPos(r->handle, nullptr, corner.x + buddyWidth, corner.y, width, height, SWP_NOZORDER);
    SetWindowPos(buddy, nullptr, corner.x, corner.y, buddyWidth, height, SWP_NOZORDER);
  } else {
    SetWindowPos(r->handle, nullptr, corner.x, corner.y, width, height, SWP_NOZORDER);
    SetWindowPos(buddy, nullptr, corner.x + width, corner.y, buddyWidth, height, SWP_NOZORDER);
  }
}

// The ends are put in order first, since std::clamp needs low <= high and the range may run
// downwards: with lower 100 and upper 0, a value of 150 gives 100.
int Clamp(const cUpDown *u, int value) { return std::clamp(value, std::min(u->lower, u->upper), std::max(u->lower, u->upper)); }

LRESULT UpDownProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto r = Record(h);
  cUpDown *u = UpDownOf(h);
  if (!r || !u)
    return r ? DefWindowProc(h, message, wParam, lParam) : 0;
  switch (message) {
  case UDM_SETRANGE:
    // The upper end is in the low word and the lower end in the high word, the reverse of
    // TBM_SETRANGE. Both are signed 16-bit values.
    u->upper = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
    u->lower = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)));
    u->position = Clamp(u, u->position);
    return 0;
  // Carries only 16 bits of each end; UDM_GETRANGE32 answers them whole.
  case UDM_GETRANGE: return MAKELPARAM(static_cast<WORD>(u->upper), static_cast<WORD>(u->lower));
  case UDM_SETRANGE32:
    u->lower = static_cast<int>(static_cast<intptr_t>(wParam));
    u->upper = static_cast<int>(lParam);
    u->position = Clamp(u, u->position);
    return 0;
  case UDM_GETRANGE32:
    // Either pointer may be null when the caller wants just one end.
    if (wParam)
      *reinterpret_cast<int *>(wParam) = u->lower;
    if (lParam)
      *reinterpret_cast<int *>(lParam) = u->upper;
    return 0;
  case UDM_SETPOS:
  case UDM_SETPOS32: {
    const int old = u->position;
    // UDM_SETPOS reads a signed low word, UDM_SETPOS32 the whole value; both are held within the
    // range before the buddy shows them.
    u->position = Clamp(u, message == UDM_SETPOS ? static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)))
                                                 : static_cast<int>(lParam));
    ShowInBuddy(r, u);
    return old;
  }
  case UDM_GETPOS:
  case UDM_GETPOS32: {
    bool error = false;
    if ((r->style & UDS_SETBUDDYINT) && IsWindow(u->buddy)) {
      // The position follows what the user typed in the buddy.
      const std::string text = GetWindowTextString(u->buddy);
      char *end = nullptr;
      // In a range of 0 to 100, "42" is taken, while "abc" (no digits read) and "150" (clamped to
      // 100, so different) are errors that leave the stored position alone. Comparing with the
      // uncut v also rejects a number that the cast to int would shorten into the range.
      const long v = std::strtol(text.c_str(), &end, 10);
      error = end == text.c_str() || v != Clamp(u, static_cast<int>(v));
      if (!error)
        u->position = static_cast<int>(v);
    }
    // The two messages report the error differently: UDM_GETPOS32 through the optional pointer in
    // lParam, UDM_GETPOS in the high word above a 16-bit position. After an error the position
    // answered is the last good one.
    if (message == UDM_GETPOS32) {
      if (lParam)
        *reinterpret_cast<BOOL *>(lParam) = error ? 1 : 0;
      return u->position;
    }
    return MAKELPARAM(static_cast<WORD>(u->position), error ? 1 : 0);
  }
  case UDM_SETBUDDY: {
    const HWND old = u->buddy;
    AttachBuddy(r, u, reinterpret_cast<HWND>(wParam));
    ShowInBuddy(r, u);
    return reinterpret_cast<LRESULT>(old);
  }
  case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(u->buddy);
  case WM_CREATE:
    // The buddy is the sibling just before this window in the z-order, so the program has to
    // create it right before the up-down.
    if (r->style & UDS_AUTOBUDDY)
      AttachBuddy(r, u, GetWindow(h, GW_HWNDPREV));
    ShowInBuddy(r, u);
    return 0;
  default: return DefWindowProc(h, message, wParam, lParam);
  }
}

QWidget *MakeUpDown(const cRecordPtr &r, QWidget *parent) { return new cUpDown(r->handle, r->style & UDS_HORZ, parent); }

// ---------------------------------------------------------------------------------------------
// Progress bar

class cProgress : public QProgressBar {
public:
  using QProgressBar::QProgressBar;
  int step = 10;
  // CLR_DEFAULT leaves the palette's own colour in use.
  COLORREF bar = CLR_DEFAULT, background = CLR_DEFAULT;
};

cProgress *ProgressOf(HWND h) { return WidgetAs<cProgress>(Record(h)); }

LRESULT ProgressProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto r = Record(h);
  cProgress *p = ProgressOf(h);
  if (!r || !p)
    return r ? DefWindowProc(h, message, wParam, lParam) : 0;
  // Read before anything changes, because the setters below answer the previous state.
  const int oldPosition = p->value();
  const LRESULT oldRange = MAKELPARAM(static_cast<WORD>(p->minimum()), static_cast<WORD>(p->maximum()));
  switch (message) {
  case PBM_SETRANGE:
  case PBM_SETRANGE32: {
    // PBM_SETRANGE packs two signed words into lParam; PBM_SETRANGE32 has the low end in wParam
    // and the high end in lParam. A high end below the low one is raised to it: 50 and 10 give 50
    // to 50.
    const int low = message == PBM_SETRANGE ? static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)))
                                            : static_cast<int>(static_cast<intptr_t>(wParam));
    const int high = message == PBM_SETRANGE ? static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)))
                                             : static_cast<int>(lParam);
    // The position is kept within the new range (Qt would reset it).
    p->setRange(low, std::max(low, high));
    p->setValue(std::clamp(oldPosition, p->minimum(), p->maximum()));
    return oldRange;
  }
  case PBM_GETRANGE: {
    // The structure is optional. The answer itself is one end: the low one for a nonzero wParam,
    // else the high one.
    if (auto *range = reinterpret_cast<PBRANGE *>(lParam))
      *range = PBRANGE{p->minimum(), p->maximum()};
    return wParam ? p->minimum() : p->maximum();
  }
  // QProgressBar ignores a value outside its range, so without the clamp a position of 150 in 0 to
  // 100 would leave the bar where it was instead of filling it.
  case PBM_SETPOS: p->setValue(std::clamp(static_cast<int>(static_cast<intptr_t>(wParam)), p->minimum(), p->maximum())); return oldPosition;
  case PBM_DELTAPOS:
    p->setValue(std::clamp(oldPosition + static_cast<int>(static_cast<intptr_t>(wParam)), p->minimum(), p->maximum()));
    return oldPosition;
  case PBM_SETSTEP: return std::exchange(p->step, static_cast<int>(static_cast<intptr_t>(wParam)));
  case PBM_STEPIT: {
    int next = oldPosition + p->step;
    // With 0 to 100 and a step of 10, 95 goes to 105 and wraps to 5, while landing exactly on 100
    // stays there. The span is added before the second % because C++ keeps the sign of a negative
    // remainder: 5 with a step of -10 gives -5, then 95. An empty range skips this, as % 0 is
    // undefined.
    const int span = p->maximum() - p->minimum();
    // Past the end the bar starts over from the beginning.
    if (span > 0 && (next > p->maximum() || next < p->minimum()))
      next = p->minimum() + (((next - p->minimum()) % span) + span) % span;
    p->setValue(std::clamp(next, p->minimum(), p->maximum()));
    return oldPosition;
  }
  case PBM_GETPOS: return oldPosition;
  case PBM_SETBARCOLOR:
  case PBM_SETBKCOLOR: {
    COLORREF &slot = message == PBM_SETBARCOLOR ? p->bar : p->background;
    const COLORREF old = std::exchange(slot, static_cast<COLORREF>(lParam));
    QPalette palette = p->palette();
    if (p->bar != CLR_DEFAULT)
      palette.setColor(QPalette::Highlight, ColourOf(p->bar));
    if (p->background != CLR_DEFAULT)
      palette.setColor(QPalette::Base, ColourOf(p->background));
    p->setPalette(palette);
    return static_cast<LRESULT>(old);
  }
  default: return DefWindowProc(h, message, wParam, lParam);
  }
}

QWidget *MakeProgress(const cRecordPtr &r, QWidget *parent)
{
  auto *p = new cProgress(parent);
  p->setRange(0, 100);
  p->setValue(0);
  // Qt would otherwise write the percentage on the bar.
  p->setTextVisible(false);
  p->setOrientation((r->style & PBS_VERTICAL) ? Qt::Vertical : Qt::Horizontal);
  return p;
}

} // namespace

// Each class name goes with a procedure and a maker that belong together: the procedure finds its
// state by looking for the widget type its maker creates, and falls back to default handling when
// it finds another.
void RegisterRanges()
{
  RegisterBuiltinClass(TRACKBAR_CLASS, TrackbarProc, cClassKind::Common, MakeTrackbar);
  RegisterBuiltinClass(UPDOWN_CLASS, UpDownProc, cClassKind::Common, MakeUpDown);
  RegisterBuiltinClass(PROGRESS_CLASS, ProgressProc, cClassKind::Common, MakeProgress);
}

} // namespace detail

// CLR_NONE is answered both for a window that is no trackbar and for one without a colour so far.
// Passing CLR_NONE gives the groove back to the style.
COLORREF SetTrackbarChannelColor(HWND h, COLORREF colour)
{
  detail::cTrackbar *t = detail::TrackbarOf(h);
  if (!t)
    return CLR_NONE;
  const COLORREF old = std::exchange(t->channel, colour);
  t->update();
  return old;
}

// One press of an arrow: read the buddy, ask the parent, move, show the new position, then tell
// the parent. A disabled control ignores it.
void PressUpDownArrow(HWND h, bool upArrow)
{
  using namespace detail;
  auto r = Record(h);
  cUpDown *u = UpDownOf(h);
  if (!r || !u || !IsWindowEnabled(h))
    return;
  // The position as the buddy shows it, then the parent is asked.
  SendMessage(h, UDM_GETPOS32, 0, 0);
  NMUPDOWN n;
  n.iPos = u->position;
  // The up arrow moves towards the upper end, whichever way the range runs: +1 for 0 to 100, but
  // -1 for the default range from 100 down to 0.
  n.iDelta = (u->upper >= u->lower) == upArrow ? 1 : -1;
  // A nonzero answer refuses the step, and the handler may also have destroyed the control. After
  // this the delta is read back from n, so a parent that sets iDelta to 5 makes the step 5.
  if (SendNotify(h, UDN_DELTAPOS, &n.hdr) != 0 || !IsWindow(h))
    return;
  int next = u->position + n.iDelta;
  // In 0 to 100, a step up from 100 gives 101: with UDS_WRAP it continues at 0, without it the
  // position stays. A larger step that would overshoot is dropped whole: 98 plus 5 stays 98, not
  // 100.
  const int low = std::min(u->lower, u->upper), high = std::max(u->lower, u->upper);
  if (next < low || next > high)
    next = (r->style & UDS_WRAP) ? (next < low ? high : low) : u->position;
  // Stored before the messages go out, so a parent asking for the position in its handler gets the
  // new one.
  u->position = next;
  ShowInBuddy(r, u);
  if (IsWindow(r->parent)) {
    const UINT message = (r->style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    SendMessage(r->parent, message, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(next)), reinterpret_cast<LPARAM>(h));
    // The first message may have destroyed either window, so both are tested again.
    if (IsWindow(h) && IsWindow(r->parent))
      SendMessage(r->parent, message, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(next)), reinterpret_cast<LPARAM>(h));
  }
}

} // namespace mdlt::win
