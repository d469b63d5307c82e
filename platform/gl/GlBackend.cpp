// The EGL back end (surfaceless Mesa, contexts drawing into framebuffer objects) and the choice of
// the process's back end.
#include "GlBackend.h"

#include "GlAccumBuffer.h"
#include "HeadlessGl.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstring>

namespace mdlt {

namespace {

constexpr int kAccumBits = 4 * 32; // the emulation's store: four 32-bit floats a pixel

// The display the headless contexts live on. EGL gives the same display for the same platform
// and native display, so these handles are those of cHeadlessGl.
EGLDisplay SurfacelessDisplay()
{
  static EGLDisplay display = [] {
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
      return EGLDisplay(EGL_NO_DISPLAY);
    EGLDisplay d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor))
      return EGLDisplay(EGL_NO_DISPLAY);
    return d;
  }();
  return display;
}

int GlInteger(GLenum name)
{
  GLint v = 0;
  glGetIntegerv(name, &v);
  return v;
}

bool SoftwareRenderer()
{
  const auto *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
  return renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe") ||
                      std::strstr(renderer, "Software"));
}

// The framebuffer bound for drawing in the current context, as a pixel format. Red, green, blue,
// alpha, depth and stencil sizes of the compatibility profile describe the bound framebuffer,
// also a framebuffer object.
GlPixelFormat DescribeCurrentFramebuffer(bool window)
{
  GlPixelFormat f;
  f.redBits = GlInteger(GL_RED_BITS);
  f.greenBits = GlInteger(GL_GREEN_BITS);
  f.blueBits = GlInteger(GL_BLUE_BITS);
  f.alphaBits = GlInteger(GL_ALPHA_BITS);
  f.colorBits = f.redBits + f.greenBits + f.blueBits;
  f.depthBits = GlInteger(GL_DEPTH_BITS);
  f.stencilBits = GlInteger(GL_STENCIL_BITS);
  f.accumBits = GlInteger(GL_ACCUM_RED_BITS) + GlInteger(GL_ACCUM_GREEN_BITS) + GlInteger(GL_ACCUM_BLUE_BITS) +
                GlInteger(GL_ACCUM_ALPHA_BITS);
  f.auxBuffers = GlInteger(GL_AUX_BUFFERS);
  f.samples = GlInteger(GL_SAMPLES);
  GLboolean doubleBuffer = GL_FALSE;
  glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffer);
  f.doubleBuffer = doubleBuffer == GL_TRUE;
  f.window = window;
  f.offscreen = !window;
  f.generic = SoftwareRenderer();
  return f;
}

// An off-screen context: a headless context with its framebuffer object.
class cEglRenderContext : public cGlRenderContext {
public:
  cEglRenderContext(std::unique_ptr<cHeadlessGl> gl, const GlContextRequest &request) : gl(std::move(gl))
  {
    // Created current (cHeadlessGl leaves it so): describe what it really got.
    binding.display = eglGetCurrentDisplay();
    binding.context = eglGetCurrentContext();
    format = DescribeCurrentFramebuffer(false);
    EGLint id = 0;
    if (binding.display && eglQueryContext(binding.display, binding.context, EGL_CONFIG_ID, &id))
      format.id = id;
    format.auxBuffers = this->gl->AuxBuffers();
    if (request.accumBits > 0) {
      hasAccum = true;
      accumGeneric = request.generic;
      EnableAccumBuffer(binding.context, this->gl->Width(), this->gl->Height(), request.generic);
      format.accumBits = kAccumBits;
      // A generic request gets the processor's accumulation, whatever the renderer is.
      format.generic = format.generic || request.generic;
    }
  }
  ~cEglRenderContext() override
  {
    if (!hasAccum)
      return; // the headless context frees its own objects and keeps the caller's context current
    const GlBinding caller = GlBackend().Current();
    gl->MakeCurrent();
    ReleaseAccumBuffer(binding.context); // its framebuffer objects belong to this context
    gl.reset();
    if (caller.Present() && caller.context != binding.context)
      GlBackend().Restore(caller);
  }
  bool MakeCurrent() override { return gl->MakeCurrent(); }
  void DoneCurrent() override { gl->DoneCurrent(); }
  bool SwapBuffers() override { return true; }
  const GlPixelFormat &Format() const override { return format; }
  GlBinding Binding() const override { return binding; }
  int Width() const override { return gl->Width(); }
  int Height() const override { return gl->Height(); }
  std::vector<uint8_t> ReadPixelsRGBA() override { return gl->ReadPixelsRGBA(); }
  bool Resize(int width, int height) override
  {
    if (!gl->Resize(width, height))
      return false;
    if (hasAccum) {
      // The emulated accumulation store follows the size (made again at its first use).
      ReleaseAccumBuffer(binding.context);
      EnableAccumBuffer(binding.context, width, height, accumGeneric);
    }
    return true;
  }

protected:
  std::unique_ptr<cHeadlessGl> gl;
  bool hasAccum = false;
  bool accumGeneric = false;
  GlPixelFormat format;
  GlBinding binding;
};

// A window's context without a display: drawn off screen, each swapped picture handed to the window.
class cEglWindowContext final : public cEglRenderContext {
public:
  cEglWindowContext(std::unique_ptr<cHeadlessGl> gl, const GlContextRequest &request)
      : cEglRenderContext(std::move(gl), request), window(request.window)
  {
    format.window = true;
  }
  bool SwapBuffers() override
  {
    // Read in this context, then give the caller back what it had current.
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLContext context = eglGetCurrentContext();
    const EGLSurface draw = eglGetCurrentSurface(EGL_DRAW), read = eglGetCurrentSurface(EGL_READ);
    const bool mine = context == binding.context;
    if (!mine && !MakeCurrent())
      return false;
    window->Present(ReadPixelsRGBA(), Width(), Height());
    if (!mine) {
      if (context != EGL_NO_CONTEXT)
        eglMakeCurrent(display, draw, read, context);
      else
        DoneCurrent();
    }
    return true;
  }

private:
  cGlWindowSurface *window;
};

HeadlessGlOptions HeadlessOptions(const GlContextRequest &request)
{
  HeadlessGlOptions options;
  options.width = request.width;
  options.height = request.height;
  options.samples = request.samples > 0 ? request.samples : 0;
  options.stencil = request.stencil;
  options.auxBuffers = request.auxBuffers;
  return options;
}

class cEglBackend final : public cGlBackend {
public:
  const char *Name() const override { return "EGL surfaceless"; }

  std::unique_ptr<cGlRenderContext> CreateContext(const GlContextRequest &request, std::string *error) override
  {
    if (request.width <= 0 || request.height <= 0) {
      if (error)
        *error = "an off-screen context needs a positive size";
      return nullptr;
    }
    const GlBinding previous = Current();
    std::unique_ptr<cHeadlessGl> gl = cHeadlessGl::Create(HeadlessOptions(request), error);
    std::unique_ptr<cGlRenderContext> context;
    if (gl && request.window)
      context = std::make_unique<cEglWindowContext>(std::move(gl), request);
    else if (gl)
      context = std::make_unique<cEglRenderContext>(std::move(gl), request);
    Restore(previous); // creation must not change what the caller had current
    return context;
  }

  GlBinding Current() const override
  {
    GlBinding b;
    b.context = eglGetCurrentContext();
    if (b.context == EGL_NO_CONTEXT) {
      b.context = nullptr;
      return b;
    }
    b.display = eglGetCurrentDisplay();
    b.drawSurface = eglGetCurrentSurface(EGL_DRAW);
    b.readSurface = eglGetCurrentSurface(EGL_READ);
    return b;
  }

  bool Restore(const GlBinding &b) override
  {
    if (!b.Present()) {
      EGLDisplay d = eglGetCurrentDisplay();
      return d == EGL_NO_DISPLAY || eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    return eglMakeCurrent(static_cast<EGLDisplay>(b.display), static_cast<EGLSurface>(b.drawSurface),
                          static_cast<EGLSurface>(b.readSurface), static_cast<EGLContext>(b.context));
  }

  std::string PlatformExtensions() const override
  {
    EGLDisplay d = SurfacelessDisplay();
    if (d == EGL_NO_DISPLAY)
      return {};
    const char *s = eglQueryString(d, EGL_EXTENSIONS);
    return s ? s : "";
  }

  std::vector<GlPixelFormat> PixelFormats() const override
  {
    std::vector<GlPixelFormat> formats;
    EGLDisplay d = SurfacelessDisplay();
    EGLint count = 0;
    if (d == EGL_NO_DISPLAY || !eglGetConfigs(d, nullptr, 0, &count) || count <= 0)
      return formats;
    std::vector<EGLConfig> configs(count);
    if (!eglGetConfigs(d, configs.data(), count, &count))
      return formats;
    for (int i = 0; i < count; ++i) {
      auto get = [&](EGLint attribute) {
        EGLint v = 0;
        eglGetConfigAttrib(d, configs[i], attribute, &v);
        return int(v);
      };
      GlPixelFormat f;
      f.id = get(EGL_CONFIG_ID);
      f.redBits = get(EGL_RED_SIZE);
      f.greenBits = get(EGL_GREEN_SIZE);
      f.blueBits = get(EGL_BLUE_SIZE);
      f.alphaBits = get(EGL_ALPHA_SIZE);
      f.colorBits = f.redBits + f.greenBits + f.blueBits;
      f.depthBits = get(EGL_DEPTH_SIZE);
      f.stencilBits = get(EGL_STENCIL_SIZE);
      f.samples = get(EGL_SAMPLES);
      f.window = (get(EGL_SURFACE_TYPE) & EGL_WINDOW_BIT) != 0;
      f.offscreen = true;
      f.generic = get(EGL_CONFIG_CAVEAT) == EGL_SLOW_CONFIG;
      formats.push_back(f);
    }
    return formats;
  }

  void MakeContextsAhead(int count) override { cHeadlessGl::MakeContextsAhead(count); }
  void MakeContextsAheadFor(int count, const GlContextRequest &request) override
  {
    if (request.width <= 0 || request.height <= 0) {
      cHeadlessGl::MakeContextsAhead(count);
      return;
    }
    cHeadlessGl::MakeContextsAhead(count, HeadlessOptions(request));
  }
  void WaitForContextsAhead() override { cHeadlessGl::WaitForContextsAhead(); }

  bool CurrentPixelFormat(GlPixelFormat &format) const override
  {
    const GlBinding b = Current();
    if (!b.Present())
      return false;
    format = DescribeCurrentFramebuffer(b.drawSurface != EGL_NO_SURFACE);
    if (b.drawSurface == EGL_NO_SURFACE) // a framebuffer object: its extra colour attachments
      for (int i = 0; GlAuxBuffer(i) != 0; ++i)
        format.auxBuffers = i + 1;
    if (cGlAccumBuffer *accum = CurrentAccumBuffer(false)) {
      format.accumBits = accum->Bits();
      format.generic = format.generic || accum->Generic();
    }
    EGLint id = 0;
    if (eglQueryContext(static_cast<EGLDisplay>(b.display), static_cast<EGLContext>(b.context), EGL_CONFIG_ID, &id))
      format.id = id;
    return true;
  }
};

cEglBackend eglBackend;
cGlBackend *installedBackend = nullptr;

} // namespace

cGlBackend &GlBackend() { return installedBackend ? *installedBackend : eglBackend; }

cGlBackend *SetGlBackend(cGlBackend *backend)
{
  cGlBackend *previous = &GlBackend();
  installedBackend = backend;
  return previous;
}

bool GlContextIsCurrent() { return GlBackend().Current().Present(); }

} // namespace mdlt
