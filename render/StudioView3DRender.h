// The 3D view's ray-traced renderings as the studio installs them (SetView3DRender).
#pragma once

#include "View3DRender.h"

cView3DRender &StudioView3DRender();
