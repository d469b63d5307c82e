// Headless OpenGL through EGL's surfaceless platform.
#include "HeadlessGl.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace mdlt {

namespace {

EGLDisplay g_display = EGL_NO_DISPLAY;
EGLConfig g_config = nullptr;
EGLContext g_shareRoot = EGL_NO_CONTEXT; // first context: every later one shares with it
std::mutex g_mutex;
const EGLint kContextAttribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                  EGL_NONE};

void JoinAheadAtExit();

bool OpenDisplay(std::string *error)
{
  if (g_display != EGL_NO_DISPLAY)
    return true;
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
    if (error)
      *error = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)";
    return false;
  }
  EGLDisplay dpy = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, &major, &minor)) {
    if (error)
      *error = "eglInitialize failed on the surfaceless platform";
    return false;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    if (error)
      *error = "EGL cannot bind the desktop OpenGL API";
    return false;
  }
  const EGLint attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
  EGLint count = 0;
  EGLConfig config = nullptr;
  if (!eglChooseConfig(dpy, attribs, &config, 1, &count) || count == 0) {
    // Surfaceless contexts need no surface type; try again without it.
    const EGLint bare[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    if (!eglChooseConfig(dpy, bare, &config, 1, &count) || count == 0)
      config = nullptr;
  }
  g_display = dpy;
  g_config = config; // null is allowed with EGL_KHR_no_config_context
  // The driver registered its own exit handlers as it was loaded and initialised, after this
  // file's objects were made: at exit they run before those objects go, and free what a thread
  // still making a context would use. The thread is waited for by a handler registered after
  // them, which therefore runs first.
  std::atexit(JoinAheadAtExit);
  return true;
}

// A new context sharing with the root (which it becomes when there is none yet). The API is bound
// on each call: the binding belongs to the thread, and the display may have been opened on another.
EGLContext NewContext()
{
  if (!eglBindAPI(EGL_OPENGL_API))
    return EGL_NO_CONTEXT;
  return eglCreateContext(g_display, g_config ? g_config : EGL_NO_CONFIG_KHR, g_shareRoot, kContextAttribs);
}

// A context with its framebuffer made ahead, for the options it was made for, and the options of
// one being made (guarded by g_mutex). Made before the thread below, so that they outlive it; the
// context itself is never destroyed at exit, as the other contexts made ahead are not.
std::unique_ptr<cHeadlessGl> &g_ready = *new std::unique_ptr<cHeadlessGl>;
HeadlessGlOptions g_readyOptions;
bool g_making = false;
HeadlessGlOptions g_makingOptions;
std::condition_variable g_made; // g_making went false

// Contexts made ahead (guarded by g_mutex), and the thread making them: joinable while it runs or
// until it is waited for; joined at exit at the latest, before what it fills is gone (made after it).
std::vector<EGLContext> g_spare;
struct cAheadThread {
  std::mutex mutex; // the thread object; taken before g_mutex, never inside it
  std::thread thread;
  ~cAheadThread() { Join(); }
  void Join()
  {
    std::lock_guard lock(mutex);
    if (thread.joinable())
      thread.join();
  }
} g_ahead;

void JoinAheadAtExit() { g_ahead.Join(); }

// The driver sets up a context's state on its first use: done here, on the thread that makes it,
// rather than on the thread that takes it. Nothing stays current afterwards.
void ReadyOnThisThread(EGLContext context)
{
  if (!eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
    return;
  GLint bits = 0;
  glGetIntegerv(GL_RED_BITS, &bits);
  eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}


HeadlessGlOptions Clamped(HeadlessGlOptions options)
{
  options.auxBuffers = options.auxBuffers < 0 ? 0 : (options.auxBuffers > 4 ? 4 : options.auxBuffers);
  return options;
}

bool SameOptions(const HeadlessGlOptions &a, const HeadlessGlOptions &b)
{
  return a.width == b.width && a.height == b.height && a.samples == b.samples && a.stencil == b.stencil &&
         a.auxBuffers == b.auxBuffers;
}

void MakeAhead(int count)
{
  int wanted = 0;
  {
    std::lock_guard lock(g_mutex);
    if (!OpenDisplay(nullptr))
      return;
    wanted = count - static_cast<int>(g_spare.size());
    if (wanted > 0 && g_shareRoot == EGL_NO_CONTEXT) {
      // The root is made under the lock: every other context names it.
      const EGLContext root = NewContext();
      if (root == EGL_NO_CONTEXT)
        return;
      ReadyOnThisThread(root);
      g_shareRoot = root;
      g_spare.push_back(root);
      --wanted;
    }
  }
  // Made outside the lock, so that Create meanwhile serves itself; the display, its configuration
  // and the root never change once set. Each gets a thread of its own (this one makes the last):
  // the driver makes them one at a time, but their first set-ups, each on the thread that made
  // it, then run side by side, and the last is ready sooner than when all are made in turn.
  const auto makeOne = [] {
    const EGLContext made = NewContext();
    if (made == EGL_NO_CONTEXT)
      return;
    ReadyOnThisThread(made);
    std::lock_guard lock(g_mutex);
    g_spare.push_back(made);
  };
  std::vector<std::thread> helpers;
  for (; wanted > 1; --wanted) {
    try {
      helpers.emplace_back(makeOne);
    } catch (const std::system_error &) {
      break; // the rest one after the other here
    }
  }
  for (; wanted > 0; --wanted)
    makeOne();
  for (std::thread &helper : helpers)
    helper.join();
}

} // namespace

std::unique_ptr<cHeadlessGl> cHeadlessGl::Create(const HeadlessGlOptions &asked, std::string *error)
{
  const HeadlessGlOptions options = Clamped(asked);
  {
    // The one being made for these options is the answer.
    std::unique_lock lock(g_mutex);
    if (g_making && SameOptions(g_makingOptions, options))
      g_made.wait(lock, [] { return !g_making; });
  }
  // Declared before the lock: a half-made context is destroyed after the lock is given back,
  // since its destructor takes the lock too.
  std::unique_ptr<cHeadlessGl> gl;
  std::lock_guard lock(g_mutex);
  if (!OpenDisplay(error))
    return nullptr;
  if (g_ready && SameOptions(g_readyOptions, options)) {
    // Made on the other thread, as below: this one binds desktop GL itself.
    eglBindAPI(EGL_OPENGL_API);
    gl = std::move(g_ready);
    if (!gl->MakeCurrent()) {
      if (error)
        *error = "eglMakeCurrent failed without a surface";
      return nullptr;
    }
    return gl;
  }
  EGLContext ctx = EGL_NO_CONTEXT;
  if (!g_spare.empty()) {
    // Made on the other thread: this one binds desktop GL itself (EGL keeps the API per thread,
    // and what is current is answered for the bound API only).
    eglBindAPI(EGL_OPENGL_API);
    ctx = g_spare.back();
    g_spare.pop_back();
  } else {
    ctx = NewContext();
  }
  if (ctx == EGL_NO_CONTEXT) {
    if (error)
      *error = "eglCreateContext failed for a compatibility-profile context";
    return nullptr;
  }
  if (g_shareRoot == EGL_NO_CONTEXT)
    g_shareRoot = ctx; // kept for the life of the process, so sharing never breaks
  if (!Make(gl, ctx, options, error))
    return nullptr;
  return gl;
}

bool cHeadlessGl::Make(std::unique_ptr<cHeadlessGl> &gl, void *ctx, const HeadlessGlOptions &options,
                       std::string *error)
{
  gl.reset(new cHeadlessGl);
  gl->context = ctx;
  gl->width = options.width;
  gl->height = options.height;
  gl->samples = options.samples;
  gl->stencil = options.stencil;
  gl->auxBuffers = Clamped(options).auxBuffers;
  if (!gl->MakeCurrent()) {
    if (error)
      *error = "eglMakeCurrent failed without a surface";
    return false;
  }
  return gl->MakeFramebuffer(error);
}

void cHeadlessGl::MakeContextsAhead(int count) { StartAhead(count, nullptr); }

void cHeadlessGl::MakeContextsAhead(int count, const HeadlessGlOptions &framebuffer)
{
  StartAhead(count, &framebuffer);
}

bool cHeadlessGl::FramebufferWaiting(const HeadlessGlOptions &options)
{
  std::lock_guard lock(g_mutex);
  return g_ready && SameOptions(g_readyOptions, Clamped(options));
}

void cHeadlessGl::StartAhead(int count, const HeadlessGlOptions *framebuffer)
{
  const HeadlessGlOptions options = framebuffer ? Clamped(*framebuffer) : HeadlessGlOptions{};
  std::lock_guard lock(g_ahead.mutex);
  if (framebuffer) {
    // Nothing to wait for when what is asked for waits or is being made.
    std::lock_guard state(g_mutex);
    const bool fits = (g_ready && SameOptions(g_readyOptions, options)) ||
                      (g_making && SameOptions(g_makingOptions, options));
    if (fits && count <= static_cast<int>(g_spare.size()))
      return;
  }
  if (g_ahead.thread.joinable())
    g_ahead.thread.join(); // an earlier round, most often long done
  bool make = false;
  std::unique_ptr<cHeadlessGl> replaced; // destroyed on the thread, not by the caller
  if (framebuffer) {
    std::lock_guard state(g_mutex);
    make = !g_ready || !SameOptions(g_readyOptions, options); // else the one waiting fits
    if (make) {
      replaced = std::move(g_ready);
      g_making = true;
      g_makingOptions = options;
    }
  }
  try {
    g_ahead.thread = std::thread([count, make, options, gone = std::move(replaced)]() mutable {
      if (make) {
        // The framebuffer's context first (it is asked for first), after the root, which every
        // other context shares with.
        const auto rooted = [] {
          std::lock_guard state(g_mutex);
          return g_shareRoot != EGL_NO_CONTEXT;
        };
        if (!rooted())
          MakeAhead(1);
        std::unique_ptr<cHeadlessGl> gl;
        if (rooted()) {
          // A context waiting (readied already) when there is one, else a new one.
          EGLContext context = EGL_NO_CONTEXT;
          {
            std::lock_guard state(g_mutex);
            if (!g_spare.empty()) {
              context = g_spare.back();
              g_spare.pop_back();
            }
          }
          if (context != EGL_NO_CONTEXT)
            eglBindAPI(EGL_OPENGL_API); // made on another thread: this one binds desktop GL itself
          else
            context = NewContext();
          if (context != EGL_NO_CONTEXT && !Make(gl, context, options, nullptr))
            gl.reset(); // frees the context
          if (gl) {
            // The driver sets up the framebuffer's state on its first query: here too.
            GLint bits = 0;
            glGetIntegerv(GL_RED_BITS, &bits);
          }
          eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        std::unique_ptr<cHeadlessGl> old; // destroyed after the lock is given back
        std::lock_guard state(g_mutex);
        old = std::move(g_ready);
        g_ready = std::move(gl);
        g_readyOptions = options;
        g_making = false;
        g_made.notify_all();
      }
      MakeAhead(count);
      gone.reset(); // once what is asked for is made
    });
  } catch (const std::system_error &) {
    // No thread to be had: Create makes each context when it is asked for.
    std::lock_guard state(g_mutex);
    g_making = false;
    g_made.notify_all();
  }
}

void cHeadlessGl::WaitForContextsAhead() { g_ahead.Join(); }

int cHeadlessGl::ContextsWaiting()
{
  std::lock_guard lock(g_mutex);
  return static_cast<int>(g_spare.size());
}

bool cHeadlessGl::MakeFramebuffer(std::string *error)
{
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  if (samples > maxSamples)
    samples = maxSamples; // fall back to what the driver offers
  for (;;) {
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &colorRb);
    glBindRenderbuffer(GL_RENDERBUFFER, colorRb);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb);
    glGenRenderbuffers(1, &depthRb);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRb);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24,
                                     width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, depthRb);
    for (int i = 0; i < auxBuffers; ++i) {
      glGenRenderbuffers(1, &auxRb[i]);
      glBindRenderbuffer(GL_RENDERBUFFER, auxRb[i]);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1 + i, GL_RENDERBUFFER, auxRb[i]);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
      break;
    glDeleteRenderbuffers(1, &colorRb);
    glDeleteRenderbuffers(1, &depthRb);
    glDeleteRenderbuffers(4, auxRb);
    glDeleteFramebuffers(1, &fbo);
    fbo = colorRb = depthRb = 0;
    auxRb[0] = auxRb[1] = auxRb[2] = auxRb[3] = 0;
    if (samples == 0) {
      if (error)
        *error = "no complete framebuffer object";
      return false;
    }
    samples = 0; // multisampling refused: fall back to a single sample
  }
  if (samples > 0) {
    glGenFramebuffers(1, &resolveFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo);
    glGenRenderbuffers(1, &resolveRb);
    glBindRenderbuffer(GL_RENDERBUFFER, resolveRb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveRb);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  }
  glViewport(0, 0, width, height);
  return true;
}

bool cHeadlessGl::Resize(int newWidth, int newHeight)
{
  if (newWidth <= 0 || newHeight <= 0 || !fbo || !MakeCurrent())
    return false;
  glBindRenderbuffer(GL_RENDERBUFFER, colorRb);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, newWidth, newHeight);
  glBindRenderbuffer(GL_RENDERBUFFER, depthRb);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24,
                                   newWidth, newHeight);
  for (int i = 0; i < auxBuffers; ++i) {
    glBindRenderbuffer(GL_RENDERBUFFER, auxRb[i]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, newWidth, newHeight);
  }
  if (resolveRb) {
    glBindRenderbuffer(GL_RENDERBUFFER, resolveRb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, newWidth, newHeight);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  width = newWidth;
  height = newHeight;
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    return false;
  glViewport(0, 0, width, height);
  return true;
}

cHeadlessGl::~cHeadlessGl()
{
  std::lock_guard lock(g_mutex);
  // The framebuffer objects belong to this context, so it must be current to free them; the
  // caller's context is made current again afterwards (a view closed while another draws).
  const EGLContext callerContext = eglGetCurrentContext();
  const EGLDisplay callerDisplay = eglGetCurrentDisplay();
  const EGLSurface callerDraw = eglGetCurrentSurface(EGL_DRAW);
  const EGLSurface callerRead = eglGetCurrentSurface(EGL_READ);
  if (context && eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context))) {
    GLuint fbos[] = {fbo, resolveFbo};
    GLuint rbs[] = {colorRb, depthRb, resolveRb, auxRb[0], auxRb[1], auxRb[2], auxRb[3]};
    glDeleteFramebuffers(2, fbos);
    glDeleteRenderbuffers(7, rbs);
    if (callerContext != EGL_NO_CONTEXT && callerContext != static_cast<EGLContext>(context))
      eglMakeCurrent(callerDisplay, callerDraw, callerRead, callerContext);
    else
      eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  if (context && context != g_shareRoot)
    eglDestroyContext(g_display, static_cast<EGLContext>(context));
}

bool cHeadlessGl::MakeCurrent()
{
  if (!eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context)))
    return false;
  if (fbo)
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  return true;
}

void cHeadlessGl::DoneCurrent() { eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

std::vector<uint8_t> cHeadlessGl::ReadPixelsRGBA()
{
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  glFinish();
  if (samples > 0) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFbo);
  } else {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  return pixels;
}

std::string cHeadlessGl::Describe()
{
  auto str = [](GLenum name) {
    const GLubyte *s = glGetString(name);
    return s ? std::string(reinterpret_cast<const char *>(s)) : std::string("?");
  };
  return str(GL_VENDOR) + " / " + str(GL_RENDERER) + " / " + str(GL_VERSION);
}

} // namespace mdlt
