// The primitive capture (drawing mode 12): every primitive becomes a record of a macro, in one
// colour, over welded vertices.
#pragma once

#include "cGlMatrix.h"

#include <cstdint>
#include <memory>

class cGlMacro;

// Capture happens in the space of the software matrix (the OpenGL model-view matrix current when
// the mode begins). Selected with nonzero flags the mode keeps surfaces only, every one split into
// convex pieces wound as OpenGL winds them (every second triangle of a strip with its first two
// vertices exchanged); with flags 0 lines are kept and surfaces keep their kind and order. Under
// clockwise front faces (an element under a mirroring matrix says so) every surface comes turned
// round, counter-clockwise seen from its front: pieces and polygons reordered, and with flags 0
// strips and quad strips recorded as their triangles, each turned.
class cGlTrapPrimitive : public cGlMatrix {
public:
  cGlTrapPrimitive();
  ~cGlTrapPrimitive() override;

  void BeginMode() override;
  void Release() override;
  bool BeginElement(cAtom *element) override;
  // Finalises the macro and hands it over (the caller owns it); null until the next BeginMode.
  cGlMacro *TakeMacro() override;

  void BeginLineLoop() override { if (!polygonsOnly) Begin(2); }
  void BeginLines() override { if (!polygonsOnly) Begin(1); }
  void BeginLineStrip() override { if (!polygonsOnly) Begin(3); }
  void BeginPoints() override {}
  void BeginTriangles() override { Begin(4); }
  void BeginTriangleFan() override { Begin(6); }
  void BeginTriangleStrip() override { Begin(5); }
  void BeginQuadStrip() override { Begin(8); }
  void BeginQuads() override { Begin(7); }
  void BeginContour() override;
  void BeginPolygon() override { BeginContour(); }
  void End() override;
  void Vertex3d(double x, double y, double z, bool newContour) override;
  void Normal(const float *) override {}
  void Color(double r, double g, double b) override;
  void SetMaterial(const cColor3D *material, bool ignoreAspect) override;
  void EnableTexture(bool) override {}
  void SetTwoSided(bool) override {}
  void SetFrontFaceCW(bool clockwise) override { frontFaceCW = clockwise; }
  void LineWidth(float) override {}
  void DrawQueryVisibility(cAtom *, int32_t, int32_t, bool) override {}

  void Begin(int32_t kind) { primitiveKind = kind; }
  // The macro being recorded (still the mode's), or null.
  cGlMacro *Macro() const { return macro.get(); }

  bool polygonsOnly = true;
  uint8_t red = 128, green = 128, blue = 128, alphaByte = 255;
  bool invisible = false;
  bool frontFaceCW = false;

private:
  void Record(int32_t kind, int32_t n);
  void RecordPiece(const TrapVertex *const *points, int count);
  void Split(int32_t kind, int32_t n);
  uint32_t Rgb() const { return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16; }

  std::unique_ptr<cGlMacro> macro;
  cAtom *element = nullptr;
};

// The object of mode 12.
cGlTrapPrimitive &PrimitiveTrap();
