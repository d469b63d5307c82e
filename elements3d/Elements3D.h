// The 3D primitive element kinds of this folder and their registration with the element factory.
#pragma once

#include "cAtomArc3D.h"
#include "cAtomBox.h"
#include "cAtomCone3D.h"
#include "cAtomDim3D.h"
#include "cAtomGrid3D.h"
#include "cAtomCsg3D.h"
#include "cAtomIndex3D.h"
#include "cAtomLine3D.h"
#include "cAtomMat3D.h"
#include "cAtomPolyg3D.h"
#include "cAtomPolyh3D.h"
#include "cAtomPoster3D.h"
#include "cAtomPrism3D.h"
#include "cAtomSphere.h"
#include "cAtomTorus3D.h"
#include "cAtomWalls3D.h"
#include "cAtomFun3D.h"

// Registers BOX3D, SPHERE3D, CYLINDER3D, TORUS3D, ARC3D, ARCCONE3D, LINE3D, POLYG3D, DIM3D,
// POLYH3D, PRISM3D, INDEXED3D and CUT3D, GRID3D and POSTER3D with CreateAtom, and installs the capture hooks
// (CaptureHooks.h). The
// program's main and the tests call it once (a static registrar in a static library would be
// dropped by the linker). Calling it again changes nothing.
void RegisterElements3D();
