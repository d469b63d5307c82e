// Whether a window's own painting has reached the screen yet.
#pragma once

#include "WinMessages.h"

namespace mdlt::win {

// How many times the window was sent WM_PAINT while it was shown and, for a window with an
// OpenGL surface on a display, while that surface was exposed: 0 means nothing it drew is on
// screen yet. Windows drawn by Qt (controls) answer 0.
unsigned WindowPaintsOnScreen(HWND window);

} // namespace mdlt::win
