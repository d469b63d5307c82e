/*
 * Asks EGL and then GLX for a current context and hands the interval to the first that has one; a
 * refusal there is final, the other is not tried. Both paths work on the calling thread's current
 * drawable, so the context must be made current first.
 */
#include "GlSwapControl.h"

#include <epoxy/egl.h>
#include <epoxy/glx.h>

namespace mdlt {

namespace {

bool SetEglSwapInterval(int interval)
{
  const EGLDisplay display = eglGetCurrentDisplay();
  const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
  if (display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE)
    return false; // surfaceless: framebuffer objects only, nothing is swapped
  EGLint configId = 0;
  if (!eglQuerySurface(display, surface, EGL_CONFIG_ID, &configId))
    return false;
  // The surface yields only its config's id; choosing by that id gets the handle whose surface
  // types can be read.
  const EGLint wanted[] = {EGL_CONFIG_ID, configId, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  EGLint surfaceType = 0;
  if (!eglChooseConfig(display, wanted, &config, 1, &count) || count < 1 ||
      !eglGetConfigAttrib(display, config, EGL_SURFACE_TYPE, &surfaceType) || !(surfaceType & EGL_WINDOW_BIT))
    return false;
  return eglSwapInterval(display, interval) == EGL_TRUE;
}

bool SetGlxSwapInterval(int interval)
{
  Display *display = glXGetCurrentDisplay();
  const GLXDrawable drawable = glXGetCurrentDrawable();
  if (!display || !drawable || !epoxy_has_glx(display))
    return false;
  const int screen = DefaultScreen(display);
  if (epoxy_has_glx_extension(display, screen, "GLX_EXT_swap_control")) {
    // This call returns nothing, so true means only that the request was made.
    glXSwapIntervalEXT(display, drawable, interval);
    return true;
  }
  // The MESA call takes no drawable, acts on the current context and answers 0 for success.
  if (epoxy_has_glx_extension(display, screen, "GLX_MESA_swap_control"))
    return glXSwapIntervalMESA(static_cast<unsigned>(interval)) == 0;
  return false;
}

} // namespace

bool SetCurrentSwapInterval(int interval)
{
  // Refused before the unsigned cast for MESA, where -1 would become 4294967295.
  if (interval < 0)
    return false;
  if (eglGetCurrentContext() != EGL_NO_CONTEXT)
    return SetEglSwapInterval(interval);
  if (glXGetCurrentContext())
    return SetGlxSwapInterval(interval);
  return false;
}

} // namespace mdlt
