// The Newell normal of a closed polygon of plain float points, shared by the prism, the Bezier
// polygon and the script geometry library.
#pragma once

#include "Vectors.h"

// Newell normal of the closed polygon of `count` points (three floats each, 12-byte stride),
// summed in double precision and normalised into `out`. False, `out` untouched, when its length
// is not above 2^-23 (fewer than 3 points, collinear or coincident points).
bool ComputePolygonNormal(cVector3D &out, int count, const cVector3D *points);
