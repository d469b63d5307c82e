// What the Embree tracers share when they gather a page: its triangles in world space (with the
// bad ones dropped and counted), its runs of one material, its light elements, and ray records.
#pragma once

#include "cColor3D.h"

#include <embree3/rtcore.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class cAtomList;
class cAtomSpot3D;
class cTextureCache;
class cDIBDC;
struct CapturedTriangle;

// The material record of one geometry (its Embree user data, owned by the tracer): a copy of the
// run's material, three packed normals per triangle for curved runs (top two bits cleared), and
// the (u, v) pairs of the three corners as half floats for textured materials, and the texture's
// picture in the tracer's cache (null when it could not be loaded).
struct cTracerMaterial {
  cColor3D material;
  const cDIBDC *texture = nullptr;
  std::vector<uint32_t> normals;
  std::vector<uint16_t> texCoords;
  bool curved = false;
  bool Textured() const { return !texCoords.empty(); }
};

// Makes one Embree triangle geometry of a run of one material (unshared vertices, mask all ones),
// attaches it to the scene with a new material record as user data (`occludedFilter`, when given,
// filters its occlusion rays) and loads the material's texture into the cache. The record, or
// null when Embree cannot make the geometry; `geometryId` gets the geometry's id.
cTracerMaterial *AddRunGeometry(RTCDevice device, RTCScene scene, CapturedTriangle *const *run, size_t count,
                                bool curved, cTextureCache &textures, RTCFilterFunctionN occludedFilter,
                                unsigned *geometryId = nullptr);

// The texture coordinates of a hit on triangle `primitive` of a textured record, interpolated
// with the hit's barycentric (u, v).
void InterpolateTexCoords(const cTracerMaterial &record, unsigned primitive, float u, float v, float out[2]);

// Denormals flushed to zero in the calling thread (the tracers' workers and row loops).
void FlushDenormalsToZero();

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
