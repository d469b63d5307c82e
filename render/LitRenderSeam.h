// The lit render of a camera as the commands reach it: installed by the lit renderer. Until then
// the panorama renders nothing and opens no viewer.
#pragma once

#include "cWin.h"

#include <functional>

class cAtomList;
class cVIEW_PARAM3D;

// Renders the camera into the view; a final render of a panoramic camera is saved as the result
// picture. True when the render ended normally.
using cLitRenderer = std::function<bool(HWND view, const cVIEW_PARAM3D &camera, cAtomList &mainList,
                                        cAtomList &auxList, bool finalRender)>;
cLitRenderer SetLitRenderer(cLitRenderer renderer); // answers the previous
const cLitRenderer &LitRenderer();
