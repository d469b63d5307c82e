// The message loop on Qt's event loop.
#include "MessageLoop.h"

#include "WinCommCtrl.h"
#include "WinMenu.h"
#include "WinMessages.h"

#include <QApplication>

namespace mdlt::win {

cMessageLoopState &MessageLoopState()
{
  static cMessageLoopState state;
  return state;
}

namespace {

// The accelerators apply only while the main window exists, has a table and is active.
bool AcceleratorsApply()
{
  const cMessageLoopState &s = MessageLoopState();
  return s.accelerators && IsWindow(s.mainWindow) && GetActiveWindow() == s.mainWindow;
}

} // namespace

bool TranslateAcceleratorKey(int vk, bool shift, bool control, bool alt)
{
  if (!AcceleratorsApply())
    return false;
  const cMessageLoopState &s = MessageLoopState();
  return TranslateAcceleratorVirtualKey(s.mainWindow, s.accelerators, vk, shift, control, alt) != 0;
}

bool TranslateAcceleratorMessage(HWND target, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN && message != WM_CHAR && message != WM_SYSCHAR)
    return false;
  if (!AcceleratorsApply())
    return false;
  const cMessageLoopState &s = MessageLoopState();
  const MSG msg{target, message, wParam, lParam};
  return TranslateAccelerator(s.mainWindow, s.accelerators, &msg) != 0;
}

int RunMessageLoop() { return QApplication::exec(); }

} // namespace mdlt::win
