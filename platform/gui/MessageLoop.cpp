// The message loop on Qt's event loop.
#include "MessageLoop.h"

#include "WinMenu.h"

#include <QApplication>

namespace mdlt::win {

cMessageLoopState &MessageLoopState()
{
  static cMessageLoopState state;
  return state;
}

bool TranslateAcceleratorKey(int vk, bool shift, bool control, bool alt)
{
  const cMessageLoopState &s = MessageLoopState();
  if (!s.accelerators || !IsWindow(s.mainWindow))
    return false;
  if (GetActiveWindow() != s.mainWindow)
    return false;
  return TranslateAcceleratorVirtualKey(s.mainWindow, s.accelerators, vk, shift, control, alt) != 0;
}

int RunMessageLoop() { return QApplication::exec(); }

} // namespace mdlt::win
