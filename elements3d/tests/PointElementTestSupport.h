// Test doubles of the point-element tests: a trap that logs the call sequence, a trap that turns
// every filled primitive into triangles through the polygon tessellator, construction points, a
// Clipper-based polygon cutter and a dialog double.
#pragma once

#include "ElementTestSupport.h"
#include "Elements3D.h"
#include "PointElementServices.h"
#include "cConstruct.h"
#include "cGlMatrix.h"
#include "cGlTrapCall.h"
#include "cPolygTess.h"

#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace pointtest {

// Builds a vertex in one expression; leaving out flags and id gives a plain vertex that starts no
// new contour.
inline cVertex3D V(float x, float y, float z, uint16_t flags = 0, uint16_t id = 0)
{
  cVertex3D v;
  v.x = x;
  v.y = y;
  v.z = z;
  v.flags = flags;
  v.id = id;
  return v;
}

struct LoggedVertex {
  double x = 0, y = 0, z = 0; // under the trap's matrix
  // The flag exactly as the caller passed it, so the first vertex of a primitive has it only when
  // the element asked for it.
  bool newContour = false;
};

struct LoggedPrimitive {
  std::string kind;
  std::vector<LoggedVertex> vertices;
  // Runs parallel to vertices: entry i holds three floats, the normal in force when vertex i was
  // sent.
  std::vector<std::vector<float>> normals; // the normal current at each vertex
};

// Logs every call as a token; consecutive vertices collapse into "V<n>" in Sequence(), a vertex
// with the new-contour flag shows as "VE". Keeps primitives with their vertices under the matrix.
class cSequenceTrap : public elemtest::cPrimitiveNamingTrap {
public:
  // The token is logged before the answer is given, so an element refused through accept = false
  // still leaves "Element" in the log.
  bool BeginElement(cAtom *) override
  {
    Log("Element");
    return accept;
  }
  void End() override { Log("End"); }
  void Vertex3d(double x, double y, double z, bool newContour) override
  {
    // "VE" is a token of its own, which ends a run of plain vertices in Sequence() and is not
    // included in Count("V").
    Log(newContour ? "VE" : "V");
    // A vertex sent before any primitive was opened gets a placeholder of kind "(none)"; without
    // it back() below would be called on an empty vector.
    if (primitives.empty())
      primitives.push_back({"(none)", {}, {}});
    const cMatrix3D &m = Matrix();
    LoggedVertex v;
    // The matrix is stored by columns with the translation in m[12] to m[14], and no division by w
    // takes place. With a pure shift of 5 along x, a vertex at x = 1 is logged at 1 * 1 + 5 = 6.
    v.x = x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12];
    v.y = x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13];
    v.z = x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14];
    v.newContour = newContour;
    primitives.back().vertices.push_back(v);
    primitives.back().normals.push_back({currentNormal[0], currentNormal[1], currentNormal[2]});
  }
  // The normal stays current until the next call, as in OpenGL, so one call can serve many
  // vertices. It is kept as sent, without applying the matrix, unlike the vertex positions.
  void Normal(const float n[3]) override
  {
    Log("N");
    currentNormal[0] = n[0];
    currentNormal[1] = n[1];
    currentNormal[2] = n[2];
    normals.push_back({n[0], n[1], n[2]});
  }
  void TexCoord(double s, double t) override
  {
    Log("T");
    texCoords.push_back({s, t});
  }
  void SetTexGenPlanes(const float *s, const float *t) override
  {
    Log("Planes");
    for (int i = 0; i < 4; ++i) {
      // A null plane is recorded as four zeros, so a test cannot tell it from a plane that was
      // sent as zeros.
      sPlane[i] = s ? s[i] : 0;
      tPlane[i] = t ? t[i] : 0;
    }
  }
  void SetMaterial(const cColor3D *m, bool ignoreAspect) override
  {
    Log(ignoreAspect ? "MaterialFit" : "Material");
    // Only the pointer is kept, so the material must still exist when a test looks through it.
    lastMaterial = m;
  }
  void SetTwoSided(bool on) override { Log(on ? "TwoSided+" : "TwoSided-"); }
  void SetFrontFaceCW(bool) override {}
  // Only a width of exactly 2 is told apart; every other value is logged as "Width1".
  void LineWidth(float w) override { Log(w == 2.0f ? "Width2" : "Width1"); }
  void Color(double, double, double) override {}
  // The matrix calls are logged and then passed on to cGlMatrix, because Vertex3d() reads the
  // resulting matrix. Dropping the forwarded call would leave the tokens right but the logged
  // positions wrong.
  void PushMatrix() override
  {
    Log("Push");
    cGlMatrix::PushMatrix();
  }
  void PopMatrix() override
  {
    Log("Pop");
    cGlMatrix::PopMatrix();
  }
  void MultMatrix(const double m[16]) override
  {
    Log("Mult");
    cGlMatrix::MultMatrix(m);
  }
  void Translate(double x, double y, double z) override
  {
    Log("Translate");
    cGlMatrix::Translate(x, y, z);
  }

  // The tokens, runs of plain vertices collapsed to "V<n>".
  std::string Sequence() const
  {
    std::string out;
    size_t i = 0;
    while (i < tokens.size()) {
      if (!out.empty())
        out += ' ';
      // Counts a whole run of "V" at once and moves i behind it. The tokens Element, V, V, VE, V,
      // End come out as "Element V2 VE V1 End".
      if (tokens[i] == "V") {
        size_t j = i;
        while (j < tokens.size() && tokens[j] == "V")
          ++j;
        out += "V" + std::to_string(j - i);
        i = j;
      } else {
        out += tokens[i++];
      }
    }
    return out;
  }
  // Compares with the raw tokens, not with the collapsed text: three plain vertices are found as
  // Count("V") == 3, while "V3" matches nothing.
  int Count(const std::string &token) const
  {
    int n = 0;
    for (const auto &t : tokens)
      n += t == token;
    return n;
  }
  int Primitives(const std::string &kind) const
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
  // Empties the logs only. The current normal, the planes, lastMaterial, accept and the matrix
  // carry over into whatever is drawn next.
  void Clear()
  {
    tokens.clear();
    primitives.clear();
    normals.clear();
    texCoords.clear();
  }

  std::vector<std::string> tokens;
  std::vector<LoggedPrimitive> primitives;
  std::vector<std::vector<float>> normals;
  std::vector<std::pair<double, double>> texCoords;
  float sPlane[4] = {0, 0, 0, 0}, tPlane[4] = {0, 0, 0, 0};
  const cColor3D *lastMaterial = nullptr;
  bool accept = true;

private:
  void Log(const char *token) { tokens.emplace_back(token); }
  // Starts the primitive that the following vertices are added to; it stays the last one, even
  // after End(), until another is opened.
  void Open(const char *kind) override
  {
    Log(kind);
    primitives.push_back({kind, {}, {}});
  }
  // Vertices sent before the first Normal() call are logged with +Z.
  float currentNormal[3] = {0, 0, 1};
};

struct Triangle {
  double p[3][3];
};

// Collects the triangles of every filled primitive an element sends: convex polygons as fans,
// general polygons (contours) through the shared tessellation of the drawing layer, quad strips,
// triangle lists, strips and fans as they stand. Lines are ignored.
class cTriangleTrap : public cGlMatrix {
public:
  void BeginMode() override { ResetMatrix(false); }
  void EndMode() override {}
  bool BeginElement(cAtom *) override { return true; }
  void BeginLineLoop() override { Open(kNone); }
  void BeginPoints() override { Open(kNone); }
  void BeginLines() override { Open(kNone); }
  void BeginLineStrip() override { Open(kNone); }
  void BeginTriangles() override { Open(kTriangles); }
  void BeginTriangleFan() override { Open(kFan); }
  void BeginTriangleStrip() override { Open(kStrip); }
  void BeginQuadStrip() override { Open(kQuadStrip); }
  void BeginQuads() override { Open(kNone); }
  // A fan from the first vertex covers a polygon correctly only when it is convex; other shapes
  // have to arrive through BeginContour().
  void BeginPolygon() override { Open(kFan); }
  void BeginContour() override
  {
    // A further contour inside an open general polygon only marks its first vertex. Opening again
    // would flush, and an outline and its hole would be tessellated as two separate filled
    // polygons.
    if (kind == kGeneral) {
      nextContour = true;
      return;
    }
    Open(kGeneral);
    nextContour = true;
  }
  void End() override
  {
    // Must come before the kind is reset, since Flush() uses the kind to decide how the collected
    // points become triangles.
    Flush();
    kind = kNone;
  }
  void Vertex3d(double x, double y, double z, bool newContour) override
  {
    const cMatrix3D &m = Matrix();
    // The matrix is applied on arrival, not in Flush(), so a matrix change between the vertices
    // and End() cannot move points already collected.
    Point p{x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12], x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13],
            x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14], newContour || nextContour};
    // The mark from BeginContour() applies to one vertex only.
    nextContour = false;
    points.push_back(p);
  }
  void Normal(const float *) override {}
  void TexCoord(double, double) override {}
  void SetTexGenPlanes(const float *, const float *) override {}
  void SetMaterial(const cColor3D *, bool) override {}
  void SetTwoSided(bool) override {}
  void SetFrontFaceCW(bool) override {}
  void LineWidth(float) override {}
  void Color(double, double, double) override {}

  std::vector<Triangle> triangles;
  bool tessError = false;

private:
  enum Kind { kNone, kTriangles, kFan, kStrip, kQuadStrip, kGeneral };
  struct Point {
    double x, y, z;
    bool newContour;
  };
  void Open(Kind k)
  {
    // Flushes under the old kind first, so a primitive that is followed by another without End()
    // still yields its triangles.
    Flush();
    kind = k;
  }
  void Add(const Point &a, const Point &b, const Point &c)
  {
    triangles.push_back({{{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}}});
  }
  void Flush()
  {
    const size_t n = points.size();
    switch (kind) {
    case kTriangles:
      // Adding to i instead of subtracting from n avoids unsigned wrap-around when there are fewer
      // than two points. An incomplete last triangle is dropped: seven points give two triangles.
      for (size_t i = 0; i + 2 < n; i += 3)
        Add(points[i], points[i + 1], points[i + 2]);
      break;
    case kFan:
      // Five points give (0,1,2), (0,2,3) and (0,3,4); fewer than three give nothing.
      for (size_t i = 2; i < n; ++i)
        Add(points[0], points[i - 1], points[i]);
      break;
    case kStrip:
      // Every second triangle swaps its first two corners to keep the winding the same along the
      // strip: i = 2 gives (0,1,2), i = 3 gives (2,1,3).
      for (size_t i = 2; i < n; ++i)
        i % 2 ? Add(points[i - 1], points[i - 2], points[i]) : Add(points[i - 2], points[i - 1], points[i]);
      break;
    case kQuadStrip: // vertices come in pairs (top, base): quad a b d c of consecutive pairs
      // With the pairs (0,1) and (2,3) the quad runs 0, 1, 3, 2 and is split into (0,1,3) and
      // (0,3,2). A single vertex left at the end is ignored.
      for (size_t i = 2; i + 1 < n; i += 2) {
        Add(points[i - 2], points[i - 1], points[i + 1]);
        Add(points[i - 2], points[i + 1], points[i]);
      }
      break;
    case kGeneral: {
      cTrapVertexStore &store = TrapVertices();
      for (size_t i = 0; i < n; ++i) {
        TrapVertex &v = store.At(int32_t(i));
        // Resets the whole slot first, so that fields not set here cannot keep values from an
        // earlier use of the store.
        v = TrapVertex{};
        v.x = points[i].x;
        v.y = points[i].y;
        v.z = points[i].z;
        v.flags = points[i].newContour ? kTrapVertexContourStart : 0;
      }
      cPolygTess tess;
      // Sticky: one failure keeps tessError set for the life of the trap, whatever later polygons
      // do.
      tessError |= !tess.Tessellate(int32_t(n));
      tess.ForEachTriangle([&](int32_t a, int32_t b, int32_t c) {
        // The callback delivers indices into the store, so the corners are read from there.
        const TrapVertex &A = store.At(a), &B = store.At(b), &C = store.At(c);
        triangles.push_back({{{A.x, A.y, A.z}, {B.x, B.y, B.z}, {C.x, C.y, C.z}}});
      });
      break;
    }
    case kNone:
      break;
    }
    // Also runs for kNone, which is how the vertices of lines and points are thrown away.
    points.clear();
  }
  Kind kind = kNone;
  bool nextContour = false;
  std::vector<Point> points;
};

using elemtest::cModeScope;

// Construction points of a 3D view.
inline std::unique_ptr<cConstruct3D> Points(std::initializer_list<cVertex3D> list)
{
  auto set = std::make_unique<cConstruct3D>();
  // Each vertex is written by index at the current count, so the list has to fit the storage
  // behind points.
  for (const cVertex3D &v : list)
    set->points[set->count++] = v;
  return set;
}

using elemtest::LoadRecord;
using elemtest::SaveRecord;

// A planar cutter over Clipper in the plane z = const of the subject (the tests clip in such
// planes), integer coordinates at 1/1000 unit.
class cClipperCutter : public cPolygonCutter {
public:
  // Results are appended to out, which is not cleared first. A return of false leaves out
  // untouched.
  bool Cut(const cVertex3D *subject, int subjectCount, const cVertex3D *other, int otherCount, int op,
           std::vector<cVertex3D> &out) override
  {
    // The call and its subject are recorded before the input is checked, so tests see refused cuts
    // as well.
    ++calls;
    lastSubject.assign(subject, subject + subjectCount);
    if (subjectCount < 3 || otherCount <= 2)
      return false;
    ClipperLib::Clipper clipper;
    clipper.AddPaths(Paths(subject, subjectCount), ClipperLib::ptSubject, true);
    clipper.AddPaths(Paths(other, otherCount), ClipperLib::ptClip, true);
    // Any op other than 1, 2 or 3 gives the difference, subject minus other.
    const ClipperLib::ClipType type = op == 1   ? ClipperLib::ctIntersection
                                      : op == 2 ? ClipperLib::ctXor
                                      : op == 3 ? ClipperLib::ctUnion
                                                : ClipperLib::ctDifference;
    ClipperLib::Paths result;
    // Under the even-odd rule a contour inside another is a hole whatever its direction, so
    // callers need not orient their contours.
    if (!clipper.Execute(type, result, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd))
      return false;
    // The whole result takes the height of the first subject vertex; the z values of other are
    // never looked at.
    const float z = subject[0].z;
    // Only the start of the second and later contours is flagged, the same convention Paths()
    // reads. Two contours of four points give eight vertices with the flag on index 4.
    for (size_t c = 0; c < result.size(); ++c)
      for (size_t i = 0; i < result[c].size(); ++i)
        out.push_back(V(float(result[c][i].X) / 1000, float(result[c][i].Y) / 1000, z,
                        uint16_t(c > 0 && i == 0 ? kVertexContourStart : 0)));
    return true;
  }
  int calls = 0;
  std::vector<cVertex3D> lastSubject;

private:
  static ClipperLib::Paths Paths(const cVertex3D *v, int n)
  {
    ClipperLib::Paths paths(1);
    for (int i = 0; i < n; ++i) {
      // A flag on the very first vertex is ignored, because the first path already exists and a
      // new one would leave it empty.
      if (i > 0 && (v[i].flags & kVertexContourStart))
        paths.emplace_back();
      paths.back().push_back(
          {ClipperLib::cInt(std::lround(v[i].x * 1000)), ClipperLib::cInt(std::lround(v[i].y * 1000))});
    }
    return paths;
  }
};

// Registers the element kinds once per test binary and installs a cutter for one scope.
class cCutterScope {
public:
  // SetPolygonCutter() returns the cutter installed before, which the destructor puts back; nested
  // scopes therefore have to end in reverse order. The member cutter is declared ahead of old, so
  // it is already constructed when it is installed.
  cCutterScope() : old(SetPolygonCutter(&cutter)) {}
  ~cCutterScope() { SetPolygonCutter(old); }
  cClipperCutter cutter;

private:
  cPolygonCutter *old;
};

// The extent box of an element, under `outer` when given.
inline cBoundBox3D ExtentOf(cAtom &element, const cMatrix3D *outer = nullptr)
{
  cBoundBox3D box;
  element.ExtentPoints(outer, box);
  return box;
}

inline void ExpectBox(const cBoundBox3D &box, cVector3D low, cVector3D high, float tolerance = 1e-5f)
{
  // A fatal assertion returns from this helper only, which skips the comparisons on an empty box
  // while the calling test goes on.
  ASSERT_FALSE(box.empty);
  EXPECT_NEAR(box.minX, low.x, tolerance);
  EXPECT_NEAR(box.minY, low.y, tolerance);
  EXPECT_NEAR(box.minZ, low.z, tolerance);
  EXPECT_NEAR(box.maxX, high.x, tolerance);
  EXPECT_NEAR(box.maxY, high.y, tolerance);
  EXPECT_NEAR(box.maxZ, high.z, tolerance);
}

inline void EnsureRegistered()
{
  // The initialiser of a local static runs once, on the first call, so every test may call this
  // freely. The comma expression is there to give the registration a value to store.
  static const bool done = (RegisterElements3D(), true);
  (void)done;
}

} // namespace pointtest
