#include "View3DPhotonRender.h"

#include "MessageBoxes.h"
#include "WinWindow.h"
#include "cView3D.h"

#include <epoxy/gl.h>

#include <utility>

namespace {
View3DPhotonRender installed;
}

View3DPhotonRender SetView3DPhotonRender(View3DPhotonRender render) { return std::exchange(installed, std::move(render)); }
const View3DPhotonRender &InstalledView3DPhotonRender() { return installed; }

bool RunPhotonRender3D(cView3D &view)
{
  if (!installed)
    return false;
  cWaitCursor wait;
  if (!view.MakeCurrent())
    return true;
  RECT client{0, 0, 0, 0};
  if (view.hWnd)
    GetClientRect(view.hWnd, &client);
  glViewport(0, 0, client.right, client.bottom);
  view.ApplyView();
  installed(view.camera, view.MainList(), view.AuxList());
  return true;
}
