// What the Embree tracers share when they gather a page: its triangles in world space (with the
// bad ones dropped and counted), its runs of one material, its light elements, and ray records.
#pragma once

#include <embree3/rtcore.h>

#include <cstddef>
#include <functional>
#include <vector>

class cAtomList;
class cAtomSpot3D;
struct CapturedTriangle;

// Draws the auxiliary list but its sky, the main list, then the children of the link views, in
// the triangle capture (drawing mode 11) with the identity matrix. `out` gets the triangles in
// drawing order without those whose corners are not finite or whose edges' cross product has a
// squared length below `minArea2` (those are counted in `dropped`); `total` counts all. False
// when the capture mode cannot be selected. The caller keeps the drawing mode state and restores
// it after using the triangles (they live until the mode changes).
bool CaptureSceneTriangles(cAtomList *mainList, cAtomList *auxList, float minArea2,
                           std::vector<CapturedTriangle *> &out, int &total, unsigned &dropped);

// Calls `run` for each run of consecutive triangles of one material (first index, count, and
// whether some triangle of the run has vertex normals that differ).
void ForEachMaterialRun(const std::vector<CapturedTriangle *> &triangles,
                        const std::function<void(size_t first, size_t count, bool curved)> &run);

// The light elements at the top level of the main list, then of the scenes of the link views.
void ForEachSceneLight(cAtomList *mainList, cAtomList *auxList, const std::function<void(const cAtomSpot3D &)> &visit);

// An Embree ray from origin along direction between tnear and tfar (time 0, all masks, no hit).
void FillRay(RTCRay &ray, const float origin[3], const float direction[3], float tnear, float tfar);
void FillRayHit(RTCRayHit &rh, const float origin[3], const float direction[3], float tnear, float tfar);
