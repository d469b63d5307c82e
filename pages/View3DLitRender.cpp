#include "View3DLitRender.h"

#include "SceneServices.h"
#include "WinWindow.h"
#include "cView3D.h"


#include <utility>

namespace {
View3DLitRender installed;
}

View3DLitRender SetView3DLitRender(View3DLitRender render) { return std::exchange(installed, std::move(render)); }
const View3DLitRender &InstalledView3DLitRender() { return installed; }

bool RunLitRender3D(cView3D &view)
{
  if (!installed)
    return false;
  // The busy flag goes back to what it was: a camera path playing lit frames holds it throughout.
  cSceneServices *services = SceneServices();
  const bool busyBefore = services ? services->ExchangeRenderBusy(true) : false;
  if (view.MakeCurrentWithView())
    installed(view);
  view.EndRenderCommand(busyBefore);
  return true;
}

void cView3D::EndRenderCommand(bool busyBefore)
{
  SaveBackBuffer();
  ActivateGL();
  if (cSceneServices *services = SceneServices())
    services->ExchangeRenderBusy(busyBefore);
  if (hWnd)
    InvalidateRect(hWnd, nullptr, false);
}
