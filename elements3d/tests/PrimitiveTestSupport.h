// Test doubles of the 3D primitive tests: a recording drawing mode, a mode scope and a pick sink.
#pragma once

#include "ElementTestSupport.h"
#include "Elements3D.h"
#include "Elements3DServices.h"
#include "PickContext.h"
#include "cGlMatrix.h"
#include "cGlTrapCall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace primtest {

struct RecordedVertex {
  double x = 0, y = 0, z = 0;  // as the element gave it (local coordinates)
  double wx = 0, wy = 0, wz = 0; // under the recorded matrix stack
  float n[3] = {0, 0, 0};      // the normal current at the vertex, as given
  bool hasNormal = false;
};

struct RecordedPrimitive {
  std::string kind; // "LineLoop", "Lines", "TriangleStrip", "QuadStrip", "TriangleFan", "Contour", ...
  std::vector<RecordedVertex> vertices;
};

// A drawing mode that keeps every primitive, vertex and normal it receives, and logs the state calls.
// Built on the software matrix stack, so it needs no OpenGL.
class cRecordingTrap : public elemtest::cPrimitiveNamingTrap {
public:
  bool BeginElement(cAtom *) override
  {
    ++elements;
    return accept;
  }
  void End() override { open = false; }
  void Vertex3d(double x, double y, double z, bool) override
  {
    if (!open)
      Open("(none)");
    RecordedVertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    const cMatrix3D &m = Matrix();
    v.wx = x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12];
    v.wy = x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13];
    v.wz = x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14];
    v.n[0] = rawNormal[0];
    v.n[1] = rawNormal[1];
    v.n[2] = rawNormal[2];
    v.hasNormal = normalGiven;
    primitives.back().vertices.push_back(v);
  }
  void Normal(const float n[3]) override
  {
    rawNormal[0] = n[0];
    rawNormal[1] = n[1];
    rawNormal[2] = n[2];
    normalGiven = true;
    ++normals;
  }
  void TexCoord(double, double) override { ++texCoords; }
  void SetTexGenPlanes(const float *s, const float *t) override
  {
    log.push_back("Planes " + Plane(s) + " ; " + Plane(t));
  }
  void SetMaterial(const cColor3D *, bool ignoreAspect) override
  {
    log.push_back(ignoreAspect ? "Material aspect-free" : "Material");
  }
  void SetTwoSided(bool on) override { log.push_back(on ? "TwoSided on" : "TwoSided off"); }
  void SetFrontFaceCW(bool cw) override { log.push_back(cw ? "FrontFace CW" : "FrontFace CCW"); }
  void LineWidth(float) override {}
  void Color(double, double, double) override {}

  int Count(const std::string &kind) const
  {
    int n = 0;
    for (const auto &p : primitives)
      n += p.kind == kind;
    return n;
  }
  size_t VertexTotal() const
  {
    size_t n = 0;
    for (const auto &p : primitives)
      n += p.vertices.size();
    return n;
  }
  void Clear()
  {
    primitives.clear();
    log.clear();
    normals = texCoords = elements = 0;
    normalGiven = false;
  }

  std::vector<RecordedPrimitive> primitives;
  std::vector<std::string> log;
  int normals = 0, texCoords = 0, elements = 0;
  bool accept = true;

private:
  void Open(const char *kind) override
  {
    primitives.push_back({kind, {}});
    open = true;
  }
  static std::string Plane(const float *p)
  {
    if (!p)
      return "null";
    char text[128];
    std::snprintf(text, sizeof text, "%g %g %g %g", p[0], p[1], p[2], p[3]);
    return text;
  }
  bool open = false;
  float rawNormal[3] = {0, 0, 1};
  bool normalGiven = false;
};

// The drawing-mode scope of the primitive tests: screen sizes are measured under an identity
// clip matrix unless the test gives one, whatever an earlier test left there.
class cModeScope : public elemtest::cModeScope {
public:
  cModeScope(int32_t mode, cGlTrapCall &trap, const cMatrix3D &clip = cMatrix3D{})
      : elemtest::cModeScope(mode, trap, clip)
  {
  }
};

// Opens a pick context whose callback collects every point, for one scope.
class cPickCollector {
public:
  cPickCollector()
  {
    points().clear();
    token = PushPickContext(0, 0, &Collect);
  }
  ~cPickCollector() { PopPickContext(token); }
  static std::vector<cVector3D> &points()
  {
    static std::vector<cVector3D> p;
    return p;
  }

private:
  static bool Collect(float x, float y, float z, uint32_t)
  {
    points().push_back({x, y, z});
    return true;
  }
  cPickToken token;
};

// A matrix from nine axis elements and a translation (rows 0 to 2, then row 3).
inline cMatrix3D MakeMatrix(std::initializer_list<double> rows, double tx = 0, double ty = 0, double tz = 0)
{
  cMatrix3D m;
  auto it = rows.begin();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      m(r, c) = *it++;
  m(3, 0) = tx;
  m(3, 1) = ty;
  m(3, 2) = tz;
  return m;
}

using elemtest::LoadRecord;
using elemtest::SaveRecord;

} // namespace primtest
