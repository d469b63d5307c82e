#include "FrameRenderDispatch.h"

#include "RenderPasses.h"
#include "TraceOutput.h"
#include "cDIB32.h"
#include "cGlContext.h"
#include "cVIEW_PARAM3D.h"

#include <epoxy/gl.h>

#include <cstring>
#include <utility>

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
FrameRenderers installedRenderers;
}

FrameRenderers SetFrameRenderers(FrameRenderers renderers) { return std::exchange(installedRenderers, std::move(renderers)); }
const FrameRenderers &InstalledFrameRenderers() { return installedRenderers; }

namespace {

// The off-screen context's frame into the image, top row first.
bool ReadFrame(cDIB32 &image, FrameImageSize size)
{
  cDIB32 read;
  if (!read.Create(size.width, size.height))
    return false;
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, size.width, size.height, GL_BGRA, GL_UNSIGNED_BYTE, read.Pixels());
  read.FlipVertical();
  image = std::move(read);
  return true;
}

bool Absent(const char *what)
{
  TracePrintf("%s: not available in this build\n", what);
  return false;
}

} // namespace

bool RenderFrameBitmap(FrameRenderRequest &request, const FrameRenderers &renderers, cDIB32 &image)
{
  request.size = ClampFrameImageSize(request.size, request.largestSide);
  const FrameImageSize size = request.size;
  const int32_t type = request.renderType;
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
    mdlt::cGlRenderContext *current = context.get();
    hooks.makeCurrent = [current] { return current->MakeCurrent(); };
    hooks.invalidate = nullptr;
    // Stopped or not, the frame shown last is the picture.
    RunOsprayRender(*request.camera, *request.mainList, *request.auxList, hooks);
    context->MakeCurrent();
  } else if (type == kRenderArchitectural) {
    rendered = renderers.architectural ? renderers.architectural(request) : Absent("the architectural render");
  } else {
    readBack = false;
    request.camera->Apply();
    rendered = image.Create(size.width, size.height) &&
               (renderers.silhouette ? renderers.silhouette(request, type - kRenderSilhouette, image)
                                     : Absent("the silhouette renders"));
  }
  if (rendered && readBack)
    rendered = ReadFrame(image, size);
  context->DoneCurrent();
  return rendered;
}
