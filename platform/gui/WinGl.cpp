// Qt's OpenGL back end: compatibility-profile QOpenGLContexts sharing their objects, drawing into
// the windows' GL surfaces or, off screen, into framebuffer objects.
#include "WinGl.h"

#include "GlAccumBuffer.h"

#include "WinInternal.h"
#include "WinPaintInternal.h"

#include <QGuiApplication>
#include <QDropEvent>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QSurfaceFormat>
#include <QWidget>
#include <QCursor>
#include <QWindow>

#include <cstring>
#include <map>

namespace mdlt::win {

using namespace detail;

namespace {

// ---------------------------------------------------------------------------------------------
// The surface: a native window inside the window's widget. Its input goes on to the widget, whose
// events become the window's messages.

class cGlSurfaceWindow : public QWindow {
public:
  cGlSurfaceWindow(HWND handle, QWidget *owner) : handle(handle), owner(owner)
  {
    setSurfaceType(QSurface::OpenGLSurface);
  }

protected:
  bool event(QEvent *e) override
  {
    switch (e->type()) {
    case QEvent::Expose: {
      // What was drawn before the window system showed the surface is lost: the window paints
      // again, as a window does when it is uncovered.
      const bool done = QWindow::event(e);
      if (isExposed() && IsWindow(handle))
        InvalidateRect(handle, nullptr, false);
      return done;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      if (!owner)
        return false;
      if (auto *m = dynamic_cast<QMouseEvent *>(e)) {
        // In the widget's coordinates (the surface sits below the menu bar). Through the screen:
        // the surface's own position is relative to the top-level window, which is not the
        // widget when the widget is a child window (a page under the main window's toolbars).
        const QPointF at = owner->mapFromGlobal(m->globalPosition());
        QMouseEvent moved(m->type(), at, m->globalPosition(), m->button(), m->buttons(), m->modifiers());
        const bool done = QCoreApplication::sendEvent(owner, &moved);
        // The pointer the window asked for while it handled the move (SetWindowCursorShape).
        if (owner && cursor().shape() != owner->cursor().shape())
          setCursor(owner->cursor());
        return done;
      }
      return QCoreApplication::sendEvent(owner, e);
    // Files dragged from another program over the surface: the window's own drop (the window
    // system gives them to the native surface, not to the widget around it).
    case QEvent::DragEnter:
    case QEvent::DragMove: detail::AnswerFileDrag(handle, static_cast<QDragMoveEvent *>(e)); return true;
    case QEvent::DragLeave: return true;
    case QEvent::Drop: detail::TakeFileDrop(handle, static_cast<QDropEvent *>(e)); return true;
    default: return QWindow::event(e);
    }
  }

private:
  HWND handle;
  QPointer<QWidget> owner;
};

// The native window is made when a back end asks for it (Qt's, on a display). The EGL back end
// (no display) never does: it presents each swapped picture in the window's backing image.
class cWidgetGlSurface final : public cGlWindowSurface {
public:
  cWidgetGlSurface(HWND h, QWidget *widget) : handle(h), widget(widget) {}
  ~cWidgetGlSurface() override
  {
    // The container (child of the window's widget) owns the window; the widget goes with its window.
    if (container)
      container->deleteLater();
  }
  // False while the native window exists but is not exposed.
  bool OnScreen() const { return !window || window->isExposed(); }
  void FitToClient()
  {
    if (container)
      container->setGeometry(ClientArea(handle));
  }
  void *NativeWindow() const override
  {
    if (!window && widget) {
      window = new cGlSurfaceWindow(handle, widget);
      container = QWidget::createWindowContainer(window, widget);
      container->setGeometry(ClientArea(handle));
      container->show();
      widget->installEventFilter(new cSizer(handle, container));
    }
    return window.data();
  }
  int Width() const override
  {
    if (window)
      return int(window->width() * window->devicePixelRatio());
    return ClientArea(handle).width();
  }
  int Height() const override
  {
    if (window)
      return int(window->height() * window->devicePixelRatio());
    return ClientArea(handle).height();
  }
  void Present(const std::vector<uint8_t> &rgba, int width, int height) override
  {
    QImage *backing = BackingImage(handle);
    if (!backing || width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4)
      return;
    const QImage picture =
        QImage(rgba.data(), width, height, width * 4, QImage::Format_RGBA8888).mirrored(false, true);
    {
      QPainter p(backing);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(0, 0, picture);
    }
    BackingImageChanged(handle);
  }

private:
  // The client area in the widget: below the menu bar, left of and above the window's scroll bars.
  static QRect ClientArea(HWND h)
  {
    RECT client{};
    GetClientRect(h, &client);
    return QRect(0, ClientInsetsOf(h).top, client.right, client.bottom);
  }
  // Keeps the surface over the whole client area.
  class cSizer : public QObject {
  public:
    cSizer(HWND h, QWidget *container) : QObject(container), handle(h), container(container) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
      if (e->type() == QEvent::Resize && container)
        container->setGeometry(ClientArea(handle));
      return false;
    }

  private:
    HWND handle;
    QPointer<QWidget> container;
  };
  HWND handle;
  QPointer<QWidget> widget;
  mutable QPointer<QWindow> window;
  mutable QPointer<QWidget> container;
};

std::map<HWND, std::unique_ptr<cWidgetGlSurface>> &Surfaces()
{
  static std::map<HWND, std::unique_ptr<cWidgetGlSurface>> surfaces;
  return surfaces;
}

// ---------------------------------------------------------------------------------------------
// Contexts

QSurfaceFormat FormatFor(const GlContextRequest &request, bool window)
{
  QSurfaceFormat f;
  f.setRenderableType(QSurfaceFormat::OpenGL);
  f.setProfile(QSurfaceFormat::CompatibilityProfile);
  f.setRedBufferSize(8);
  f.setGreenBufferSize(8);
  f.setBlueBufferSize(8);
  f.setAlphaBufferSize(0);
  f.setDepthBufferSize(24);
  f.setStencilBufferSize(request.stencil ? 8 : 0);
  f.setSamples(window && request.samples > 0 ? request.samples : -1);
  f.setSwapBehavior(window ? QSurfaceFormat::DoubleBuffer : QSurfaceFormat::DefaultSwapBehavior);
  return f;
}

GlPixelFormat Describe(const QSurfaceFormat &f, bool window, int fboSamples)
{
  GlPixelFormat p;
  p.redBits = std::max(f.redBufferSize(), 0);
  p.greenBits = std::max(f.greenBufferSize(), 0);
  p.blueBits = std::max(f.blueBufferSize(), 0);
  p.alphaBits = std::max(f.alphaBufferSize(), 0);
  p.colorBits = p.redBits + p.greenBits + p.blueBits;
  p.depthBits = std::max(f.depthBufferSize(), 0);
  p.stencilBits = std::max(f.stencilBufferSize(), 0);
  p.samples = window ? std::max(f.samples(), 0) : fboSamples;
  p.doubleBuffer = window && f.swapBehavior() != QSurfaceFormat::SingleBuffer;
  p.window = window;
  p.offscreen = !window;
  return p;
}

QOpenGLContext *ShareRoot(); // every context shares its objects with this one

class cQtRenderContext final : public cGlRenderContext {
public:
  std::unique_ptr<QOpenGLContext> context;
  QPointer<QWindow> window;                     // window contexts
  std::unique_ptr<QOffscreenSurface> offscreen; // off-screen contexts
  std::unique_ptr<QOpenGLFramebufferObject> fbo;
  GlPixelFormat format;
  int width = 1, height = 1;
  bool accum = false, accumGeneric = false; // an emulated accumulation buffer (GlAccumBuffer.h)
  int accumWidth = 0, accumHeight = 0;      // its size; a window's follows the window

  ~cQtRenderContext() override
  {
    if (accum) {
      // The store's objects belong to this context: freed with it current when it can be made so.
      QOpenGLContext *current = QOpenGLContext::currentContext();
      QSurface *currentSurface = current ? current->surface() : nullptr;
      QSurface *own = Surface();
      const bool made = context && own && (current == context.get() || context->makeCurrent(own));
      ReleaseAccumBuffer(context.get());
      if (made && current != context.get()) {
        if (current)
          current->makeCurrent(currentSurface);
        else
          context->doneCurrent();
      }
    }
    if (!fbo)
      return;
    // The framebuffer object is deleted in its own context; the caller's stays current.
    QOpenGLContext *current = QOpenGLContext::currentContext();
    QSurface *currentSurface = current ? current->surface() : nullptr;
    if (context && offscreen && context->makeCurrent(offscreen.get())) {
      fbo.reset();
      if (current && current != context.get())
        current->makeCurrent(currentSurface);
      else
        context->doneCurrent();
    }
  }
  QSurface *Surface() const
  {
    if (window)
      return window.data();
    return offscreen.get();
  }
  bool MakeCurrent() override
  {
    QSurface *s = Surface();
    if (!s || !context->makeCurrent(s))
      return false;
    if (fbo)
      fbo->bind();
    if (accum && (Width() != accumWidth || Height() != accumHeight)) {
      // The window was resized: a store of the new size (the old one is freed in this context).
      accumWidth = Width();
      accumHeight = Height();
      EnableAccumBuffer(context.get(), accumWidth, accumHeight, accumGeneric);
    }
    return true;
  }
  void DoneCurrent() override { context->doneCurrent(); }
  bool SwapBuffers() override
  {
    if (!window)
      return true;
    context->swapBuffers(window.data());
    return true;
  }
  const GlPixelFormat &Format() const override { return format; }
  GlBinding Binding() const override
  {
    GlBinding b;
    b.context = context.get();
    b.drawSurface = b.readSurface = Surface();
    return b;
  }
  int Width() const override { return window ? int(window->width() * window->devicePixelRatio()) : width; }
  int Height() const override { return window ? int(window->height() * window->devicePixelRatio()) : height; }
  std::vector<uint8_t> ReadPixelsRGBA() override
  {
    const int w = Width(), h = Height();
    std::vector<uint8_t> pixels(size_t(std::max(w, 0)) * size_t(std::max(h, 0)) * 4);
    if (pixels.empty() || QOpenGLContext::currentContext() != context.get())
      return pixels;
    if (fbo) {
      // Resolves multisampling; rows come bottom first when not flipped.
      const QImage image = fbo->toImage(false).convertToFormat(QImage::Format_RGBA8888);
      for (int y = 0; y < h && y < image.height(); ++y)
        std::memcpy(pixels.data() + size_t(y) * w * 4, image.constScanLine(y), size_t(std::min(w, image.width())) * 4);
      return pixels;
    }
    QOpenGLFunctions *f = context->functions();
    f->glFinish();
    f->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    f->glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
};

class cQtBackend final : public cGlBackend {
public:
  const char *Name() const override { return "Qt OpenGL"; }

  std::unique_ptr<cGlRenderContext> CreateContext(const GlContextRequest &request, std::string *error) override
  {
    auto fail = [&](const char *why) -> std::unique_ptr<cGlRenderContext> {
      if (error)
        *error = why;
      return nullptr;
    };
    if (!qGuiApp)
      return fail("no user interface: OpenGL contexts of Qt need the application object");
    const GlBinding previous = Current();
    auto c = std::make_unique<cQtRenderContext>();
    const bool onWindow = request.window != nullptr;
    const QSurfaceFormat wanted = FormatFor(request, onWindow);
    if (onWindow) {
      c->window = static_cast<QWindow *>(request.window->NativeWindow());
      if (!c->window)
        return fail("the window has no GL surface");
      // The native window takes its pixel format (its visual) when it is made: made again when
      // the format asked for differs.
      const bool wasVisible = c->window->isVisible();
      if (c->window->handle() && c->window->format().samples() != wanted.samples())
        c->window->destroy();
      if (!c->window->handle()) {
        c->window->setFormat(wanted);
        c->window->create();
        if (wasVisible)
          c->window->show();
      }
    } else {
      if (request.width <= 0 || request.height <= 0)
        return fail("an off-screen context needs a positive size");
      c->offscreen = std::make_unique<QOffscreenSurface>();
      c->offscreen->setFormat(wanted);
      c->offscreen->create();
      c->width = request.width;
      c->height = request.height;
    }
    c->context = std::make_unique<QOpenGLContext>();
    c->context->setFormat(wanted);
    if (QOpenGLContext *root = ShareRoot(); root && root != c->context.get())
      c->context->setShareContext(root);
    if (!c->context->create())
      return fail("QOpenGLContext could not be created");
    if (!c->MakeCurrent()) {
      Restore(previous);
      return fail("the new context could not be made current");
    }
    int fboSamples = 0;
    if (!onWindow) {
      QOpenGLFramebufferObjectFormat ff;
      ff.setAttachment(request.stencil ? QOpenGLFramebufferObject::CombinedDepthStencil : QOpenGLFramebufferObject::Depth);
      ff.setSamples(std::max(request.samples, 0));
      ff.setInternalTextureFormat(GL_RGBA8);
      c->fbo = std::make_unique<QOpenGLFramebufferObject>(request.width, request.height, ff);
      if (!c->fbo->isValid() && request.samples > 0) {
        ff.setSamples(0); // multisampling refused: one sample
        c->fbo = std::make_unique<QOpenGLFramebufferObject>(request.width, request.height, ff);
      }
      if (!c->fbo->isValid()) {
        c->fbo.reset();
        c->DoneCurrent();
        Restore(previous);
        return fail("no complete framebuffer object");
      }
      fboSamples = c->fbo->format().samples();
      c->fbo->bind();
      c->context->functions()->glViewport(0, 0, request.width, request.height);
    }
    c->format = Describe(c->context->format(), onWindow, fboSamples);
    if (request.accumBits > 0) {
      c->accum = true;
      c->accumGeneric = request.generic;
      c->accumWidth = c->Width();
      c->accumHeight = c->Height();
      EnableAccumBuffer(c->context.get(), c->accumWidth, c->accumHeight, request.generic);
      c->format.accumBits = 4 * 32; // the emulation's store: four 32-bit floats a pixel
    }
    Restore(previous); // creation must not change what the caller had current
    return c;
  }

  GlBinding Current() const override
  {
    GlBinding b;
    if (QOpenGLContext *c = QOpenGLContext::currentContext()) {
      b.context = c;
      b.drawSurface = b.readSurface = c->surface();
    }
    return b;
  }

  bool Restore(const GlBinding &b) override
  {
    if (!b.Present()) {
      if (QOpenGLContext *c = QOpenGLContext::currentContext())
        c->doneCurrent();
      return true;
    }
    return static_cast<QOpenGLContext *>(b.context)->makeCurrent(static_cast<QSurface *>(b.drawSurface));
  }

  std::string PlatformExtensions() const override { return {}; }

  std::vector<GlPixelFormat> PixelFormats() const override
  {
    std::vector<GlPixelFormat> formats;
    if (QOpenGLContext *root = ShareRoot())
      formats.push_back(Describe(root->format(), false, 0));
    return formats;
  }

  bool CurrentPixelFormat(GlPixelFormat &format) const override
  {
    QOpenGLContext *c = QOpenGLContext::currentContext();
    if (!c)
      return false;
    const bool window = c->surface() && c->surface()->surfaceClass() == QSurface::Window;
    int samples = 0;
    if (!window) {
      QOpenGLFunctions *f = c->functions();
      f->glGetIntegerv(GL_SAMPLES, &samples);
    }
    format = Describe(c->format(), window, samples);
    return true;
  }
};

QOpenGLContext *ShareRoot()
{
  static QOffscreenSurface *surface = nullptr;
  static QOpenGLContext *root = nullptr; // lives for the process: sharing never breaks
  if (!root && qGuiApp) {
    QSurfaceFormat f = FormatFor(GlContextRequest{}, false);
    surface = new QOffscreenSurface;
    surface->setFormat(f);
    surface->create();
    root = new QOpenGLContext;
    root->setFormat(f);
    if (!root->create()) {
      delete root;
      root = nullptr;
    }
  }
  return root;
}

} // namespace

cGlBackend &QtGlBackend()
{
  static cQtBackend backend;
  return backend;
}

bool InstallWindowGlBackend()
{
  if (!qGuiApp)
    return false;
  const QString platform = QGuiApplication::platformName();
  if (platform == "offscreen" || platform == "minimal")
    return false;
  SetGlBackend(&QtGlBackend());
  return true;
}

namespace detail {
bool GlSurfaceOnScreen(HWND h)
{
  const auto &surfaces = Surfaces();
  const auto it = surfaces.find(h);
  return it == surfaces.end() || it->second->OnScreen();
}

void FitGlSurfaceToClient(HWND h)
{
  const auto &surfaces = Surfaces();
  if (const auto it = surfaces.find(h); it != surfaces.end())
    it->second->FitToClient();
}
} // namespace detail

cGlWindowSurface *WindowGlSurface(HWND h)
{
  auto r = Record(h);
  if (!r || !r->widget || r->destroying || r->cls->kind != cClassKind::Custom)
    return nullptr;
  auto &surfaces = Surfaces();
  auto it = surfaces.find(h);
  if (it != surfaces.end())
    return it->second.get();
  auto surface = std::make_unique<cWidgetGlSurface>(h, r->widget.data());
  cGlWindowSurface *result = surface.get();
  surfaces.emplace(h, std::move(surface));
  // Forgotten with the window.
  QObject::connect(r->widget.data(), &QObject::destroyed, [h] { Surfaces().erase(h); });
  return result;
}

} // namespace mdlt::win
