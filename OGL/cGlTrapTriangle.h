// The triangle capture (drawing mode 11): every surface becomes triangles of the cell pool, with
// material, per-vertex normals and texture coordinates, for the ray tracers, the collision test,
// the exporters and the edge-crossing snap.
#pragma once

#include "CapturedTriangle.h"
#include "CellPool.h"
#include "cGlMatrix.h"

#include <cstdint>
#include <vector>

class cColor3D;

// Capture happens in the space of the software matrix: the OpenGL model-view matrix current when
// the mode begins (identity without a current context). Callers that want world space load an
// identity first. The triangles live until the mode is begun again or left.
class cGlTrapTriangle : public cGlMatrix {
public:
  cGlTrapTriangle();
  ~cGlTrapTriangle() override;

  void BeginMode() override;
  void EndMode() override;
  void Release() override;
  bool BeginElement(cAtom *element) override;
  // The newest triangle; each links to the one captured before it. The list stays the mode's.
  CapturedTriangle *TakeTriangles() override { return head; }

  void BeginLineLoop() override {}
  void BeginPoints() override {}
  void BeginLines() override {}
  void BeginLineStrip() override {}
  void BeginTriangles() override { Begin(4); }
  void BeginTriangleFan() override { Begin(6); }
  void BeginTriangleStrip() override { Begin(5); }
  void BeginQuadStrip() override { Begin(5); }
  void BeginQuads() override { Begin(7); }
  void BeginPolygon() override { Begin(9); }
  // A general polygon: its vertices go to the shared tessellator, whose triangles come back here.
  void BeginContour() override;
  // Arrays start their primitive afresh, as Begin* does (a strip's parity from its first triangle);
  // a quad strip's quads keep GL's winding.
  void DrawElements(int32_t kind, int32_t count, const uint32_t *indices) override;
  void DrawArrays(int32_t kind, int32_t first, int32_t count) override;
  void End() override;
  void Vertex3d(double x, double y, double z, bool newContour) override;
  void SetMaterial(const cColor3D *material, bool ignoreAspect) override;
  void Color(double, double, double) override {}
  void EnableTexture(bool) override {}
  void SetTwoSided(bool) override {}
  // Front faces clockwise (an element under a mirroring matrix): the triangles made until it is
  // switched off have their corners turned round, counter-clockwise seen from their front.
  void SetFrontFaceCW(bool clockwise) override { frontFaceCW = clockwise; }
  void LineWidth(float) override {}
  void DrawQueryVisibility(cAtom *, int32_t, int32_t, bool) override {}

  // Starts an ordinary primitive of `kind` (an OpenGL primitive number).
  void Begin(int32_t kind);

  // Triangles dropped since the mode began because the cell pool gave no cell (traced once per
  // capture).
  uint64_t DroppedTriangles() const { return dropped; }
  // The pool of the triangle cells (tests limit its pages).
  CellPool &Pool() { return pool; }
  cAtom *CurrentElement() const { return element; }

private:
  void Emit(const TrapVertex &a, const TrapVertex &b, const TrapVertex &c);

  CapturedTriangle *head = nullptr;
  bool invisible = false;
  bool ignoreAspect = false;
  bool frontFaceCW = false;
  const cColor3D *material = nullptr;
  CellPool pool;
  std::vector<TrapVertex> buffer; // the vertices of the primitive that the next triangle needs
  size_t stripCount = 0;          // triangles of the strip made so far (their order alternates)
  cAtom *element = nullptr;
  uint64_t dropped = 0;
};

// The object of mode 11.
cGlTrapTriangle &TriangleTrap();
