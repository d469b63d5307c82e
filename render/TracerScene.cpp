/*
 * Draws the page into a triangle capture and turns the result into Embree geometries. Captured
 * triangles are filtered, split into runs of equal material and copied run by run into a geometry
 * and its material record. Vertices are not shared, so Embree's primitive number is also the
 * triangle's place in its run and indexes the record's normals and texture coordinates. The ray
 * helpers set up the queries, and a hit's barycentrics lead back into the same arrays.
 */
#include "TracerScene.h"

#include "CapturedTriangle.h"
#include "HdrImage.h"
#include "TracerTextures.h"
#include "VertexTexCoord.h"
#include "cAtomLinkView3D.h"
#include "cIteratorListAux.h"
#include "cAtomList.h"
#include "cAtomSpot3D.h"
#include "cColor3D.h"
#include "cGlTrapCall.h"

#include <pmmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

namespace {

void ForEachLinkedChild(cAtomList *mainList, cAtomList *auxList, const std::function<void(cAtom &)> &visit)
{
  for (cAtomList *linked : IncludedScenes(mainList, auxList))
    for (cAtom *c = linked->First(); c; c = c->next)
      visit(*c);
}

bool Keep(const CapturedTriangle &t, float minArea2)
{
  for (const auto &p : t.p)
    for (float c : p)
      if (!std::isfinite(c))
        return false;
  float e1[3], e2[3];
  for (int i = 0; i < 3; ++i) {
    e1[i] = t.p[1][i] - t.p[0][i];
    e2[i] = t.p[2][i] - t.p[0][i];
  }
  // The cross product is twice the triangle's area long, so the limit applies to four times the
  // squared area: right-angled edges of 1 and 2 give 4, though the area is 1.
  const float c[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  return c[0] * c[0] + c[1] * c[1] + c[2] * c[2] >= minArea2; // NaN fails too
}

} // namespace

// Triangles are appended to `out`, which must come in empty: the final reversal turns the whole
// vector over, earlier entries included. The entries point into the capture's own list and are not
// copies.
bool CaptureSceneTriangles(cAtomList *mainList, cAtomList *auxList, float minArea2,
                           std::vector<CapturedTriangle *> &out, int &total, unsigned &dropped)
{
  total = 0;
  dropped = 0;
  if (!SetDrawMode(11))
    return false;
  cGlTrapCall *trap = CurrentTrap;
  trap->PushMatrix();
  trap->LoadIdentity();
  if (auxList)
    for (cAtom *e = auxList->First(); e; e = e->next)
      if (e->TypeId() != ATOM_SKY3D)
        e->Draw(0);
  if (mainList)
    for (cAtom *e = mainList->First(); e; e = e->next)
      e->Draw(0);
  ForEachLinkedChild(mainList, auxList, [](cAtom &c) { c.Draw(0); });
  trap->PopMatrix();
  for (CapturedTriangle *t = trap->TakeTriangles(); t; t = t->next) {
    ++total;
    if (Keep(*t, minArea2))
      out.push_back(t);
    else
      ++dropped;
  }
  std::reverse(out.begin(), out.end()); // the capture links the newest first
  return true;
}

void ForEachMaterialRun(const std::vector<CapturedTriangle *> &triangles,
                        const std::function<void(size_t, size_t, bool)> &run)
{
  // Comparing pointers first is the cheap case and also puts two triangles without a material in
  // one run; a null never matches a real material.
  auto same = [](const CapturedTriangle *a, const CapturedTriangle *b) {
    return a->material == b->material || (a->material && b->material && a->material->Compare(*b->material) == 0);
  };
  constexpr uint32_t kFields = 0x3FFFFFFF;
  // Only neighbours are joined, so drawing order is kept: materials A A B A give the runs (0, 2),
  // (2, 1) and (3, 1), with A occurring twice.
  for (size_t start = 0; start < triangles.size();) {
    size_t end = start + 1;
    while (end < triangles.size() && same(triangles[end], triangles[start]))
      ++end;
    bool curved = false;
    for (size_t k = start; k < end; ++k) {
      const uint32_t *n = triangles[k]->normals;
      // The top two bits are not part of the normal's direction and are masked off, so a
      // difference there alone does not make a run curved.
      curved = curved || (n[0] & kFields) != (n[1] & kFields) || (n[0] & kFields) != (n[2] & kFields);
    }
    run(start, end - start, curved);
    start = end;
  }
}

void ForEachSceneLight(cAtomList *mainList, cAtomList *auxList, const std::function<void(const cAtomSpot3D &)> &visit)
{
  if (mainList)
    for (cAtom *e = mainList->First(); e; e = e->next)
      if (e->TypeId() == ATOM_SPOT3D)
        visit(*static_cast<cAtomSpot3D *>(e));
  ForEachLinkedChild(mainList, auxList, [&](cAtom &c) {
    if (c.TypeId() == ATOM_SPOT3D)
      visit(static_cast<cAtomSpot3D &>(c));
  });
}

// The direction is stored without normalising, and the distances count in its length: with a
// direction of length 2, a `tfar` of 5 reaches 10 units.
void FillRay(RTCRay &r, const float origin[3], const float direction[3], float tnear, float tfar)
{
  r.org_x = origin[0];
  r.org_y = origin[1];
  r.org_z = origin[2];
  r.dir_x = direction[0];
  r.dir_y = direction[1];
  r.dir_z = direction[2];
  r.tnear = tnear;
  r.tfar = tfar;
  r.time = 0;
  r.mask = 0xFFFFFFFF;
  r.id = 0;
  r.flags = 0;
}

void FillRayHit(RTCRayHit &rh, const float origin[3], const float direction[3], float tnear, float tfar)
{
  FillRay(rh.ray, origin, direction, tnear, tfar);
  // Embree leaves the geometry id alone on a miss, so it must be invalid beforehand for the caller
  // to tell a miss from a hit.
  rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  rh.hit.primID = RTC_INVALID_GEOMETRY_ID;
  rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
}

cTracerMaterial *AddRunGeometry(RTCDevice device, RTCScene scene, CapturedTriangle *const *run, size_t count,
                                bool curved, cTextureCache &textures, RTCFilterFunctionN occludedFilter,
                                unsigned *geometryId)
{
  RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
  if (!g)
    return nullptr;
  // Embree stores the user data as a bare pointer and never frees it, so the record must outlive
  // the geometry and be deleted by the caller.
  auto *record = new cTracerMaterial;
  if (count > 0 && run[0]->material)
    record->material = *run[0]->material;
  record->curved = curved;
  const uint32_t textureId = uint32_t(record->material.GetTextureId());
  if (textureId) {
    textures.Load(textureId);
    record->texture = textures.Find(textureId); // the cache's pictures stay where they are
    record->texCoords.resize(6 * count);
  }
  if (curved)
    record->normals.resize(3 * count);
  rtcSetGeometryMask(g, 0xFFFFFFFF);
  // At least one vertex is allocated, so that an empty run does not ask for a buffer of size zero.
  auto *v = static_cast<float *>(
      rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, std::max<size_t>(1, 3 * count)));
  auto *ix = static_cast<uint32_t *>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, count));
  if (v && (ix || count == 0))
    for (size_t k = 0; k < count; ++k) {
      CapturedTriangle &t = *run[k];
      const bool noAspect = (t.flags & kTriangleIgnoreAspect) != 0;
      for (int j = 0; j < 3; ++j) {
        // Nine floats per triangle, three per corner: corner 1 of triangle 2 starts at float 21
        // and gets index 7.
        std::copy(t.p[j], t.p[j] + 3, v + 9 * k + 3 * j);
        ix[3 * k + j] = uint32_t(3 * k + j);
        if (curved)
          record->normals[3 * k + j] = t.normals[j] & 0x3FFFFFFF;
        if (textureId) {
          // The mapped pair overwrites the raw one in the captured triangle, so a triangle may
          // pass through here only once per capture; a second pass would scale and rotate it
          // again.
          const TexCoord2 c = ComputeVertexTexCoord(record->material, t.tex[j][0], t.tex[j][1], noAspect);
          t.tex[j][0] = c.u;
          t.tex[j][1] = c.v;
          record->texCoords[6 * k + 2 * j] = FloatToHalf(c.u);
          record->texCoords[6 * k + 2 * j + 1] = FloatToHalf(c.v);
        }
      }
    }
  if (occludedFilter)
    rtcSetGeometryOccludedFilterFunction(g, occludedFilter);
  rtcSetGeometryUserData(g, record);
  rtcCommitGeometry(g);
  const unsigned id = rtcAttachGeometry(scene, g);
  // The scene holds its own reference after attaching, so this drops only the local one. The scene
  // itself is not committed here; that is left to the caller.
  rtcReleaseGeometry(g);
  if (geometryId)
    *geometryId = id;
  return record;
}

void InterpolateTexCoords(const cTracerMaterial &record, unsigned primitive, float u, float v, float out[2])
{
  const uint16_t *t = &record.texCoords[6 * size_t(primitive)];
  // The weights belong to corners 0, 1 and 2 in the order w, u, v: a hit at (0.25, 0.5) takes a
  // quarter of corner 0, a quarter of corner 1 and half of corner 2.
  const float w = 1 - u - v;
  for (int i = 0; i < 2; ++i)
    out[i] = w * HalfToFloat(t[i]) + u * HalfToFloat(t[2 + i]) + v * HalfToFloat(t[4 + i]);
}

void FlushDenormalsToZero()
{
  // Both modes live in the calling thread's SSE control register, so each worker thread has to
  // make this call itself.
  _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
  _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
}
