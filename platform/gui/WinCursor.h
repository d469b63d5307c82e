// The pointer's shape over a window, as a window answering WM_SETCURSOR shows it.
#pragma once

#include "WinMessages.h" // the window vocabulary

namespace mdlt::win {

// The system cursors by their ids.
inline constexpr int IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_WAIT = 32514, IDC_CROSS = 32515,
                     IDC_SIZENWSE = 32642, IDC_SIZENESW = 32643, IDC_SIZEWE = 32644, IDC_SIZENS = 32645,
                     IDC_SIZEALL = 32646, IDC_NO = 32648, IDC_HAND = 32649;

// Shows one of the system cursors by its id over the window, or with 0 the window's own cursor
// (the arrow); an id without a shape of its own shows the arrow. Nothing for a dead handle. An
// OpenGL surface inside the window takes the shape as the pointer moves over it.
void SetWindowCursorShape(HWND, int cursorId);
// The id last set for the window (0 when none, or for a dead handle).
int WindowCursorShape(HWND);

} // namespace mdlt::win
