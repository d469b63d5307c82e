// The 3D view's photo-realistic render (command 40327): the view makes its GL context current
// and applies its camera, then hands the camera and its lists to the photon renderer link, which
// the studio installs.
#pragma once

#include <functional>

class cAtomList;
class cVIEW_PARAM3D;
class cView3D;

// Sends the scene; false when no renderer could be had.
using View3DPhotonRender = std::function<bool(const cVIEW_PARAM3D &camera, cAtomList &mainList, cAtomList &auxList)>;
View3DPhotonRender SetView3DPhotonRender(View3DPhotonRender render); // answers the one it replaces
const View3DPhotonRender &InstalledView3DPhotonRender();

// Command 40327 on the view: false when nothing is installed (the command then stays a seam).
bool RunPhotonRender3D(cView3D &view);
