// The function mode (drawing mode 17): every primitive is handed to a receiver function as soon as
// it is complete, in the space of the software matrix (identity when the mode begins).
#pragma once

#include "cColor3D.h"
#include "cGlMatrix.h"

#include <cstdint>
#include <memory>
#include <vector>

class cGlFunc;
class cPolygTess;

// What the receiver is given: the mode, through which it reads the primitive.
struct GlFuncAccess {
  cGlFunc *func;
};
using GlFuncReceiver = void (*)(GlFuncAccess *access);

// Deliveries: triangles one by one (strips and fans as their triangles, every second triangle of a
// strip with its first two vertices exchanged, as OpenGL orients them), quads as four vertices, quad strips as index lists (0, 1, 3, 2), general polygons of
// four or more vertices tessellated into kind-9 triangles (index lists of three). With nonzero
// delivery flags lines are delivered too and every outline is closed by repeating its first vertex;
// general polygons then arrive contour by contour as closed outlines. Under clockwise front faces
// (an element under a mirroring matrix says so) every filled primitive comes with its corners
// turned round (its first vertex kept first), counter-clockwise seen from its front.
class cGlFunc final : public cGlMatrix {
public:
  cGlFunc();
  ~cGlFunc() override;

  void BeginMode() override;
  void EndMode() override;
  void Release() override;
  bool BeginElement(cAtom *element) override;

  void BeginLineLoop() override { primitiveKind = deliveryFlags ? 2 : 0; }
  void BeginLines() override { primitiveKind = deliveryFlags ? 1 : 0; }
  void BeginLineStrip() override { primitiveKind = deliveryFlags ? 3 : 0; }
  void BeginPoints() override { primitiveKind = 0; }
  void BeginTriangles() override { primitiveKind = 4; }
  void BeginTriangleFan() override { primitiveKind = 6; }
  void BeginTriangleStrip() override
  {
    primitiveKind = 5;
    stripOdd = false;
  }
  void BeginQuadStrip() override { primitiveKind = 8; }
  void BeginQuads() override { primitiveKind = 7; }
  void BeginPolygon() override { primitiveKind = 9; }
  void BeginContour() override;
  void End() override;
  void Vertex3d(double x, double y, double z, bool newContour) override;
  void Vertex3fv(const float p[3]) override { Vertex3d(p[0], p[1], p[2], false); } // one call less a vertex
  void Normal(const float n[3]) override;
  void SetMaterial(const cColor3D *material, bool ignoreAspect) override;
  void Color(double, double, double) override {}
  void EnableTexture(bool) override {}
  void SetTwoSided(bool) override {}
  void SetFrontFaceCW(bool clockwise) override { frontFaceCW = clockwise; }
  void LineWidth(float) override {}
  void DrawQueryVisibility(cAtom *, int32_t, int32_t, bool) override {}

  // What receivers read.
  int32_t Kind() const { return primitiveKind; } // OpenGL primitive number, 9 for polygons
  const std::vector<uint32_t> &Indices() const { return indices; }
  const cColor3D &Material() const { return material; }
  cAtom *CurrentElement() const { return element; }
  uint32_t DeliveryFlags() const { return deliveryFlags; }
  bool Invisible() const { return invisible; }
  bool IgnoreAspect() const { return ignoreAspect; }

  uint32_t deliveryFlags = 0;
  GlFuncReceiver receiver = nullptr;
  // With delivery flags 0, a second receiver may take every filled primitive first as the closed
  // outline that nonzero delivery flags would give (general polygons contour by contour), then
  // the primitive goes to `receiver` as usual: one drawing serves both. Cleared when the mode
  // begins.
  GlFuncReceiver outlineReceiver = nullptr;
  // For receivers that read the positions alone: normals are then not carried into the space of
  // the vertices, and the records keep the last normal carried. Cleared when the mode begins.
  bool positionsOnly = false;
  // For receivers that split fans themselves: a general polygon that the tessellation makes into
  // one fan goes whole, as one index list of its corners in the fan's order (kind 9, four or more
  // indices; its triangles are (0, i - 1, i) of the list) instead of triangle by triangle.
  // Cleared when the mode begins.
  bool wholeFans = false;

private:
  friend void GlFuncClearIndices(GlFuncAccess *access);
  void GlFuncDeliver();
  void DeliverOutline(); // to the outline receiver, the ring and the index list left as they are
  void DeliverPolygon(int32_t n);
  // The filled primitive's corners as an index list turned round, its first vertex kept first (a
  // closed outline, whose last vertex repeats the first, stays closed).
  void TurnRound(bool closed);

  cAtom *element = nullptr;
  cColor3D material;
  std::vector<uint32_t> indices;
  std::unique_ptr<cPolygTess> tess; // kept from polygon to polygon (no allocation each)
  bool invisible = false;
  bool ignoreAspect = false;
  bool frontFaceCW = false;
  bool stripOdd = false; // the strip's next triangle is its second, fourth ...
};

// The number of vertices of the primitive: the index list's length, or the ring records in order.
inline int32_t GlFuncVertexCount(const GlFuncAccess *access)
{
  const cGlFunc &f = *access->func;
  return f.Indices().empty() ? f.ringIndex : int32_t(f.Indices().size());
}
// Vertex i: the ring record of index i of the list, or record i when the list is empty.
inline const TrapVertex &GlFuncVertex(const GlFuncAccess *access, int32_t i)
{
  const cGlFunc &f = *access->func;
  return TrapVertices().At(f.Indices().empty() ? i : int32_t(f.Indices()[size_t(i)]));
}
void GlFuncClearIndices(GlFuncAccess *access);

// The object of mode 17.
cGlFunc &FunctionTrap();
// Whether elements draw their plain regime (outlines and lines) for the function mode: bit 0 of
// its delivery flags. With the bit clear (options 0 and 2) they draw their surfaces, which option
// 2 still delivers as closed outlines. For the elements' line query.
bool FunctionModeDeliversLines(const cGlTrapCall &trap);
