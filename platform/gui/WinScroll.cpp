// The scroll functions of scroll-bar controls (SB_CTL) and of windows' own scroll bars.
#include "WinCommonInternal.h"

#include <QScrollBar>

namespace mdlt::win {

using namespace detail;

namespace {

// The scroll-bar control a call addresses (SB_CTL: the window itself when it is one).
HWND ControlOf(HWND h, int bar)
{
  auto r = Record(h);
  if (!r)
    return nullptr;
  // With SB_CTL a window of another class gives null, and so does an unknown handle; the callers
  // then go on to the WindowScroll functions with bar unchanged.
  if (bar == SB_CTL)
    return r->cls->kind == cClassKind::ScrollBar ? h : nullptr;
  return nullptr;
}

} // namespace

// The redraw flag has no name because it is not used: a control gets 1 as the redraw argument
// whatever the caller passed.
int SetScrollInfo(HWND h, int bar, const SCROLLINFO *info, bool)
{
  if (HWND c = ControlOf(h, bar))
    return static_cast<int>(SendMessage(c, SBM_SETSCROLLINFO, 1, reinterpret_cast<LPARAM>(info)));
  return WindowScrollSetInfo(h, bar, info);
}

bool GetScrollInfo(HWND h, int bar, SCROLLINFO *info)
{
  if (HWND c = ControlOf(h, bar))
    return SendMessage(c, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)) != 0;
  return WindowScrollGetInfo(h, bar, info);
}

int SetScrollPos(HWND h, int bar, int position, bool redraw)
{
  SCROLLINFO before;
  before.fMask = SIF_POS;
  // The old position is read before the write, since it is the result. If the read fails nothing
  // is written, and the 0 returned looks the same as a real position 0.
  if (!GetScrollInfo(h, bar, &before))
    return 0;
  SCROLLINFO info;
  info.fMask = SIF_POS;
  info.nPos = position;
  SetScrollInfo(h, bar, &info, redraw);
  return before.nPos;
}

int GetScrollPos(HWND h, int bar)
{
  SCROLLINFO info;
  info.fMask = SIF_POS;
  return GetScrollInfo(h, bar, &info) ? info.nPos : 0;
}

bool SetScrollRange(HWND h, int bar, int minimum, int maximum, bool redraw)
{
  SCROLLINFO info;
  info.fMask = SIF_RANGE;
  info.nMin = minimum;
  info.nMax = maximum;
  SetScrollInfo(h, bar, &info, redraw);
  return IsWindow(h);
}

bool GetScrollRange(HWND h, int bar, int *minimum, int *maximum)
{
  SCROLLINFO info;
  info.fMask = SIF_RANGE;
  if (!GetScrollInfo(h, bar, &info))
    return false;
  // Either pointer may be null when the caller wants one end only; after a failed read neither is
  // written.
  if (minimum)
    *minimum = info.nMin;
  if (maximum)
    *maximum = info.nMax;
  return true;
}

bool ShowScrollBar(HWND h, int bar, bool show)
{
  // The comma drops ShowWindow's own result, so a control answers true whether it was visible
  // before or not.
  if (HWND c = ControlOf(h, bar))
    return ShowWindow(c, show ? SW_SHOW : SW_HIDE), true;
  return WindowScrollShow(h, bar, show);
}

void ScrollBarUserAction(HWND h, int bar, WORD code, int trackPosition)
{
  if (HWND c = ControlOf(h, bar)) {
    ScrollControlUserAction(c, code, trackPosition);
    return;
  }
  WindowScrollUserAction(h, bar, code, trackPosition);
}

} // namespace mdlt::win
