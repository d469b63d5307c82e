// The body shared by the grid and poster record fuzz targets and their replay test: the bytes are
// read as one kind's record (the type id put in front), every element read must save and read
// back to the same bytes, and must draw in an outline mode and a surface mode without reading
// outside its points.
#pragma once

#include "ElementStreamCheck.h"
#include "cGlMatrix.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace elemtest {

// Takes every drawing call and touches every vertex; needs no OpenGL.
class cQuietTrap : public cGlMatrix {
public:
  bool BeginElement(cAtom *) override { return true; }
  void BeginMode() override { ResetMatrix(false); }
  void EndMode() override {}
  void BeginLineLoop() override {}
  void BeginPoints() override {}
  void BeginLines() override {}
  void BeginLineStrip() override {}
  void BeginTriangles() override {}
  void BeginTriangleFan() override {}
  void BeginContour() override {}
  void BeginTriangleStrip() override {}
  void BeginQuadStrip() override {}
  void BeginQuads() override {}
  void BeginPolygon() override {}
  void End() override {}
  void Vertex3d(double x, double y, double z, bool) override { sum += x + y + z; }
  void Normal(const float n[3]) override { sum += n[0]; }
  void TexCoord(double, double) override {}
  void SetTexGenPlanes(const float *, const float *) override {}
  void SetMaterial(const cColor3D *, bool) override {}
  void SetTwoSided(bool) override {}
  void SetFrontFaceCW(bool) override {}
  void LineWidth(float) override {}
  void Color(double, double, double) override {}
  double sum = 0;
};

inline void DrawQuietly(cAtom &element)
{
  static cQuietTrap trap;
  cGlTrapCall *oldTrap = CurrentTrap;
  const int32_t oldMode = CurrentDrawMode;
  CurrentTrap = &trap;
  for (int32_t mode : {0, 7}) {
    trap.BeginMode();
    CurrentDrawMode = mode;
    element.Draw(0);
  }
  CurrentTrap = oldTrap;
  CurrentDrawMode = oldMode;
}

inline void CheckKindRecord(int32_t type, const uint8_t *data, size_t size)
{
  static const bool registered = (RegisterElements3D(), true);
  (void)registered;
  std::vector<uint8_t> record(sizeof type + size);
  std::memcpy(record.data(), &type, sizeof type);
  if (size)
    std::memcpy(record.data() + sizeof type, data, size);
  CheckStreamRoundTrips(record.data(), record.size(), [](cAtom &element) {
    ClearTextureSeedsInGroups(element);
    DrawQuietly(element);
  });
}

} // namespace elemtest
