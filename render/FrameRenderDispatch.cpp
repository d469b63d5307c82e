/*
 * Turns one render request into a picture of the frame's pixel size. RenderFrameBitmap clamps the
 * size, then either hands type 0 straight to its renderer or makes an off-screen OpenGL context
 * and runs the pass of the chosen type in it. Hidden-line, lit and architectural renders leave
 * their result in that context, from which ReadFrame copies it, while the silhouette renders write
 * the image themselves. The renderers arrive as a set of callbacks: StudioFrameRenderers builds
 * such a set, and SetFrameRenderers keeps one for the whole program. Type 0 only starts another
 * process, so its picture comes later through cView2D::RendererWait.
 */
#include "FrameRenderDispatch.h"

#include "GlBackend.h"
#include "GlProjection.h"
#include "LongTask.h"
#include "RayTraceDialog.h"
#include "RenderPasses.h"
#include "ThreadedRT.h"
#include "WinWindow.h"
#include "cDIBDC.h"
#include "cView2D.h"
#include "TraceOutput.h"
#include "cDIB32.h"
#include "cGlContext.h"
#include "cVIEW_PARAM3D.h"

#include <epoxy/gl.h>

#include <cstring>
#include <utility>

// Builds the flags from a base per type plus the quality bit, so any non-zero quality counts. Type
// 9 with quality 1 gives 1 | 4 | 2 = 7. Mode 0 is a real pass (type 2, fast), which is why the
// caller tests for mode >= 0 and not for non-zero.
int32_t HiddenLinePassMode(int32_t type, int32_t quality)
{
  int32_t mode;
  switch (type) {
  case kRenderHiddenLines: mode = 0; break;
  case kRenderColoured: mode = kHiddenLineFilled; break;
  case kRenderTechnicalWire: mode = kHiddenLineGreyEdges; break;
  case kRenderTechnicalColour: mode = kHiddenLineGreyEdges | kHiddenLineFilled; break;
  default: return -1;
  }
  return quality ? mode | kHiddenLineJittered : mode;
}

namespace {
// Made on first use: the studio's wiring may install renderers during another file's static
// initialisation, before a namespace-scope object here would be constructed.
FrameRenderers &InstalledRenderers()
{
  static FrameRenderers renderers;
  return renderers;
}
} // namespace

// The replaced set goes back to the caller, who can install it again later.
FrameRenderers SetFrameRenderers(FrameRenderers renderers) { return std::exchange(InstalledRenderers(), std::move(renderers)); }
// A reference to the shared set, not a copy: a later SetFrameRenderers changes what it shows.
const FrameRenderers &InstalledFrameRenderers() { return InstalledRenderers(); }

namespace {

// The off-screen context's frame into the image, top row first.
bool ReadFrame(cDIB32 &image, FrameImageSize size)
{
  // Read into a local picture first, so that a failed Create leaves the caller's image as it was.
  cDIB32 read;
  if (!read.Create(size.width, size.height))
    return false;
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, size.width, size.height, GL_BGRA, GL_UNSIGNED_BYTE, read.Pixels());
  // OpenGL delivers the bottom row first, the image wants the top row first.
  read.FlipVertical();
  image = std::move(read);
  return true;
}

// The picture at the size: a new one is white (a render that draws nothing, such as a cancelled
// render-mix form, leaves a white frame), one of the same size keeps its pixels.
bool CreateWhite(cDIB32 &image, FrameImageSize size)
{
  // Compared before Create, since afterwards the sizes always agree.
  const bool fresh = image.Width() != size.width || image.Height() != size.height;
  if (!image.Create(size.width, size.height))
    return false;
  if (fresh)
    std::memset(image.Pixels(), 0xFF, size_t(image.RowBytes()) * size_t(image.Height()));
  return true;
}

// Answers false so that it can stand in for the result of an absent renderer.
bool Absent(const char *what)
{
  TracePrintf("%s: not available in this build\n", what);
  return false;
}

} // namespace

bool RenderFrameBitmap(FrameRenderRequest &request, const FrameRenderers &renderers, cDIB32 &image)
{
  // The clamped size is written back, so renderers and caller see the size really used.
  request.size = ClampImageSize(request.size, request.largestSide);
  const FrameImageSize size = request.size;
  const int32_t type = request.renderType;
  // Handled before the scene checks and without a context here: the renderer makes its own. True
  // means that the tracer was started, not that the image holds the finished picture.
  if (type == kRenderPhotographic) {
    if (renderers.outsideTracerRunning && renderers.outsideTracerRunning()) {
      if (renderers.notice)
        renderers.notice(kOutsideRenderBusy);
      return false;
    }
    if (!renderers.photographic)
      return Absent("the outside path tracer");
    if (!image.Create(size.width, size.height))
      return false;
    return renderers.photographic(request, image);
  }
  // Past this line camera and both lists are non-null; the branches below dereference them
  // unchecked.
  if (type < 0 || type >= kBitmapRenderTypeCount || !request.camera || !request.mainList || !request.auxList)
    return false;

  // Types 1 to 9: an off-screen context of the picture's size, whose frame becomes the picture.
  std::string error;
  std::unique_ptr<mdlt::cGlRenderContext> context = CreateBitmapGlContext(size.width, size.height, &error);
  if (!context || !context->MakeCurrent()) {
    TracePrintf("bitmap render: no off-screen context (%s)\n", error.c_str());
    return false;
  }
  glViewport(0, 0, size.width, size.height);
  bool rendered = true;
  bool readBack = true;
  if (const int32_t mode = HiddenLinePassMode(type, request.quality); mode >= 0) {
    DrawHiddenLineScene(request.mainList, request.auxList, *request.camera, mode,
                        static_cast<RenderWindow>(request.window));
  } else if (type == kRenderColouredLit) {
    request.camera->Apply();
    LitRenderHooks hooks = renderers.lit;
    // The raw pointer is enough because the hooks are a local copy and the context outlives the
    // render call.
    mdlt::cGlRenderContext *current = context.get();
    hooks.makeCurrent = [current] { return current->MakeCurrent(); };
    hooks.invalidate = nullptr;
    // Stopped or not, the frame shown last is the picture.
    RunOsprayRender(*request.camera, *request.mainList, *request.auxList, hooks);
    // ReadFrame reads from whichever context is current, so this one is bound again after the
    // render.
    context->MakeCurrent();
  } else if (type == kRenderArchitectural) {
    rendered = renderers.architectural ? renderers.architectural(request) : Absent("the architectural render");
  } else {
    readBack = false;
    // The camera goes into the OpenGL state first, because the studio's silhouette renderer takes
    // its rays from there (SetFromGl).
    request.camera->Apply();
    // White before tracing, so a cancelled form still leaves a defined picture. The subtraction
    // maps types 5, 6 and 7 to modes 0, 1 and 2.
    rendered = CreateWhite(image, size) &&
               (renderers.silhouette ? renderers.silhouette(request, type - kRenderSilhouette, image)
                                     : Absent("the silhouette renders"));
  }
  if (rendered && readBack)
    rendered = ReadFrame(image, size);
  // Reached after failed renders too, so the context is released before it is destroyed on return.
  context->DoneCurrent();
  return rendered;
}

bool CopyDibTo32(const cDIBDC &from, cDIB32 &to)
{
  if (from.Width() < 1 || from.Height() < 1 || !to.Create(from.Width(), from.Height()))
    return false;
  for (int y = 0; y < from.Height(); ++y) {
    // Output row y comes from source row height - 1 - y: with 10 rows, output row 0 reads source
    // row 9.
    const uint8_t *row = from.Row(from.Height() - 1 - y);
    uint8_t *out = to.Pixels() + size_t(y) * size_t(to.RowBytes());
    for (int x = 0; x < from.Width(); ++x) {
      std::memcpy(out + 4 * x, row + 3 * x, 3);
      out[4 * x + 3] = 255;
    }
  }
  return true;
}

// Each callback holds its own copy of `slot` and asks it anew at every call, so the slot may
// change or be absent between renders. `notice` and `lit` stay at their defaults for the caller to
// fill.
FrameRenderers StudioFrameRenderers(std::function<cRendererSlot *()> slot)
{
  FrameRenderers r;
  r.outsideTracerRunning = [slot] {
    cRendererSlot *s = slot ? slot() : nullptr;
    return s && IsChildProcessRunning(*s);
  };
  r.photographic = [slot](FrameRenderRequest &request, cDIB32 &image) {
    const auto window = static_cast<HWND>(request.window);
    uint32_t flags = 0;
    double lightFactor = 1.0, ambient = 0.0, gamma = 1.0;
    // Asked before the image is touched, so Cancel leaves its pixels alone.
    if (!EditPhotonRenderSettings(window, flags, lightFactor, ambient, gamma))
      return false;
    // For type 0 the quality field carries the form's flags from here on, no longer just 0 or 1.
    request.quality = int32_t(flags);
    // Relies on the dispatcher having created the image at the request's size. It stays white
    // until the outside picture is picked up.
    std::memset(image.Pixels(), 0xFF, size_t(image.RowBytes()) * size_t(image.Height()));
    cRendererSlot *s = slot ? slot() : nullptr;
    if (!s || !request.camera || !request.mainList || !request.auxList)
      return false;
    const int w = request.size.width, h = request.size.height;
    // The scene is captured as the camera sees it at the picture's size.
    std::unique_ptr<mdlt::cGlRenderContext> context = CreateBitmapGlContext(w, h);
    if (!context || !context->MakeCurrent())
      return false;
    glViewport(0, 0, w, h);
    request.camera->Apply();
    const XmlExportResult started = RunXmlRenderExport(window, request.mainList, request.auxList, *request.camera,
                                                       flags, w, h, ambient, lightFactor, gamma, *s);
    context->DoneCurrent();
    if (started != XmlExportResult::Started)
      return false;
    // Set only once the tracer has started, so the 2D view never waits for a render that failed to
    // start. The lambdas outlive this call and therefore capture `slot` by value.
    cView2D::RendererWait = {request.frame, [slot] {
                               cRendererSlot *p = slot ? slot() : nullptr;
                               return p && IsChildProcessRunning(*p);
                             },
                             [slot] {
                               cRendererSlot *p = slot ? slot() : nullptr;
                               return p && RenderedPictureReady(*p);
                             },
                             RenderExchangeFile("rndr.jpg").string()};
    return true;
  };
  r.architectural = [](FrameRenderRequest &request) {
    const auto window = static_cast<HWND>(request.window);
    if (window)
      SetFocus(GetDlgItem(window, IDOK));
    // Remembers the off-screen binding, because the dialog may switch contexts. It is restored on
    // the dialog's request and once more at the end, so that the dispatcher reads back the right
    // frame; that last restore also decides success.
    const mdlt::GlBinding context = mdlt::GlBackend().Current();
    RunRayTraceDialog(window, request.pageName, request.mainList, request.auxList, *request.camera, request.quality != 0,
                      true, nullptr, [context] { return mdlt::GlBackend().Restore(context); });
    return mdlt::GlBackend().Restore(context);
  };
  r.silhouette = [](FrameRenderRequest &request, int mode, cDIB32 &image) {
    const auto window = static_cast<HWND>(request.window);
    // Only mode 2 shows the form; modes 0 and 1 go straight to the tracer.
    if (mode == 2 && !RunRenderMixDialog(window))
      return true; // nothing rendered, the picture as it was
    cScreenRay ray;
    // Needs the camera applied to the current context, which RenderFrameBitmap does beforehand.
    ray.SetFromGl();
    cDIBDC traced;
    // The earlier value is put back afterwards instead of false, so a render inside another long
    // task does not clear that task's flag.
    const bool wasRunning = LongTaskRunning.exchange(true);
    RunThreadedRayTracer(window, request.mainList, request.auxList, ray, mode, traced);
    LongTaskRunning = wasRunning;
    // Stopped or not, what was traced is the picture.
    CopyDibTo32(traced, image);
    // The copy's result is not checked: when nothing was traced, CopyDibTo32 returns before
    // touching the image, which keeps its former pixels.
    return true;
  };
  return r;
}
