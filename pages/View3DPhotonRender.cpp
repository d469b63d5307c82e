/*
 * Keeps one replaceable render callback and, with the view's GL context current, passes it the
 * view's camera and both lists.
 */
#include "View3DPhotonRender.h"

#include "MessageBoxes.h"
#include "WinWindow.h"
#include "cView3D.h"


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
  // Still true: the command counts as taken although nothing was sent.
  if (!view.MakeCurrentWithView())
    return true;
  installed(view.camera, view.MainList(), view.AuxList());
  return true;
}
