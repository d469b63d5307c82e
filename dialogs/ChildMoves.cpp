/*
 * Shifts a child window by an offset, going through client coordinates because MoveWindow places a
 * child in those.
 */
#include "ChildMoves.h"

#include "WinWindow.h"

bool MoveChildBy(cWin &window, HWND child, const int32_t offset[2])
{
  RECT r{};
  if (!window.hWnd || !child || !GetWindowRect(child, &r))
    return false;
  POINT corner{r.left, r.top};
  ScreenToClient(window.hWnd, &corner);
  return MoveWindow(child, corner.x + offset[0], corner.y + offset[1], r.right - r.left, r.bottom - r.top, true);
}
