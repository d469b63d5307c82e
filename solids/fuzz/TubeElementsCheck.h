// The body shared by the tube and revolution fuzz targets and their replay test: reads element
// records (TUBE3D, ROT3D and the other kinds of this folder), draws and measures every tube and
// solid of revolution that was read, and aborts when one does not save and read back to the same
// bytes or, with modest coordinates, measures a box that is not finite.
#pragma once

#include "ElementStreamCheck.h"
#include "SolidsServices.h"
#include "cAtomRota3D1.h"
#include "cAtomTube3D.h"
#include "cGlTrapCall.h"
#include "cTubeContext.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace solidstest {

// Takes every drawing call and keeps nothing but a count of vertices.
class cCountingTrap : public cGlTrapCall {
public:
  uint64_t vertices = 0;
  int depth = 0;
  bool BeginElement(cAtom *) override { return true; }
  void LoadIdentity() override {}
  void MultMatrix(const double *) override {}
  void PushMatrix() override { ++depth; }
  void PopMatrix() override { --depth; }
  void BeginTriangleStrip() override {}
  void BeginQuadStrip() override {}
  void BeginContour() override {}
  void End() override {}
  void Normal(const float *) override {}
  void TexCoord(double, double) override {}
  void SetMaterial(const cColor3D *, bool) override {}
  void SetTwoSided(bool) override {}
  void SetFrontFaceCW(bool) override {}
  void Vertex3d(double, double, double, bool) override { ++vertices; }
};

inline bool Modest(double v)
{
  return std::fabs(v) < 1e6;
}

inline void FiniteBoxOrAbort(const cBoundBox3D &box)
{
  if (!box.empty && !(std::isfinite(box.minX) && std::isfinite(box.maxX) && std::isfinite(box.minY) &&
                      std::isfinite(box.maxY) && std::isfinite(box.minZ) && std::isfinite(box.maxZ)))
    std::abort();
}

inline void DrawAndMeasure(cAtom &element, bool modest)
{
  cCountingTrap trap;
  cGlTrapCall *previous = CurrentTrap;
  const int32_t mode = CurrentDrawMode;
  CurrentTrap = &trap;
  for (int32_t drawMode : {0, 7}) {
    CurrentDrawMode = drawMode;
    element.Draw(0);
  }
  CurrentTrap = previous;
  CurrentDrawMode = mode;
  cTubeContext::SetTextureMode(0);
  if (trap.depth != 0)
    std::abort();
  cBoundBox3D box;
  element.ExtentPoints(nullptr, box);
  if (modest)
    FiniteBoxOrAbort(box);
}

inline void PrepareTubeElement(cAtom &element)
{
  elemtest::ClearTextureSeeds(element);
  if (auto *tube = dynamic_cast<cAtomTube3D *>(&element)) {
    if (!std::isfinite(tube->radius))
      std::abort();
    bool modest = Modest(tube->radius);
    for (const cVertex3D &p : tube->points)
      modest = modest && Modest(p.x) && Modest(p.y) && Modest(p.z);
    DrawAndMeasure(*tube, modest);
  } else if (auto *solid = dynamic_cast<cAtomRota3D1 *>(&element)) {
    if (solid->faces < cAtomRota3D1::kMinFaces || solid->faces > cAtomRota3D1::kMaxFaces ||
        !std::isfinite(solid->sweep))
      std::abort();
    bool modest = true;
    for (const cVertex2D &p : solid->profile)
      modest = modest && Modest(p.x) && Modest(p.y);
    for (double m : solid->m_matrix.m)
      modest = modest && Modest(m);
    // Drawing costs faces × profile points: the largest are only measured.
    if (uint64_t(solid->faces) * solid->profile.size() <= 200000)
      DrawAndMeasure(*solid, modest);
  }
}

inline std::vector<uint8_t> SavedTubeElementBytes(cAtom &element)
{
  return elemtest::SavedBytes(element, PrepareTubeElement);
}

inline void CheckTubeElementRecords(const uint8_t *data, size_t size)
{
  static const bool registered = (RegisterSolidsElements(), true);
  (void)registered;
  elemtest::CheckStreamRoundTrips(data, size, PrepareTubeElement);
}

} // namespace solidstest
