// Test doubles of the scene element tests: a recording drawing mode on the software matrix stack,
// a drawing-mode scope and record round trips.
#pragma once

#include "AtomTypes.h"
#include "ElementTestSupport.h"
#include "SolidsServices.h"
#include "cAtom.h"
#include "cColor3D.h"
#include "cGlTrapCall.h"
#include "cMemArc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace scenetest {

inline void RegisterKinds()
{
  static const bool registered = (RegisterSolidsElements(), true);
  (void)registered;
}

struct RecordedVertex {
  double x, y, z;    // as given
  double wx, wy, wz; // under the recorded matrix
};

struct RecordedPrimitive {
  std::string kind; // "Points", "Lines", "TriangleStrip", "TriangleFan", "Polygon", ...
  std::vector<RecordedVertex> vertices;
};

struct RecordedElements {
  int32_t kind;
  int32_t count;
};

// Keeps every primitive with its vertices, every DrawElements call and a log of the state calls.
// Needs no OpenGL.
class cRecordingTrap : public elemtest::cPrimitiveNamingTrap {
public:
  bool BeginElement(cAtom *) override
  {
    ++elements;
    return accept;
  }
  void End() override {}
  void Vertex3d(double x, double y, double z, bool) override
  {
    if (primitives.empty())
      Open("(none)");
    const cMatrix3D &m = Matrix();
    primitives.back().vertices.push_back({x, y, z, x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12],
                                          x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13],
                                          x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14]});
  }
  void SetMaterial(const cColor3D *material, bool) override
  {
    materials.push_back(material ? *material : cColor3D{});
    log.push_back("Material");
  }
  void SetTwoSided(bool on) override { log.push_back(on ? "TwoSided on" : "TwoSided off"); }
  void SetFrontFaceCW(bool cw) override { log.push_back(cw ? "FrontFace CW" : "FrontFace CCW"); }
  void DrawElements(int32_t kind, int32_t count, const uint32_t *indices) override
  {
    drawn.push_back({kind, count});
    lastIndices.assign(indices, indices + count);
    log.push_back("DrawElements");
  }
  void LineWidth(float) override {}
  void Color(double, double, double) override {}

  size_t Count(const std::string &kind) const
  {
    size_t n = 0;
    for (const auto &p : primitives)
      n += p.kind == kind;
    return n;
  }

  std::vector<RecordedPrimitive> primitives;
  std::vector<RecordedElements> drawn;
  std::vector<uint32_t> lastIndices;
  std::vector<cColor3D> materials;
  std::vector<std::string> log;
  int elements = 0;
  bool accept = true;

private:
  void Open(const char *kind) override { primitives.push_back({kind, {}}); }
};

// Makes `trap` the current drawing mode under the number `mode`, selected with `flags`, for one scope.
class cModeScope : public elemtest::cModeScope {
public:
  cModeScope(int32_t mode, cGlTrapCall &trap, uint64_t flags = 0)
      : elemtest::cModeScope(mode, trap), oldFlags(CurrentDrawFlags)
  {
    CurrentDrawFlags = flags;
  }
  ~cModeScope() { CurrentDrawFlags = oldFlags; }

private:
  uint64_t oldFlags;
};

using elemtest::SaveRecord;

// Reads a record as the element stream does, with the kinds of this folder registered; null when
// the load fails.
inline std::unique_ptr<cAtom> LoadRecord(const std::vector<uint8_t> &bytes)
{
  RegisterKinds();
  return elemtest::LoadRecord(bytes);
}

} // namespace scenetest
