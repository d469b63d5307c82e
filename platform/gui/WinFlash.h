// FlashWindowEx: a window's caption (and its task bar entry) flashed a number of times on a timer.
// The call never waits: the flashes come from the event loop, as on Windows.
#pragma once

#include "WinMessages.h"

namespace mdlt::win {

inline constexpr DWORD FLASHW_STOP = 0x0, FLASHW_CAPTION = 0x1, FLASHW_TRAY = 0x2, FLASHW_ALL = 0x3,
                       FLASHW_TIMER = 0x4, FLASHW_TIMERNOFG = 0xC;

struct FLASHWINFO {
  UINT cbSize = sizeof(FLASHWINFO);
  HWND hwnd = nullptr;
  DWORD dwFlags = 0;
  UINT uCount = 0;    // flashes before it stops by itself (0 with FLASHW_TIMER: until FLASHW_STOP)
  DWORD dwTimeout = 0; // milliseconds between flashes (0: the cursor's blink time, 530 ms)
};

// Starts (or with FLASHW_STOP ends) the flashing of `info->hwnd` and returns at once. Each flash
// turns the caption to the other state; the first comes at the call, the others one timeout apart,
// `uCount` in all, after which the caption is back in its normal state. A new call replaces the
// flashing in course. Answers whether the caption was in its flashed state before the call; false
// too for a dead window or a bad structure size.
bool FlashWindowEx(const FLASHWINFO *info);

// What a program observes of the flashing (for the tests of its callers): whether the caption is
// now in its flashed state, whether flashing goes on, and the flashes shown since the last call.
bool IsCaptionFlashed(HWND);
bool IsWindowFlashing(HWND);
int FlashesShown(HWND);

} // namespace mdlt::win
