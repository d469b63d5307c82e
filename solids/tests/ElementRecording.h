// A drawing interface that records what an element draws, in world coordinates, for the tube and
// revolution element tests: primitives with their normals and texture coordinates, the state
// switches, and the triangles as OpenGL forms them; plus the mesh measures the tests compare.
#pragma once

#include "cGlTrapCall.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace tubetest {

using P3 = std::array<double, 3>;

inline P3 Sub(P3 a, P3 b)
{
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline double Dot(P3 a, P3 b)
{
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline P3 Cross(P3 a, P3 b)
{
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double Len(P3 a)
{
  return std::sqrt(Dot(a, a));
}

enum class Kind { kTriangleStrip, kQuadStrip, kContour, kOther };

struct Primitive {
  Kind kind = Kind::kOther;
  std::vector<P3> vertices;
  std::vector<P3> normals; // in force at each vertex, world directions
  std::vector<std::array<double, 2>> tex;
  std::vector<bool> textured;
};

using Triangle = std::array<P3, 3>;

class RecordingTrap : public cGlTrapCall {
public:
  std::vector<Primitive> primitives;
  std::vector<std::array<double, 16>> stack{Identity()};
  bool accept = true;
  int twoSidedOn = 0, twoSidedOff = 0;
  std::vector<bool> frontFaceCW;
  int materials = 0;
  int texCoords = 0;

  static std::array<double, 16> Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
  bool BeginElement(cAtom *) override { return accept; }
  void LoadIdentity() override { stack.back() = Identity(); }
  void PushMatrix() override { stack.push_back(stack.back()); }
  void PopMatrix() override { stack.pop_back(); }
  void MultMatrix(const double m[16]) override
  {
    const std::array<double, 16> c = stack.back();
    std::array<double, 16> r{};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k)
          r[4 * i + j] += m[4 * i + k] * c[4 * k + j];
    stack.back() = r;
  }
  void BeginTriangleStrip() override { Open(Kind::kTriangleStrip); }
  void BeginQuadStrip() override { Open(Kind::kQuadStrip); }
  void BeginContour() override { Open(Kind::kContour); }
  void BeginPolygon() override { Open(Kind::kContour); }
  void BeginTriangles() override { Open(Kind::kOther); }
  void BeginTriangleFan() override { Open(Kind::kOther); }
  void BeginQuads() override { Open(Kind::kOther); }
  void BeginLines() override { Open(Kind::kOther); }
  void BeginLineStrip() override { Open(Kind::kOther); }
  void BeginLineLoop() override { Open(Kind::kOther); }
  void BeginPoints() override { Open(Kind::kOther); }
  void End() override {}
  void SetMaterial(const cColor3D *, bool) override { ++materials; }
  void EnableTexture(bool) override {}
  void SetTwoSided(bool on) override { ++(on ? twoSidedOn : twoSidedOff); }
  void SetFrontFaceCW(bool cw) override { frontFaceCW.push_back(cw); }
  void Normal(const float n[3]) override
  {
    const std::array<double, 16> &c = stack.back();
    for (int j = 0; j < 3; ++j)
      normal[j] = n[0] * c[j] + n[1] * c[4 + j] + n[2] * c[8 + j];
  }
  void TexCoord(double s, double t) override
  {
    tex = {s, t};
    texSent = true;
    ++texCoords;
  }
  void Vertex3fv(const float p[3]) override { Vertex3d(p[0], p[1], p[2], false); }
  void VertexEdge(const float p[3], bool) override { Vertex3d(p[0], p[1], p[2], false); }
  void Vertex3d(double x, double y, double z, bool) override
  {
    const std::array<double, 16> &c = stack.back();
    P3 w{};
    for (int j = 0; j < 3; ++j)
      w[j] = x * c[j] + y * c[4 + j] + z * c[8 + j] + c[12 + j];
    if (primitives.empty())
      Open(Kind::kOther);
    Primitive &p = primitives.back();
    p.vertices.push_back(w);
    p.normals.push_back(normal);
    p.tex.push_back(tex);
    p.textured.push_back(texSent);
    texSent = false;
  }

  int Count(Kind kind) const
  {
    int n = 0;
    for (const Primitive &p : primitives)
      n += p.kind == kind;
    return n;
  }
  std::vector<P3> Vertices() const
  {
    std::vector<P3> all;
    for (const Primitive &p : primitives)
      all.insert(all.end(), p.vertices.begin(), p.vertices.end());
    return all;
  }
  // Strips as OpenGL forms them (every second triangle of a triangle strip turned), quads of a
  // quad strip as two triangles, contours as fans.
  std::vector<Triangle> Triangles() const
  {
    std::vector<Triangle> out;
    for (const Primitive &p : primitives) {
      const auto &v = p.vertices;
      switch (p.kind) {
      case Kind::kTriangleStrip:
        for (size_t i = 0; i + 2 < v.size(); ++i)
          out.push_back(i % 2 ? Triangle{v[i + 1], v[i], v[i + 2]} : Triangle{v[i], v[i + 1], v[i + 2]});
        break;
      case Kind::kQuadStrip:
        for (size_t i = 0; i + 3 < v.size(); i += 2) {
          out.push_back({v[i], v[i + 1], v[i + 3]});
          out.push_back({v[i], v[i + 3], v[i + 2]});
        }
        break;
      case Kind::kContour:
        for (size_t i = 0; i + 2 < v.size(); ++i)
          out.push_back({v[0], v[i + 1], v[i + 2]});
        break;
      case Kind::kOther:
        break;
      }
    }
    return out;
  }

private:
  void Open(Kind kind)
  {
    Primitive p;
    p.kind = kind;
    primitives.push_back(p);
  }
  P3 normal{0, 0, 0};
  std::array<double, 2> tex{0, 0};
  bool texSent = false;
};

// Installs a recorder as the current drawing interface in a drawing mode, restoring both.
struct Recording {
  RecordingTrap trap;
  cGlTrapCall *previous;
  int32_t previousMode;
  explicit Recording(int32_t drawMode = 0) : previous(CurrentTrap), previousMode(CurrentDrawMode)
  {
    CurrentTrap = &trap;
    CurrentDrawMode = drawMode;
  }
  ~Recording()
  {
    CurrentTrap = previous;
    CurrentDrawMode = previousMode;
    EXPECT_EQ(trap.stack.size(), 1u) << "every pushed matrix is popped";
  }
  Recording(const Recording &) = delete;
  Recording &operator=(const Recording &) = delete;
};

// Total area of the triangles.
inline double SurfaceArea(const std::vector<Triangle> &triangles)
{
  double a = 0;
  for (const Triangle &t : triangles)
    a += Len(Cross(Sub(t[1], t[0]), Sub(t[2], t[0]))) / 2;
  return a;
}

// Signed volume over the triangles (divergence theorem).
inline double Volume(const std::vector<Triangle> &triangles)
{
  double v = 0;
  for (const Triangle &t : triangles)
    v += Dot(t[0], Cross(t[1], t[2])) / 6;
  return v;
}

// The corners of each triangle as indices of vertices welded closer than `weld`.
inline std::vector<std::array<int, 3>> WeldedCorners(const std::vector<Triangle> &triangles, double weld)
{
  std::vector<P3> welded;
  auto index = [&](P3 p) {
    for (size_t i = 0; i < welded.size(); ++i)
      if (Len(Sub(welded[i], p)) < weld)
        return int(i);
    welded.push_back(p);
    return int(welded.size() - 1);
  };
  std::vector<std::array<int, 3>> corners;
  corners.reserve(triangles.size());
  for (const Triangle &t : triangles)
    corners.push_back({index(t[0]), index(t[1]), index(t[2])});
  return corners;
}

// Directed edges without a partner in the opposite direction, after welding vertices closer than
// `weld` and dropping degenerate triangles.
inline int OpenEdges(const std::vector<Triangle> &triangles, double weld = 1e-6)
{
  const std::vector<std::array<int, 3>> corners = WeldedCorners(triangles, weld);
  std::map<std::pair<int, int>, int> edges;
  for (size_t i = 0; i < triangles.size(); ++i) {
    const Triangle &t = triangles[i];
    const auto [a, b, c] = corners[i];
    if (a == b || b == c || a == c || Len(Cross(Sub(t[1], t[0]), Sub(t[2], t[0]))) < 1e-12)
      continue;
    ++edges[{a, b}];
    ++edges[{b, c}];
    ++edges[{c, a}];
  }
  int open = 0;
  for (const auto &[e, count] : edges) {
    const auto back = edges.find({e.second, e.first});
    open += back == edges.end() ? count : std::abs(count - back->second);
  }
  return open;
}

// Directed edges run more than once after welding (a closed mesh that is not 2-manifold), and
// triangles of no area between three distinct corners. Triangles repeating a corner (a strip's
// points on the axis of a turn) are passed over, as every capture drops them.
struct cEdgeUse {
  int repeated = 0, slivers = 0;
};
inline cEdgeUse EdgeUse(const std::vector<Triangle> &triangles, double weld = 1e-6)
{
  const std::vector<std::array<int, 3>> corners = WeldedCorners(triangles, weld);
  std::map<std::pair<int, int>, int> edges;
  cEdgeUse use;
  for (size_t i = 0; i < triangles.size(); ++i) {
    const Triangle &t = triangles[i];
    const std::array<int, 3> &v = corners[i];
    if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2])
      continue;
    if (Len(Cross(Sub(t[1], t[0]), Sub(t[2], t[0]))) < 1e-9)
      ++use.slivers;
    for (int k = 0; k < 3; ++k)
      if (++edges[{v[k], v[(k + 1) % 3]}] > 1)
        ++use.repeated;
  }
  return use;
}

} // namespace tubetest
