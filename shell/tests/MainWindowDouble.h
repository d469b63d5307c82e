// A main window double for the shell's tests: a window of a registered class that is the
// message loop's main window while the object lives.
#pragma once

#include "MessageLoop.h"
#include "cWin.h"

#include <utility>

class cScopedMainWindow {
public:
  cScopedMainWindow(const char *className, int width, int height)
  {
    hWnd = CreateWindowEx(0, className, "main", WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr, 0, nullptr);
    saved = std::exchange(MessageLoopState().mainWindow, hWnd);
  }
  ~cScopedMainWindow()
  {
    MessageLoopState().mainWindow = saved;
    if (IsWindow(hWnd))
      DestroyWindow(hWnd);
  }
  cScopedMainWindow(const cScopedMainWindow &) = delete;
  cScopedMainWindow &operator=(const cScopedMainWindow &) = delete;

  HWND hWnd = nullptr;

private:
  HWND saved = nullptr;
};
