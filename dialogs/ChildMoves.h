// Moving a child window by an offset from where it stands (the object-library pane puts its inner
// dialog at the pane's origin with it).
#pragma once

#include "cWin.h"

// Takes the child's window rectangle, turns its top-left corner into the client coordinates of
// `window`'s window and moves the child to that corner plus (dx, dy), its size unchanged,
// repainting it. Answers the move's result (false for a missing window or child).
bool MoveChildBy(cWin &window, HWND child, const int32_t offset[2]);
