// The stored drawing of the walls element in the shaded screen modes: the same triangles, materials
// and texture planes as the live drawing, after every kind of change, and only the touched pieces
// recorded again.
#include "PointElementTestSupport.h"

#include "ProgramSettings.h"
#include "WallsDrawCache.h"
#include "cAtomBox.h"
#include "cAtomWalls3D.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace pointtest;

namespace {

constexpr int32_t kLit = 6, kLitSubdivided = 7;

// Collects every filled triangle an element sends, from primitives, general polygons and vertex
// arrays alike, in the space of the mode's matrix, with the materials (each once per run) and the
// texture planes carried into that space.
class cSpyTrap : public cGlMatrix {
public:
  using Tri = std::array<double, 9>;

  void BeginMode() override { ResetMatrix(false); }
  void EndMode() override {}
  bool BeginElement(cAtom *) override { return true; }
  void BeginLineLoop() override { Open(-1); }
  void BeginPoints() override { Open(-1); }
  void BeginLines() override { Open(-1); }
  void BeginLineStrip() override { Open(-1); }
  void BeginTriangles() override { Open(4); }
  void BeginTriangleFan() override { Open(6); }
  void BeginTriangleStrip() override { Open(5); }
  void BeginQuadStrip() override { Open(5); }
  void BeginQuads() override { Open(7); }
  void BeginPolygon() override { Open(6); }
  void BeginContour() override
  {
    if (kind != 9)
      Open(9);
    nextContour = true;
  }
  void End() override
  {
    Flush();
    kind = -1;
  }
  void DrawArrays(int32_t k, int32_t first, int32_t count) override
  {
    Open(k);
    for (int32_t i = 0; i < count; ++i)
      ArrayVertex(int64_t(first) + i);
    End();
  }
  void Vertex3d(double x, double y, double z, bool newContour) override
  {
    TrapVertex v;
    TransformVertex(x, y, z, 0, v);
    v.flags = (newContour || nextContour) && !points.empty() ? kTrapVertexContourStart : 0;
    nextContour = false;
    points.push_back(v);
  }
  void SetMaterial(const cColor3D *m, bool) override
  {
    material = m;
    if (materials.empty() || materials.back() != m)
      materials.push_back(m);
  }
  void SetTexGenPlanes(const float *s, const float *t) override
  {
    cGlMatrix::SetTexGenPlanes(s, t);
    if (s && t && material && material->GetTextureId() != 0)
      planes.push_back({carriedPlanes[0].x, carriedPlanes[0].y, carriedPlanes[0].z, carriedPlanes[0].w,
                        carriedPlanes[1].x, carriedPlanes[1].y, carriedPlanes[1].z, carriedPlanes[1].w});
  }
  void Color(double, double, double) override {}
  void SetTwoSided(bool) override {}
  void SetFrontFaceCW(bool) override {}
  void LineWidth(float) override {}

  // The triangles rounded and sorted, each starting at its smallest vertex (winding kept).
  std::vector<Tri> Sorted() const
  {
    std::vector<Tri> out;
    for (Tri t : triangles) {
      for (double &v : t)
        v = std::round(v * 1000) / 1000;
      int first = 0;
      for (int k = 1; k < 3; ++k)
        if (std::lexicographical_compare(t.begin() + 3 * k, t.begin() + 3 * k + 3, t.begin() + 3 * first,
                                         t.begin() + 3 * first + 3))
          first = k;
      Tri r;
      for (int k = 0; k < 3; ++k)
        std::copy(t.begin() + 3 * ((first + k) % 3), t.begin() + 3 * ((first + k) % 3) + 3, r.begin() + 3 * k);
      out.push_back(r);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  std::vector<Tri> triangles;
  std::vector<const cColor3D *> materials;
  std::vector<std::array<double, 8>> planes;

private:
  void Open(int32_t k)
  {
    Flush();
    kind = k;
  }
  void Add(const TrapVertex &a, const TrapVertex &b, const TrapVertex &c)
  {
    triangles.push_back({a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z});
  }
  void Flush()
  {
    const size_t n = points.size();
    if (kind == 4)
      for (size_t i = 0; i + 2 < n; i += 3)
        Add(points[i], points[i + 1], points[i + 2]);
    else if (kind == 6)
      for (size_t i = 2; i < n; ++i)
        Add(points[0], points[i - 1], points[i]);
    else if (kind == 5)
      for (size_t i = 2; i < n; ++i)
        i % 2 ? Add(points[i - 1], points[i - 2], points[i]) : Add(points[i - 2], points[i - 1], points[i]);
    else if (kind == 7)
      for (size_t i = 0; i + 3 < n; i += 4) {
        Add(points[i], points[i + 1], points[i + 2]);
        Add(points[i], points[i + 2], points[i + 3]);
      }
    else if (kind == 9) {
      cTrapVertexStore &store = TrapVertices();
      for (size_t i = 0; i < n; ++i)
        store.At(int32_t(i)) = points[i];
      cPolygTess tess;
      tess.Tessellate(int32_t(n));
      tess.ForEachTriangle([&](int32_t a, int32_t b, int32_t c) { Add(store.At(a), store.At(b), store.At(c)); });
    }
    points.clear();
  }
  int32_t kind = -1;
  bool nextContour = false;
  const cColor3D *material = nullptr;
  std::vector<TrapVertex> points;
};

// Draws through `trap` as the installed object of `mode` (the stored drawing applies) or, with
// `live`, as a stand-in that is not the mode's object (the element draws itself).
void Draw(cAtomWalls3D &walls, cSpyTrap &trap, int32_t mode, bool live)
{
  cGlTrapCall *installed = live ? nullptr : RegisterDrawMode(mode, &trap);
  {
    cModeScope scope(mode, trap);
    walls.Draw(0);
  }
  if (!live)
    RegisterDrawMode(mode, installed);
}

WallOpening Opening(int32_t segment, float position, float sill, float width, float height, bool dressed,
                    int32_t flags = 0)
{
  WallOpening o;
  o.segment = segment;
  o.position = position;
  o.sill = sill;
  o.width = width;
  o.height = height;
  o.flags = flags;
  if (dressed)
    o.dressing = std::make_unique<cAtomBox>();
  return o;
}

// A closed octagon-like ring of eight walls with a gap, a door dressed as a mirrored box, a window
// and a centred dressing.
std::unique_ptr<cAtomWalls3D> Ring()
{
  EnsureRegistered();
  auto walls = std::make_unique<cAtomWalls3D>();
  const float xz[8][2] = {{0, 0}, {400, 0}, {600, 150}, {600, 450}, {400, 600}, {0, 600}, {-150, 450}, {-150, 150}};
  for (const auto &p : xz)
    walls->outline.push_back(cVertex2D{p[0], p[1], 0, 0});
  walls->outline[5].flags = kWallGap;
  walls->flags = cAtomWalls3D::kClosed;
  walls->PrependOpening(Opening(0, 50, 0, 90, 210, true, WallOpening::kMirrored));
  walls->PrependOpening(Opening(2, 100, 90, 120, 100, false));
  walls->PrependOpening(Opening(3, 60, 80, 100, 120, true, WallOpening::kCentred));
  Matrix3DTranslate(walls->placement, 10, 20, 30);
  return walls;
}

size_t Recordings(const cAtomWalls3D &walls) { return walls.DrawCache() ? walls.DrawCache()->Recordings() : 0; }

} // namespace

TEST(WallsDrawCache, StoredDrawingMatchesTheLiveOneAfterEveryChange)
{
  struct Change {
    const char *what;
    void (*apply)(cAtomWalls3D &);
  } changes[] = {
      {"nothing", [](cAtomWalls3D &) {}},
      {"a corner moved", [](cAtomWalls3D &w) { w.outline[2].x += 35; }},
      {"an opening widened", [](cAtomWalls3D &w) { w.openings.front().width += 20; }},
      {"an opening added", [](cAtomWalls3D &w) { w.PrependOpening(Opening(6, 20, 0, 80, 200, true)); }},
      {"the gap closed", [](cAtomWalls3D &w) { w.outline[5].flags = 0; }},
      {"a gap at the first segment", [](cAtomWalls3D &w) { w.outline[0].flags = kWallGap; }},
      {"reveals in the second material", [](cAtomWalls3D &w) { w.flags &= ~cAtomWalls3D::kOneMaterial; }},
      {"height and thickness", [](cAtomWalls3D &w) { w.height = 180, w.thickness = -30; }},
      {"opened", [](cAtomWalls3D &w) { w.flags &= ~cAtomWalls3D::kClosed; }},
      {"textured", [](cAtomWalls3D &w) { w.material.SetTextureId(7); }},
  };
  ProgramSettings().renderingQualityMask |= kQualityNoSubdivision; // the live drawing does not split
  for (int32_t mode : {kLit, kLitSubdivided}) {
    // One element through every change, so each drawing can only be right when the stored one
    // followed the change.
    auto walls = Ring();
    walls->second.SetRGBA(0.5f, 0.2f, 0.1f, 1);
    for (const Change &change : changes) {
      SCOPED_TRACE(change.what);
      change.apply(*walls);
      cSpyTrap live, stored;
      Draw(*walls, live, mode, true);
      Draw(*walls, stored, mode, false);
      ASSERT_GT(live.triangles.size(), 100u);
      EXPECT_EQ(live.Sorted(), stored.Sorted());
      EXPECT_EQ(live.materials, stored.materials);
      ASSERT_EQ(live.planes.size(), stored.planes.size());
      for (size_t i = 0; i < live.planes.size(); ++i)
        for (int k = 0; k < 8; ++k)
          EXPECT_NEAR(live.planes[i][size_t(k)], stored.planes[i][size_t(k)], 1e-6);
    }
  }
  ProgramSettings().renderingQualityMask &= ~kQualityNoSubdivision;
}

TEST(WallsDrawCache, OnlyTheTouchedPiecesAreRecordedAgain)
{
  auto walls = Ring();
  cSpyTrap trap;
  Draw(*walls, trap, kLit, false);
  const size_t pieces = walls->DrawCache()->PieceCount();
  EXPECT_EQ(pieces, 9u); // eight segments and the top
  EXPECT_EQ(Recordings(*walls), pieces);
  struct Step {
    const char *what;
    void (*apply)(cAtomWalls3D &);
    size_t recorded;
  } steps[] = {
      {"nothing changed", [](cAtomWalls3D &) {}, 0},
      {"moved as a whole", [](cAtomWalls3D &w) { Matrix3DTranslate(w.placement, 5, 0, 5); }, 0},
      // Vertex 2 moved along segment 2 turns segments 1 and 2 about vertex 1 only: the inner
      // corners 1 and 2 move, so segments 0 to 2 and the top.
      {"one corner moved", [](cAtomWalls3D &w) { w.outline[2].y += 10; }, 4},
      {"one opening resized", [](cAtomWalls3D &w) { w.openings.back().height -= 10; }, 1},
      {"a dressing edited in place", [](cAtomWalls3D &w) { w.DrawingChanged(); }, 9},
      {"the height", [](cAtomWalls3D &w) { w.height += 1; }, 9},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    const size_t before = Recordings(*walls);
    step.apply(*walls);
    cSpyTrap again;
    Draw(*walls, again, kLit, false);
    EXPECT_EQ(Recordings(*walls) - before, step.recorded);
  }
  // Another mode records everything again; ReleaseGL drops the stored drawing.
  const size_t before = Recordings(*walls);
  cSpyTrap lit;
  Draw(*walls, lit, kLitSubdivided, false);
  EXPECT_EQ(Recordings(*walls) - before, pieces);
  walls->ReleaseGL();
  EXPECT_EQ(walls->DrawCache(), nullptr);
}

TEST(WallsDrawCache, SubdividingModeStoresTrianglesSplitBelowTheLimit)
{
  auto walls = Ring();
  cProgramSettings &settings = ProgramSettings();
  const cProgramSettings saved = settings;
  settings.renderingQualityMask &= ~kQualityNoSubdivision;
  settings.tesselMaxDim = 10; // x 10 above centimetres: 100 (eight levels bring every edge below it)
  settings.units = 2;
  cSpyTrap whole, split;
  Draw(*walls, whole, kLit, false);
  Draw(*walls, split, kLitSubdivided, false);
  settings = saved;
  auto area = [](const std::vector<cSpyTrap::Tri> &tris) {
    double sum = 0;
    for (const auto &t : tris) {
      const double u[3] = {t[3] - t[0], t[4] - t[1], t[5] - t[2]}, v[3] = {t[6] - t[0], t[7] - t[1], t[8] - t[2]};
      sum += std::hypot(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]) / 2;
    }
    return sum;
  };
  EXPECT_GT(split.triangles.size(), 4 * whole.triangles.size());
  EXPECT_NEAR(area(split.triangles), area(whole.triangles), 1e-6 * area(whole.triangles));
  // The faces and the top (general polygons) are split below the limit; what keeps a longer edge
  // is a convex polygon or a dressing's face, drawn whole in both modes.
  const std::vector<cSpyTrap::Tri> kept = whole.Sorted();
  size_t longEdged = 0;
  for (const auto &t : split.Sorted()) {
    bool longEdge = false;
    for (int k = 0; k < 3; ++k) {
      const int j = (k + 1) % 3;
      longEdge |= std::fabs(t[3 * k] - t[3 * j]) + std::fabs(t[3 * k + 1] - t[3 * j + 1]) +
                      std::fabs(t[3 * k + 2] - t[3 * j + 2]) >=
                  100 + 1e-3;
    }
    if (longEdge) {
      ++longEdged;
      EXPECT_TRUE(std::binary_search(kept.begin(), kept.end(), t));
    }
  }
  EXPECT_GT(longEdged, 0u);
}
