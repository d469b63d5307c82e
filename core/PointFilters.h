// Point filters: pick-context callbacks with which the 3D view's commands collect the points of
// elements that lie near a polyline or above a plane.
#pragma once

#include "Vectors.h"
#include "cVertex.h"

#include <cstdint>
#include <vector>

// A command sets the filter's context, opens a pick context with the filter as its callback, lets
// the elements enumerate their points and reads the output list. The context only borrows the
// polyline and the output list: they must live until the enumeration ends (ClearPointFilters
// forgets them). User-interface thread only.

// The polyline filter: `count` vertices, a distance tolerance, and the list the points go to.
void SetPolylineFilter(const cVertex3D *vertices, int32_t count, double tolerance, std::vector<cVector3D> *output);
// The plane filter: the plane a x + b y + c z + d and the list the points go to.
void SetPlaneFilter(const cPlane3D &plane, std::vector<cVector3D> *output);
// Both filters forget their polyline, plane and output list.
void ClearPointFilters();

// For every segment of the polyline whose start vertex does not carry 0x4000 (a hidden span), the
// distance from the point to the segment (the projection clamped to the segment; a segment of zero
// length measures to its start) is compared with the tolerance: when it is not above it, the point
// is appended to the output, once for each such segment. A polyline of fewer than 2 vertices
// appends nothing. Always true (the enumeration goes on).
bool PickNearPolylinePoint(const cVector3D &point);
// The same as a pick callback (the word is not used).
bool PickNearPolyline(float x, float y, float z, uint32_t word);

// Appends the point when a x + b y + c z + d > 0. Always true. (Pick-callback form.)
bool CollectPointsAbovePlane(float x, float y, float z, uint32_t word);
