// Planes through points and Newell normals of polygons.
#pragma once

#include "Vectors.h"

#include <cstdint>

struct cVertex3D;

// One vertex of the immediate-mode mesh builder: texture coordinates, normal, position.
struct cMeshBuilderVertex {
  float u = 0, v = 0;
  float nx = 0, ny = 0, nz = 0;
  float x = 0, y = 0, z = 0;
};

// n = (b − a) × (c − a); false and P = (0, 0, 0, 0) when |n| is exactly 0; else unit n, d = −n·a.
bool PlaneFrom3Points(cPlane3D &P, const cVector3D &a, const cVector3D &b, const cVector3D &c);
// Newell normal of the closed polygon of n records (contour flags ignored), normalised when
// asked; false (out untouched) when its length is <= 2^-23.
bool PolygonNormal3D(cVector3D &out, int n, const cVertex3D *v, bool normalise);
// Plane of the first contour of n records (Newell sums in double precision); false (P untouched)
// when degenerate.
bool PolygonPlane3D(cPlane3D &P, int n, const cVertex3D *v);
// Newell normal of the polygon whose corners are points[indices[k]], k < count; normalised.
bool PolygonNormalIndexed(cVector3D &out, int count, const uint32_t *indices, const cVector3D *points);
// Newell normal of the closed polygon of `count` plain points (three floats each, 12-byte stride),
// normalised into `out`. False, `out` untouched, when its length is not above 2^-23 (fewer than 3
// points, collinear or coincident points). Used for smooth prism sides, Bezier polygons and scripts.
bool ComputePolygonNormal(cVector3D &out, int count, const cVector3D *points);
// Newell normal of n consecutive builder vertices, normalised into `currentNormal`
// (left unchanged, answering false, when degenerate).
bool PolygonNormalToCurrent(int n, const cMeshBuilderVertex *vertices, cVector3D &currentNormal);
