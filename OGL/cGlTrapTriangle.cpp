// The triangle capture.
#include "cGlTrapTriangle.h"

#include "GlBackend.h"
#include "MaterialPresets.h"
#include "TraceOutput.h"
#include "cColor3D.h"
#include "cKdTree.h"
#include "cPolygTess.h"

#include <GL/glu.h>

#include <cmath>

namespace {

using TessCallback = void (*)();
template <typename F> TessCallback AsCallback(F *function) { return reinterpret_cast<TessCallback>(function); }

// The tessellator's primitives come back into the mode as ordinary primitives.
void TessBegin(GLenum kind)
{
  if (auto *mode = dynamic_cast<cGlTrapTriangle *>(CurrentTrap))
    mode->Begin(int32_t(kind));
}
void TessVertex(TrapVertex *v)
{
  cGlTrapCall *mode = CurrentTrap;
  mode->s = v->s;
  mode->t = v->t;
  mode->normal[0] = v->nx;
  mode->normal[1] = v->ny;
  mode->normal[2] = v->nz;
  mode->Vertex3d(v->x, v->y, v->z, false);
}
void TessEnd() { CurrentTrap->End(); }

uint32_t PackComponent(float v) { return uint32_t(int32_t(std::trunc(double(v) * 510.0))) & 0x3FF; }

} // namespace

cGlTrapTriangle::cGlTrapTriangle() = default;
cGlTrapTriangle::~cGlTrapTriangle() { PoolFreeAll(pool); }

void cGlTrapTriangle::Release()
{
  PoolFreeAll(pool);
  head = nullptr;
}

void cGlTrapTriangle::BeginMode()
{
  ResetMatrix(mdlt::GlContextIsCurrent());
  Release();
  invisible = ignoreAspect = false;
  buffer.clear();
  ringIndex = 0;
  primitiveKind = 0;
  material = &DefaultMaterialPreset();
  polygonOpen = false;
  dropped = 0;
  element = nullptr;
  if (SharedTess())
    SetSharedTessCallbacks(AsCallback(TessBegin), AsCallback(TessVertex), AsCallback(TessEnd));
}

void cGlTrapTriangle::EndMode()
{
  if (polygonOpen) { // a polygon left open by a failed drawing: the tessellator forgets it
    polygonOpen = false;
    SharedTessEndPolygon();
  }
  SetSharedTessDrawing();
  Release();
}

bool cGlTrapTriangle::BeginElement(cAtom *e)
{
  element = e;
  return true;
}

void cGlTrapTriangle::Begin(int32_t kind)
{
  primitiveKind = kind;
  buffer.clear();
}

void cGlTrapTriangle::BeginContour()
{
  if (!SharedTess())
    return;
  if (!polygonOpen) {
    polygonOpen = true;
    ringIndex = 0;
    SharedTessBeginPolygon(this);
  }
  SharedTessContour();
}

void cGlTrapTriangle::Vertex3d(double x, double y, double z, bool newContour)
{
  if (primitiveKind == 7 && buffer.size() == 4) {
    End();
    Begin(7);
  }
  if (polygonOpen) {
    if (newContour)
      BeginContour();
    TrapVertex &v = NextTrapVertex();
    v.x = x;
    v.y = y;
    v.z = z;
    v.nx = normal[0];
    v.ny = normal[1];
    v.nz = normal[2];
    v.s = s;
    v.t = t;
    v.flags = texGen ? 0 : kTrapVertexExplicitTex;
    SharedTessVertex(v);
    return;
  }
  TransformVertex(x, y, z, 0, buffer.emplace_back());
}

void cGlTrapTriangle::Emit(const TrapVertex &a, const TrapVertex &b, const TrapVertex &c)
{
  auto *cell = static_cast<CapturedTriangle *>(PoolAllocCell(sizeof(CapturedTriangle), pool));
  if (!cell) {
    if (dropped++ == 0)
      TracePrintf("Triangle capture: the cell pool is exhausted, triangles are dropped\n");
    return;
  }
  const TrapVertex *v[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    cell->p[i][0] = float(v[i]->x);
    cell->p[i][1] = float(v[i]->y);
    cell->p[i][2] = float(v[i]->z);
    cell->tex[i][0] = v[i]->s;
    cell->tex[i][1] = v[i]->t;
    cell->normals[i] = (cell->normals[i] & 0xC0000000u) | PackComponent(v[i]->nx) |
                       PackComponent(v[i]->ny) << 10 | PackComponent(v[i]->nz) << 20;
  }
  ComputeTriangleExtremaIndices(*cell);
  cell->material = const_cast<cColor3D *>(material);
  cell->flags = (cell->flags & ~kTriangleIgnoreAspect) | (ignoreAspect ? kTriangleIgnoreAspect : 0);
  cell->next = head;
  head = cell;
}

void cGlTrapTriangle::End()
{
  if (polygonOpen) {
    polygonOpen = false;
    SharedTessEndPolygon(); // with an invisible material its triangles come back and are not kept
    ringIndex = 0;
    primitiveKind = 0;
    buffer.clear();
    return;
  }
  const size_t n = buffer.size();
  const TrapVertex *B = buffer.data();
  if (!invisible) {
    switch (primitiveKind) {
    case 4:
      for (size_t i = 0; i + 2 < n; i += 3)
        Emit(B[i], B[i + 1], B[i + 2]);
      break;
    case 5:
    case 8:
      for (size_t i = 2; i < n; ++i) {
        if (i % 2 == 0)
          Emit(B[i - 1], B[i - 2], B[i]);
        else
          Emit(B[i - 2], B[i - 1], B[i]);
      }
      break;
    case 7:
      for (size_t o = 0; o + 3 < n; o += 4) {
        Emit(B[o], B[o + 1], B[o + 2]);
        Emit(B[o], B[o + 2], B[o + 3]);
      }
      break;
    case 6:
    case 9:
      for (size_t i = 2; i < n; ++i)
        Emit(B[0], B[i - 1], B[i]);
      break;
    default:
      break;
    }
  }
  primitiveKind = 0;
  buffer.clear();
  ringIndex = 0;
}

void cGlTrapTriangle::SetMaterial(const cColor3D *m, bool aspect)
{
  texGen = false;
  material = m ? m : &DefaultMaterialPreset();
  ignoreAspect = aspect;
  invisible = material->GetTransmit() > 0.99f;
}

cGlTrapTriangle &TriangleTrap()
{
  static cGlTrapTriangle trap;
  return trap;
}
