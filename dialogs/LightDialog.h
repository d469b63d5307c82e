// The light dialog "Source Lumineuse": colour and brightness, name, kind, local lighting, glow and
// source diameter of a light, applied at once; stepping through the page's lights; the new light.
#pragma once

#include "cVertex.h"
#include "cWin.h"

#include <cstdint>

class cAtomSpot3D;

// Runs the dialog on `light` over `parent` (the 3D view, which hears the refresh and stepping
// messages; null: the main window). `lightCount` is the number of lights of the page (0 in
// creation), `testAllowed` enables the test render. True after OK; Cancel restores the light that
// is current then.
bool RunLightDialog(HWND parent, cAtomSpot3D &light, int lightCount, bool testAllowed);

// The light's edit: count and test from the parent's page; -1 after OK, 0 after Cancel.
int32_t EditLight(cAtomSpot3D &light, HWND parent);

// A new light from n construction points (1..32, else null) with the stored defaults, shown in
// the view's main list while the dialog runs; null after Cancel. `view` is the calling cView3D.
cAtomSpot3D *NewSpot3D(HWND parent, int32_t n, const cVertex3D *points, void *view);

// Installs the light's edit and the creation of lights.
void InstallLightDialog();
