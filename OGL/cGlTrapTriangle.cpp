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
// The vertex data are TrapVertex records (taken as void *: the callbacks are called through that type).
void TessVertex(void *data)
{
  const TrapVertex *v = static_cast<const TrapVertex *>(data);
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
  invisible = ignoreAspect = frontFaceCW = false;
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
  stripCount = 0;
}

void cGlTrapTriangle::DrawElements(int32_t kind, int32_t count, const uint32_t *indices)
{
  Begin(kind);
  if (indices)
    for (int32_t i = 0; i < count; ++i)
      ArrayVertex(indices[i]);
  End();
}

void cGlTrapTriangle::DrawArrays(int32_t kind, int32_t first, int32_t count)
{
  Begin(kind);
  for (int32_t i = 0; i < count; ++i)
    ArrayVertex(int64_t(first) + i);
  End();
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
    SharedTessVertex(NextTrapVertexAt(x, y, z));
    return;
  }
  TransformVertex(x, y, z, 0, buffer.emplace_back());
  // Triangles are made as soon as they are complete, so the buffer never holds more than what the
  // next triangle needs: a fan keeps its first and last vertices, a strip its last two.
  const size_t n = buffer.size();
  switch (primitiveKind) {
  case 4:
    if (n == 3) {
      Emit(buffer[0], buffer[1], buffer[2]);
      buffer.clear();
    }
    break;
  case 5:
    if (n == 3) {
      // OpenGL's own orientation: every second triangle has its first two vertices exchanged.
      if (stripCount % 2 == 0)
        Emit(buffer[0], buffer[1], buffer[2]);
      else
        Emit(buffer[1], buffer[0], buffer[2]);
      ++stripCount;
      buffer.erase(buffer.begin());
    }
    break;
  case 8: // from the arrays: each quad (0, 1, 3, 2) as the two triangles GL makes of it
    if (n == 4) {
      Emit(buffer[0], buffer[1], buffer[3]);
      Emit(buffer[0], buffer[3], buffer[2]);
      buffer.erase(buffer.begin(), buffer.begin() + 2);
    }
    break;
  case 6:
  case 9:
    if (n == 3) {
      Emit(buffer[0], buffer[1], buffer[2]);
      buffer.erase(buffer.begin() + 1);
    }
    break;
  default:
    break;
  }
}

void cGlTrapTriangle::Emit(const TrapVertex &a, const TrapVertex &b, const TrapVertex &c)
{
  if (invisible)
    return;
  auto *cell = static_cast<CapturedTriangle *>(PoolAllocCell(sizeof(CapturedTriangle), pool));
  if (!cell) {
    if (dropped++ == 0)
      TracePrintf("Triangle capture: the cell pool is exhausted, triangles are dropped\n");
    return;
  }
  const TrapVertex *v[3] = {&a, frontFaceCW ? &c : &b, frontFaceCW ? &b : &c};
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
  // Quads come complete at their fourth vertex; every other kind made its triangles as it came.
  if (primitiveKind == 7 && buffer.size() == 4) {
    Emit(buffer[0], buffer[1], buffer[2]);
    Emit(buffer[0], buffer[2], buffer[3]);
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
