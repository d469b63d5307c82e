// The back end that makes OpenGL contexts, and the seam through which a window gives a context its
// surface. One back end serves the whole process: EGL without a window (framebuffer objects) until
// the window layer installs its own, which draws into its windows' native surfaces. Without a
// display the EGL back end also serves windows: their contexts draw into framebuffer objects of
// the window's size and SwapBuffers hands the picture to the window (cGlWindowSurface::Present).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mdlt {

// What a context's framebuffer holds (the pixel format of the drawing code's point of view).
struct GlPixelFormat {
  int id = 0;               // the back end's number of the format (EGL config id); 0 when none
  int colorBits = 24;       // red + green + blue
  int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 0;
  int depthBits = 24, stencilBits = 8;
  int accumBits = 0;        // bits of the emulated accumulation buffer (GlAccumBuffer.h); 0 = none
  int auxBuffers = 0;       // auxiliary colour buffers (GlAuxBuffer names them)
  int samples = 0;          // multisample count; 0 = single sample
  bool doubleBuffer = false;
  bool window = false;      // draws into a window's surface
  bool offscreen = true;    // draws into a framebuffer object
  bool generic = false;     // drawn by a software renderer
};

// A window's drawable, implemented by the window layer: the context draws into it and SwapBuffers
// shows it. The object outlives every context made for it.
class cGlWindowSurface {
public:
  virtual ~cGlWindowSurface() = default;
  virtual void *NativeWindow() const = 0; // the window system's handle of the window
  virtual int Width() const = 0;          // pixels
  virtual int Height() const = 0;
  // A back end without window surfaces (EGL headless) draws a window's context off screen and
  // hands each picture here on SwapBuffers: RGBA8, bottom row first. The window shows it.
  virtual void Present(const std::vector<uint8_t> &rgba, int width, int height)
  {
    (void)rgba;
    (void)width;
    (void)height;
  }
};

struct GlContextRequest {
  cGlWindowSurface *window = nullptr; // null: off screen, into a framebuffer object of width x height
  int width = 1, height = 1;          // off-screen size in pixels
  int samples = 0;                    // multisample count asked for; 0 = none
  bool stencil = true;                // 8 stencil bits (3D windows), none for 2D pages
  bool generic = false;               // a generic format ("FORCE_GENERIC_ACC"): accumulation by the processor
  int accumBits = 0;                  // > 0: an accumulation buffer (emulated, see GlAccumBuffer.h)
  int auxBuffers = 0;                 // auxiliary colour buffers asked for
};

// What is current on the calling thread, as opaque handles of the back end. Saved and restored
// by the drawing layer's context guard.
struct GlBinding {
  void *display = nullptr;
  void *context = nullptr;
  void *drawSurface = nullptr;
  void *readSurface = nullptr;
  bool Present() const { return context != nullptr; }
};

// One rendering context with its drawable.
class cGlRenderContext {
public:
  virtual ~cGlRenderContext() = default;
  virtual bool MakeCurrent() = 0;
  virtual void DoneCurrent() = 0;                  // nothing current afterwards
  virtual bool SwapBuffers() = 0;                  // off screen: nothing to show, true
  virtual const GlPixelFormat &Format() const = 0; // what the context really got
  virtual GlBinding Binding() const = 0;           // what MakeCurrent makes current
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // The drawn picture as RGBA8, bottom row first, multisampling resolved; needs the context current.
  virtual std::vector<uint8_t> ReadPixelsRGBA() = 0;
  // A new size for what the context draws into, the context and its state kept (its pixels
  // undefined), the context left current; false where the context cannot be sized (the caller
  // then makes a new one).
  virtual bool Resize(int, int) { return false; }
};

class cGlBackend {
public:
  virtual ~cGlBackend() = default;
  virtual const char *Name() const = 0;
  // A compatibility-profile context. Every context of a back end shares its objects (display
  // lists, textures, buffers) with every other, so all views see the same objects. When the
  // samples asked for cannot be had the context falls back to fewer (see Format().samples); null
  // with `error` filled when no context can be made at all.
  virtual std::unique_ptr<cGlRenderContext> CreateContext(const GlContextRequest &request, std::string *error) = 0;
  virtual GlBinding Current() const = 0;
  // Makes `binding` current again; a binding without a context releases the current one.
  virtual bool Restore(const GlBinding &binding) = 0;
  // The platform's extension names, blank-separated (EGL's), or empty.
  virtual std::string PlatformExtensions() const = 0;
  // Every pixel format the platform offers, for the driver report.
  virtual std::vector<GlPixelFormat> PixelFormats() const = 0;
  // The format of what is current; false when nothing is.
  virtual bool CurrentPixelFormat(GlPixelFormat &format) const = 0;
  // `count` contexts are about to be asked for: a back end may start making them ahead (on a
  // thread of its own) and answer at once; WaitForContextsAhead returns once that has ended.
  virtual void MakeContextsAhead(int count) { (void)count; }
  // The same, and then a context for `request` with its framebuffer, which the next CreateContext
  // of the same request (but its window) takes made.
  virtual void MakeContextsAheadFor(int count, const GlContextRequest &request)
  {
    (void)request;
    MakeContextsAhead(count);
  }
  virtual void WaitForContextsAhead() {}
};

// The installed back end; EGL without a window until another one is installed.
cGlBackend &GlBackend();
// Installs a back end (the window layer at start-up; tests a double) and answers the previous
// one; null selects the EGL back end again. User-interface thread, before contexts are made.
cGlBackend *SetGlBackend(cGlBackend *backend);
// True when a context is current on the calling thread.
bool GlContextIsCurrent();

} // namespace mdlt
