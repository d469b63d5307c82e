/*
 * Connects the 3D view's rendering requests to the ray tracers: one opens a dialog, the other
 * traces into a local image and paints it over the view.
 */
#include "StudioView3DRender.h"

#include "RayTraceDialog.h"
#include "ThreadedRT.h"
#include "cDIBDC.h"

namespace {

class cStudioView3DRender : public cView3DRender {
public:
  void Architectural(cView3DRenderTarget &t) override
  {
    RunRayTraceDialog(t.window, t.pageName, t.mainList, t.auxList, *t.camera, false, false,
                      t.hasPoint1 ? t.point1 : nullptr, t.activate, t.keep);
  }
  void Outline(cView3DRenderTarget &t, int mode) override
  {
    if (mode == 2 && !RunRenderMixDialog(t.window))
      return;
    if (!t.activate || !t.activate())
      return;
    // Reads the current GL state, so the view has to be activated before this.
    cScreenRay ray;
    ray.SetFromGl();
    cDIBDC image;
    RunThreadedRayTracer(t.window, t.mainList, t.auxList, ray, mode, image);
    if (t.activate())
      DrawRayTraceImage(image);
  }
};

} // namespace

cView3DRender &StudioView3DRender()
{
  static cStudioView3DRender render;
  return render;
}
