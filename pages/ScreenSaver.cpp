/*
 * Reads and suspends the X server's screen saver over the display connection Qt already holds;
 * without one, reading answers false and suspending does nothing.
 */
#include "ScreenSaver.h"

#include <QGuiApplication>

// After Qt: the X headers define names (Bool, None, Status) that Qt's headers use.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

Display *XDisplay()
{
  if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
    return nullptr;
  auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->display() : nullptr;
}

} // namespace

bool ScreenSaverEnabled()
{
  Display *display = XDisplay();
  if (!display)
    return false;
  int timeout = 0, interval = 0, blanking = 0, exposures = 0;
  XGetScreenSaver(display, &timeout, &interval, &blanking, &exposures);
  return timeout > 0;
}

void SuspendScreenSaver(bool suspend)
{
  Display *display = XDisplay();
  int event = 0, error = 0;
  if (!display || !XScreenSaverQueryExtension(display, &event, &error))
    return;
  XScreenSaverSuspend(display, suspend ? True : False);
  // Xlib only queues the request; flushing sends it now rather than with some later X call.
  XFlush(display);
}
