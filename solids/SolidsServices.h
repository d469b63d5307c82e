// What the solids folder offers the element folders below it, installed by the studio at start.
#pragma once

// Installs the planar cutter behind the 3D polygon's booleans (SetPolygonCutter).
void InstallPlanarCutter();
