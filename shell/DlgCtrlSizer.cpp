// Anchored layout of resizable dialogs.
#include "DlgCtrlSizer.h"

#include <algorithm>
#include <cstring>

// With old left 10, right 110 and dx 50, "LR" gives 10 to 160, "R" gives 60 to 160 and "L" leaves
// both edges alone.
RECT AnchoredRect(const RECT &old, const char *letters, int dx, int dy, int clientWidth, int clientHeight)
{
  auto has = [letters](char c) { return letters && std::strchr(letters, c) != nullptr; };
  RECT r = old;
  if (!has('L'))
    r.left = old.left + dx;
  else if (has('['))
    r.left = clientWidth / 2;
  if (has('R'))
    r.right = old.right + dx;
  else if (has(']'))
    r.right = clientWidth / 2;
  if (!has('T'))
    r.top = old.top + dy;
  else if (has('^'))
    r.top = clientHeight / 2;
  if (has('B'))
    r.bottom = old.bottom + dy;
  else if (has('V'))
    r.bottom = clientHeight / 2;
  // Without letters only the left edge moves: 10 to 110 with dx 200 gives left 210, and right is
  // raised to 210 too.
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  return r;
}

void cDlgCtrlSizer::Attach(cDlg *d)
{
  dialog = d;
  lastClient = {0, 0, 0, 0};
  if (dialog && dialog->hWnd)
    GetClientRect(dialog->hWnd, &lastClient);
}

void cDlgCtrlSizer::Layout()
{
  if (!dialog || !dialog->hWnd)
    return;
  HWND h = dialog->hWnd;
  cMoveWindow batch;
  RECT client;
  GetClientRect(h, &client);
  // Client rectangles start at 0, 0, so right and bottom are the width and height.
  dx = client.right - lastClient.right;
  dy = client.bottom - lastClient.bottom;
  int walked = 0;
  // The count also advances after `continue`, so children without letters use up part of the 101.
  for (HWND child = GetWindow(h, GW_CHILD); child && walked < 101; child = GetWindow(child, GW_HWNDNEXT), ++walked) {
    char letters[16] = {};
    if (!GetAnchor(child, letters))
      continue;
    letters[15] = 0;
    const RECT old = ChildRectInParent(h, child);
    const RECT r = AnchoredRect(old, letters, dx, dy, client.right, client.bottom);
    if (r.left != old.left || r.top != old.top || r.right != old.right || r.bottom != old.bottom)
      batch.Defer(child, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                  SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  }
  dialog->MoveSizeGrip(batch);
  // The next pass measures from this size; otherwise the same growth would be applied again.
  lastClient = client;
}
