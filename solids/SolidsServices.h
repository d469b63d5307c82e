// What the solids folder offers the folders below it, installed by the studio at start.
#pragma once

// Installs the planar cutter behind the 3D polygon's booleans (SetPolygonCutter).
void InstallPlanarCutter();

// Installs the solid kernel behind the cut element's extrusions and differences (SetCsgKernel).
void InstallCsgKernel();

// Registers GROUND3D, SPOT3D, SKY3D, MULTI3D, MESH3D, BOOL3D, TEXT3D, REPEAT and ANIM3D with CreateAtom. The program's main and the tests
// call it once (a static registrar in a static library would be dropped by the linker); calling it
// again changes nothing.
void RegisterSolidsElements();

// Installs the lights, sky and ground of this folder as the scene lighting the pages and the
// render passes reach (SetSceneLighting).
void InstallSceneLighting();
