// OpenGL in the layer's windows: a window gives its surface to the GL back-end seam (GlBackend.h),
// and the process's back end is Qt's when the program has a display.
//
// The surface is a native child window covering the client area of the window (it follows its
// size); mouse and key input on it reach the window procedure as on the window itself. Contexts
// made for the surface draw into it and SwapBuffers shows the picture.
#pragma once

#include "GlBackend.h"
#include "WinWindow.h"

namespace mdlt::win {

// The GL surface of a window of a registered class, made on first use; null for a dead window or
// a control. It lives as long as the window: destroy the window's contexts before the window.
cGlWindowSurface *WindowGlSurface(HWND);

// Installs Qt's back end (QOpenGLContext on the windows' surfaces, off-screen surfaces with
// framebuffer objects otherwise) when the program runs on a display; on the offscreen platform
// (tests, batch runs) the EGL back end stays. One back end for the process: call it once at
// start-up, after the QApplication exists and before any context is made. True when Qt's back
// end is installed.
bool InstallWindowGlBackend();

// Qt's back end itself (also for tests that need it explicitly).
cGlBackend &QtGlBackend();

} // namespace mdlt::win
