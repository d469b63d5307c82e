// The library browser's list box: right-button selection, context menu and drag out.
#include "cListD_Prev.h"

#include "WinPaint.h"
#include "WinWindow.h"

#include <cstdlib>
#include <string>

// Gives a list box right-button behaviour that the standard control lacks. A right press selects
// the item found by ItemAt and notifies the parent, and a release on the selected item asks the
// parent for a context menu. cListD_Prev sits in front of this: it measures movement from the
// rightDown point stored at the press, and once a drag has begun the release goes to dragOut
// instead of the menu.
int cListD_D::ItemAt(int x, int y)
{
  const int count = int(SendMessage(hWnd, LB_GETCOUNT, 0, 0));
  for (int i = int(SendMessage(hWnd, LB_GETTOPINDEX, 0, 0)); i >= 0 && i < count; ++i) {
    RECT item{};
    if (SendMessage(hWnd, LB_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&item)) == LB_ERR)
      break;
    // Items run downward from the top visible one, so once an item starts below the point no later
    // one can contain it.
    if (y < item.top)
      break;
    if (x >= item.left && x < item.right && y < item.bottom)
      return i;
  }
  return -1;
}

namespace {

// The cast to short keeps the sign: with the mouse captured, a pointer left of the list gives -1,
// which LOWORD alone would turn into 65535.
int PointX(LPARAM lParam) { return static_cast<short>(LOWORD(lParam)); }
int PointY(LPARAM lParam) { return static_cast<short>(HIWORD(lParam)); }

// The combo box a drop-down list belongs to, or null.
HWND OwningCombo(HWND list)
{
  HWND parent = GetParent(list);
  if (!parent)
    return nullptr;
  std::string name = GetClassNameString(parent).substr(0, 30);
  for (char &c : name)
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  return name == "combobox" ? parent : nullptr;
}

} // namespace

bool cListD_D::OnMessage(UINT message, WPARAM, LPARAM lParam)
{
  switch (message) {
  case WM_KEYDOWN:
  case WM_LBUTTONDOWN:
    suppressPaint = true;
    return false;
  case WM_PAINT:
    if (suppressPaint) {
      suppressPaint = false;
      // Empties the update region, so that whatever paints next finds nothing to draw. The flag
      // was cleared just before, so one key or press suppresses one paint.
      ValidateRect(hWnd, nullptr);
    }
    return false;
  case WM_RBUTTONDOWN: {
    rightDown = POINT{PointX(lParam), PointY(lParam)};
    const int item = ItemAt(rightDown.x, rightDown.y);
    if (item < 0 || SendMessage(hWnd, LB_GETCURSEL, 0, 0) == item)
      return true;
    SendMessage(hWnd, LB_SETCURSEL, WPARAM(item), 0);
    HWND combo = OwningCombo(hWnd);
    HWND notified = combo ? combo : hWnd;
    HWND parent = GetParent(notified);
    // LB_SETCURSEL sends no notification of its own, so the parent is told here. For a drop-down
    // list the combo box is named as the sender, with its own id and code.
    if (parent)
      SendMessage(parent, WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID(notified)), combo ? CBN_SELCHANGE : LBN_SELCHANGE),
                  reinterpret_cast<LPARAM>(notified));
    return true;
  }
  case WM_RBUTTONUP: {
    const int item = ItemAt(PointX(lParam), PointY(lParam));
    if (item < 0 || SendMessage(hWnd, LB_GETCURSEL, 0, 0) != item)
      return true;
    HWND combo = OwningCombo(hWnd);
    HWND target = GetParent(combo ? combo : hWnd);
    POINT point{PointX(lParam), PointY(lParam)};
    if (target)
      SendMessage(target, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd),
                  MAKELPARAM(WORD(point.x), WORD(point.y)));
    return true;
  }
  default: return false;
  }
}

bool cListD_Prev::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_MOUSEMOVE: {
    if (!(wParam & MK_RBUTTON))
      return false;
    const POINT point{PointX(lParam), PointY(lParam)};
    if (!dragging && (std::abs(point.x - rightDown.x) > GetSystemMetrics(SM_CXDRAG) ||
                      std::abs(point.y - rightDown.y) > GetSystemMetrics(SM_CYDRAG))) {
      dragging = true;
      // Without the capture, a release outside the list would go to another window and the drag
      // would never end.
      SetCapture(hWnd);
    }
    return true;
  }
  case WM_RBUTTONUP:
    if (dragging) {
      dragging = false;
      POINT screen{PointX(lParam), PointY(lParam)};
      ClientToScreen(hWnd, &screen);
      ReleaseCapture();
      HWND under = WindowFromPoint(screen);
      if (under && under != hWnd && dragOut)
        dragOut(screen);
      return true;
    }
    break;
  default: break;
  }
  return cListD_D::OnMessage(message, wParam, lParam);
}
