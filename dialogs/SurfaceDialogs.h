// The dialogs of the grid and poster elements: "Maille" (with the isolation of the shown faces)
// and the "Imposter" form, installed behind the elements' dialog seam.
#pragma once

class cAtom;
class cAtomGrid3D;

// Links `polygon` right after `grid` in the grid's list and selects it; a grid outside any list
// takes nothing (the polygon is deleted).
void InsertAfterGrid(cAtomGrid3D &grid, cAtom *polygon);

void InstallSurfaceDialogs();
