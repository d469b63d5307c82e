/*
 * Routes the four render commands to a single installed renderer, held as a plain pointer that is
 * never deleted here. A run raises the busy flag, fills a target from the view, calls the
 * renderer, then hands the earlier busy state to the view's EndRenderCommand. The target's
 * pointers and callbacks refer to the view itself, so they must not outlive it.
 */
#include "View3DRender.h"

#include "CameraPathRecorder.h"

#include "MessageBoxes.h"
#include "SceneServices.h"
#include "TraceOutput.h"
#include "cView3D.h"
#include "Utf8Text.h"

namespace {
cView3DRender *gRender = nullptr;
}

cView3DRender *SetView3DRender(cView3DRender *render)
{
  cView3DRender *previous = gRender;
  gRender = render;
  return previous;
}

cView3DRender *View3DRender() { return gRender; }

bool IsRenderCommand3D(int id)
{
  return id == kArchitecturalCommand3D || id == kOutlineCommand3D || id == kColouredOutlineCommand3D ||
         id == kShadedOutlineCommand3D;
}

bool RunRenderCommand3D(cView3D &view, int id)
{
  if (!IsRenderCommand3D(id))
    return false;
  cView3DRender *render = View3DRender();
  // Leaves before the busy flag is raised, so there is nothing to restore; true still marks the
  // command as handled.
  if (!render) {
    TracePrintf("ray-traced render (%d): not installed\n", id);
    return true;
  }
  cWaitCursor wait;
  cSceneServices *services = SceneServices();
  const bool busyBefore = services ? services->ExchangeRenderBusy(true) : false;
  cView3DRenderTarget target;
  target.window = view.hWnd;
  target.mainList = &view.MainList();
  target.auxList = &view.AuxList();
  target.camera = &view.camera;
  // A null first point falls back to the cursor just as an empty point list does.
  if (const cVertex3D *p = view.points.Count() > 0 ? view.points.Point(0) : nullptr) {
    target.hasPoint1 = true;
    target.point1[0] = p->x;
    target.point1[1] = p->y;
    target.point1[2] = p->z;
  } else {
    cCursorRecord cursor;
    view.GetCursor(cursor);
    target.hasPoint1 = cursor.flag != 0;
    target.point1[0] = cursor.x;
    target.point1[1] = cursor.y;
    target.point1[2] = cursor.z;
  }
  target.pageName = mdlt::Utf8FirstCharacters(view.PageName(), 64);
  target.activate = [&view] { return view.MakeCurrentWithView(); };
  target.keep = [&view] { view.SaveBackBuffer(); };
  if (id == kArchitecturalCommand3D) {
    // The page's camera-path recorder waits while the render dialog runs (its controls would move
    // the camera under the render); afterwards they are as the plan view wants them.
    const bool holdRecorder = view.RecorderOpen();
    if (holdRecorder)
      view.recorder->EnableAll(false);
    render->Architectural(target);
    // Asked again because the recorder may have closed while the dialog ran; one closed beforehand
    // is left alone.
    if (holdRecorder && view.RecorderOpen())
      view.recorder->EnableAll(!view.planView);
  } else
    render->Outline(target, id - kOutlineCommand3D == 0 ? 0 : id == kColouredOutlineCommand3D ? 1 : 2);
  // What the renderer drew over the view stays: its overlays are painted over this copy.
  view.EndRenderCommand(busyBefore);
  return true;
}
