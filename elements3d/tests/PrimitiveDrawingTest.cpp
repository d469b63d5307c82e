// What each primitive sends to the drawing mode: primitives, vertex counts and normals per mode, against closed forms.
#include "PrimitiveTestSupport.h"

#include "ProgramSettings.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

using namespace primtest;

namespace {

// A clip matrix under which an element with the identity matrix has the given ScreenSize.
cMatrix3D ClipForScreenSize(double size)
{
  cMatrix3D clip;
  Matrix3DScale(clip, size / 2, size / 2, 1);
  return clip;
}

double Length(const float n[3]) { return std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]); }

bool HasLog(const cRecordingTrap &trap, const std::string &entry)
{
  for (const auto &line : trap.log)
    if (line == entry)
      return true;
  return false;
}

// Undirected edges of every polygon and triangle, keyed by their end points.
std::map<std::pair<std::tuple<double, double, double>, std::tuple<double, double, double>>, int>
EdgeUse(const cRecordingTrap &trap)
{
  std::map<std::pair<std::tuple<double, double, double>, std::tuple<double, double, double>>, int> use;
  for (const auto &p : trap.primitives) {
    const size_t n = p.vertices.size();
    for (size_t i = 0; i < n; ++i) {
      const auto &a = p.vertices[i], &b = p.vertices[(i + 1) % n];
      auto ka = std::make_tuple(a.x, a.y, a.z), kb = std::make_tuple(b.x, b.y, b.z);
      ++use[ka < kb ? std::make_pair(ka, kb) : std::make_pair(kb, ka)];
    }
  }
  return use;
}

} // namespace

// ---- box --------------------------------------------------------------------------------------------------

TEST(BoxDrawing, UnitBoxIsSixOutwardFacesWhenLitAndTwelveEdgesInLineModes)
{
  cRecordingTrap trap;
  cAtomBox box;
  box.UpdateFromMatrix();
  for (int mode : {kModeLit, kModePrimitiveCapture}) {
    cModeScope scope(mode, trap);
    trap.Clear();
    box.Draw(0);
    ASSERT_EQ(trap.Count("Polygon"), 6) << mode;
    ASSERT_EQ(trap.primitives.size(), 6u);
    for (const auto &face : trap.primitives) {
      ASSERT_EQ(face.vertices.size(), 4u);
      double centre[3] = {0, 0, 0};
      for (const auto &v : face.vertices) {
        EXPECT_TRUE(v.hasNormal);
        EXPECT_FLOAT_EQ(float(Length(v.n)), 1.0f);
        for (double c : {v.x, v.y, v.z})
          EXPECT_TRUE(c == 0 || c == 1);
        centre[0] += v.x / 4;
        centre[1] += v.y / 4;
        centre[2] += v.z / 4;
      }
      const float *n = face.vertices[0].n;
      EXPECT_DOUBLE_EQ(n[0] * (centre[0] - 0.5) + n[1] * (centre[1] - 0.5) + n[2] * (centre[2] - 0.5), 0.5);
    }
    EXPECT_EQ(trap.log.front(), "Material");
    EXPECT_EQ(trap.log.back(), "FrontFace CCW");
  }
  for (int mode : {0, 1, 2, 3, 4, 5, -1}) {
    cModeScope scope(mode, trap);
    trap.Clear();
    box.Draw(0);
    EXPECT_EQ(trap.Count("LineLoop"), 2) << mode;
    EXPECT_EQ(trap.Count("Lines"), 1) << mode;
    EXPECT_EQ(trap.VertexTotal(), 16u) << mode;
    EXPECT_EQ(trap.normals, 0) << mode;
  }
}

TEST(BoxDrawing, ChamferedBoxIsAClosedSurfaceOnlyWhileTheInsetIsBelowOneHalf)
{
  cRecordingTrap trap;
  cAtomBox box;
  box.m_matrix = MakeMatrix({1, 0, 0, 0, 2, 0, 0, 0, 3});
  box.m_flags = cAtomBox::kFlagChamfer;
  box.m_chamfer = 0.6f; // insets 0.6, 0.3, 0.2: the largest is not below 0.5
  box.UpdateFromMatrix();
  EXPECT_FLOAT_EQ(box.m_chamferUnit.x, 0.6f);
  EXPECT_FLOAT_EQ(box.m_chamferUnit.y, 0.3f);
  EXPECT_FLOAT_EQ(box.m_chamferUnit.z, 0.2f);
  {
    cModeScope scope(kModeLit, trap);
    box.Draw(0);
    EXPECT_EQ(trap.Count("Polygon"), 6);
  }
  box.m_chamfer = 0.4f; // insets 0.4, 0.2, 0.133
  box.UpdateFromMatrix();
  {
    cModeScope scope(kModeLit, trap);
    trap.Clear();
    box.Draw(0);
    EXPECT_EQ(trap.Count("Polygon"), 18); // six inset faces and twelve edge strips
    EXPECT_EQ(trap.Count("Triangles"), 8);
    // Every edge of every part is shared by exactly two parts: no gap, no overlap.
    for (const auto &[edge, count] : EdgeUse(trap))
      EXPECT_EQ(count, 2);
    // The inset face z = 0 comes first with the weighted normal (0, 0, -dz).
    const float dz = 3 / std::sqrt(14.0f);
    EXPECT_FLOAT_EQ(trap.primitives[0].vertices[0].n[2], -dz);
    EXPECT_FLOAT_EQ(trap.primitives[0].vertices[0].x, 0.4f);
  }
  {
    // Plain line mode: the chamfered faces as outlines; picking modes keep the unit cube's edges.
    cModeScope scope(0, trap);
    trap.Clear();
    box.Draw(0);
    EXPECT_EQ(trap.primitives.size(), 26u);
  }
  {
    cModeScope scope(4, trap);
    trap.Clear();
    box.Draw(0);
    EXPECT_EQ(trap.primitives.size(), 3u);
    EXPECT_EQ(trap.VertexTotal(), 16u);
  }
}

TEST(BoxDrawing, MirroredBoxReversesFrontFacesAndResetsThem)
{
  cRecordingTrap trap;
  cModeScope scope(kModeLit, trap);
  cAtomBox box;
  box.Transform3D(MakeMatrix({-1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_TRUE(box.m_mirrored);
  box.Draw(0);
  EXPECT_EQ(trap.log[1], "FrontFace CW");
  EXPECT_EQ(trap.log.back(), "FrontFace CCW");
}

TEST(BoxDrawing, TextureMappingsSetTheirPlanes)
{
  cRecordingTrap trap;
  cModeScope scope(kModeLit, trap);
  cAtomBox box;
  box.m_matrix = MakeMatrix({1, 0, 0, 0, 2, 0, 0, 0, 3});
  box.UpdateFromMatrix();
  box.material.SetTextureId(5);
  box.Draw(0);
  // Standard mapping: the box's sizes.
  EXPECT_TRUE(HasLog(trap, "Planes 1 0 0 1 ; 0 2 0 1"));
  EXPECT_TRUE(HasLog(trap, "Planes 0 0 3 1 ; 0 2 0 1"));
  EXPECT_TRUE(HasLog(trap, "Planes 1 0 0 1 ; 0 0 3 1"));
  trap.Clear();
  box.m_flags = cAtomBox::kFlagFitted;
  ProgramSettings().textureScale = 50;
  box.Draw(0);
  ProgramSettings().textureScale = 100;
  EXPECT_EQ(trap.log.front(), "Material aspect-free");
  EXPECT_TRUE(HasLog(trap, "Planes 50 0 0 0 ; 0 50 0 0"));
  EXPECT_TRUE(HasLog(trap, "Planes 0 0 50 0 ; 0 50 0 0"));
  // Without texture or effect the faces take no planes.
  trap.Clear();
  box.material.SetTextureId(0);
  box.Draw(0);
  for (const auto &line : trap.log)
    EXPECT_EQ(line.find("Planes"), std::string::npos);
}

// ---- sphere ----------------------------------------------------------------------------------------------

TEST(SphereDrawing, BandCountFollowsScreenSizeTimes150ClampedTo3And36)
{
  cRecordingTrap trap;
  cAtomSphere sphere;
  struct Case {
    double screenSize;
    int bands;
  } cases[] = {{0.01, 3}, {0.02, 3}, {0.1, 15}, {0.2, 30}, {1.0, 36}, {50.0, 36}};
  for (const Case &c : cases) {
    cModeScope scope(kModeLit, trap, ClipForScreenSize(c.screenSize));
    trap.Clear();
    ASSERT_NEAR(sphere.ScreenSize(), c.screenSize, 1e-6);
    sphere.Draw(0);
    ASSERT_EQ(trap.Count("TriangleStrip"), c.bands) << c.screenSize;
    for (const auto &strip : trap.primitives)
      EXPECT_EQ(strip.vertices.size(), size_t(2 * (c.bands + 1)));
  }
}

TEST(SphereDrawing, PrimitiveCaptureHas36BandsOnTheUnitSphereWithRadialNormals)
{
  cRecordingTrap trap;
  cAtomSphere sphere;
  cModeScope scope(kModePrimitiveCapture, trap, ClipForScreenSize(0.001));
  sphere.Draw(0);
  ASSERT_EQ(trap.Count("TriangleStrip"), 36);
  for (const auto &strip : trap.primitives) {
    ASSERT_EQ(strip.vertices.size(), 74u);
    for (const auto &v : strip.vertices) {
      EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1.0, 1e-12);
      EXPECT_NEAR(v.n[0], v.x, 1e-6);
      EXPECT_NEAR(v.n[1], v.y, 1e-6);
      EXPECT_NEAR(v.n[2], v.z, 1e-6);
    }
  }
  // The outline request turns the bands into quad strips without normals.
  trap.Clear();
  sphere.Draw(kDrawFlagOutlineCapture);
  EXPECT_EQ(trap.Count("QuadStrip"), 36);
  EXPECT_EQ(trap.normals, 0);
}

TEST(SphereDrawing, OutlineModesAreZeroOneFourAndFive)
{
  cRecordingTrap trap;
  cAtomSphere sphere;
  for (int mode : {0, 1, 2, 3, 4, 5, 6, 13}) {
    cModeScope scope(mode, trap);
    trap.Clear();
    sphere.Draw(0);
    const bool outlines = mode == 0 || mode == 1 || mode == 4 || mode == 5;
    EXPECT_EQ(trap.Count(outlines ? "QuadStrip" : "TriangleStrip"), 36) << mode;
    EXPECT_EQ(trap.normals > 0, !outlines) << mode;
  }
}

// ---- cylinder ------------------------------------------------------------------------------------------------

TEST(CylinderDrawing, LitModeAlwaysHas36RimEntriesClosingOnTheFirst)
{
  cRecordingTrap trap;
  cAtomCylinder cylinder;
  cModeScope scope(kModeLit, trap, ClipForScreenSize(0.0001));
  cylinder.Draw(0);
  ASSERT_EQ(trap.primitives.size(), 3u);
  EXPECT_EQ(trap.primitives[0].kind, "TriangleFan");
  EXPECT_EQ(trap.primitives[0].vertices.size(), 37u);
  EXPECT_EQ(trap.primitives[1].kind, "TriangleFan");
  EXPECT_EQ(trap.primitives[2].kind, "QuadStrip");
  const auto &side = trap.primitives[2].vertices;
  ASSERT_EQ(side.size(), 72u);
  for (size_t i = 0; i < side.size(); ++i) {
    const auto &v = side[i];
    EXPECT_EQ(v.y, i % 2 ? 1 : -1);
    EXPECT_NEAR(v.x * v.x + v.z * v.z, 1.0, 1e-6);
    EXPECT_NEAR(v.n[0], v.x, 1e-6); // radial normal
    EXPECT_EQ(v.n[1], 0);
  }
  EXPECT_NEAR(side.front().x, side[70].x, 1e-6); // the last rim entry repeats the first
  EXPECT_NEAR(side.front().z, side[70].z, 1e-6);
  // Cap normals point along -y and +y.
  EXPECT_EQ(trap.primitives[0].vertices[0].n[1], -1);
  EXPECT_EQ(trap.primitives[1].vertices[0].n[1], 1);
}

TEST(CylinderDrawing, CountFollowsScreenSizeOnlyFromMode11)
{
  cRecordingTrap trap;
  cAtomCylinder cylinder;
  for (auto [mode, expected] : {std::pair{10, 36}, std::pair{11, 20}, std::pair{12, 20}}) {
    cModeScope scope(mode, trap, ClipForScreenSize(0.05)); // 0.05 x 400 = 20
    trap.Clear();
    cylinder.Draw(0);
    EXPECT_EQ(trap.primitives.back().vertices.size(), size_t(2 * expected)) << mode;
  }
  {
    // n = 3: two distinct rim points, a flat two-sided shape.
    cModeScope scope(kModeTriangleCapture, trap, ClipForScreenSize(0.001));
    trap.Clear();
    cylinder.Draw(0);
    EXPECT_EQ(trap.primitives.back().vertices.size(), 6u);
  }
}

TEST(CylinderDrawing, LineModesAndOutlineCapture)
{
  cRecordingTrap trap;
  cAtomCylinder cylinder;
  {
    cModeScope scope(0, trap);
    cylinder.Draw(0);
    EXPECT_EQ(trap.Count("LineLoop"), 2);
    EXPECT_EQ(trap.Count("Lines"), 1);
    EXPECT_EQ(trap.VertexTotal(), 4u * 36);
    EXPECT_EQ(trap.normals, 0);
  }
  {
    cModeScope scope(kModePrimitiveCapture, trap, ClipForScreenSize(1));
    trap.Clear();
    cylinder.Draw(kDrawFlagOutlineCapture);
    EXPECT_EQ(trap.Count("Polygon"), 2);
    EXPECT_EQ(trap.Count("QuadStrip"), 1);
  }
}

// ---- arc ----------------------------------------------------------------------------------------------------

TEST(ArcDrawing, FullArcEmitsNRimPointsAndNoEndPoint)
{
  cRecordingTrap trap;
  cAtomArc3D arc;
  cModeScope scope(0, trap, ClipForScreenSize(1)); // 275: 32 segments
  arc.Draw(0);
  ASSERT_EQ(trap.primitives.size(), 1u);
  EXPECT_EQ(trap.primitives[0].kind, "Contour");
  ASSERT_EQ(trap.primitives[0].vertices.size(), 32u);
  for (size_t i = 0; i < 32; ++i) {
    const auto &v = trap.primitives[0].vertices[i];
    EXPECT_NEAR(v.x, std::cos(i * kTwoPi / 32), 1e-6);
    EXPECT_NEAR(v.y, std::sin(i * kTwoPi / 32), 1e-6);
  }
}

TEST(ArcDrawing, SectorsAreContoursFromTheCentreBelowHalfATurnAndFansAbove)
{
  cRecordingTrap trap;
  cAtomArc3D arc;
  arc.m_flags = cAtomArc3D::kFlagSector;
  cModeScope scope(kModeLit, trap, ClipForScreenSize(1));
  arc.m_u1 = 3.0f;
  arc.Draw(0);
  ASSERT_EQ(trap.primitives.size(), 1u);
  EXPECT_EQ(trap.primitives[0].kind, "Contour");
  EXPECT_EQ(trap.primitives[0].vertices.front().x, 0);
  EXPECT_EQ(trap.primitives[0].vertices.front().y, 0);
  // Centre, start, 14 steps below 3.0 - half a step, end: no centre again at the end.
  EXPECT_EQ(trap.primitives[0].vertices.size(), 17u);
  EXPECT_NEAR(trap.primitives[0].vertices.back().x, std::cos(3.0), 1e-6);
  EXPECT_EQ(trap.log, (std::vector<std::string>{"TwoSided on", "FrontFace CCW", "Material", "Planes 1 0 0 0 ; 0 1 0 0",
                                                "TwoSided off"}));
  trap.Clear();
  arc.m_u1 = 3.2f;
  arc.Draw(0);
  EXPECT_EQ(trap.primitives[0].kind, "TriangleFan");
  // In line modes the sector closes at its centre after the end point.
  cModeScope lines(0, trap, ClipForScreenSize(1));
  trap.Clear();
  arc.Draw(0);
  EXPECT_EQ(trap.primitives[0].vertices.back().x, 0);
  EXPECT_NEAR(trap.primitives[0].vertices[trap.primitives[0].vertices.size() - 2].x, std::cos(3.2f), 1e-6);
}

// Mirrored, the disc keeps its normal (the matrix carries it to the side the face turns to) and
// declares clockwise front faces for its drawing only.
TEST(ArcDrawing, MirroredArcDeclaresClockwiseFrontFaces)
{
  cRecordingTrap trap;
  cModeScope scope(kModeLit, trap);
  cAtomArc3D arc;
  arc.Transform3D(MakeMatrix({1, 0, 0, 0, -1, 0, 0, 0, 1}));
  EXPECT_TRUE(arc.m_mirrored);
  arc.Draw(0);
  EXPECT_EQ(trap.primitives[0].vertices[0].n[2], 1);
  ASSERT_FALSE(trap.log.empty());
  EXPECT_NE(std::find(trap.log.begin(), trap.log.end(), "FrontFace CW"), trap.log.end());
  EXPECT_EQ(trap.log.back(), "FrontFace CCW");
}

// ---- cone --------------------------------------------------------------------------------------------------

TEST(ConeDrawing, FullFrustumHasBothCapsAndASideThatClosesOnItsFirstEntryOnce)
{
  cRecordingTrap trap;
  cAtomCone3D cone;
  cModeScope scope(kModeLit, trap, ClipForScreenSize(1)); // 150: 32 segments
  cone.Draw(0);
  ASSERT_EQ(trap.primitives.size(), 3u);
  EXPECT_EQ(trap.primitives[0].kind, "TriangleFan");
  EXPECT_EQ(trap.primitives[0].vertices.size(), 32u);
  EXPECT_EQ(trap.primitives[0].vertices[0].n[2], -1);
  EXPECT_EQ(trap.primitives[1].vertices.size(), 32u);
  EXPECT_EQ(trap.primitives[1].vertices[0].z, 1);
  EXPECT_EQ(trap.primitives[2].kind, "QuadStrip");
  // P0 .. P31, then P32 = P0: no segment drawn twice (the seam's edges belong to two faces only).
  EXPECT_EQ(trap.primitives[2].vertices.size(), 2u * 33);
  for (const auto &v : trap.primitives[2].vertices) {
    EXPECT_NEAR(Length(v.n), 1.0, 1e-6);
    EXPECT_NEAR(v.n[2], 0, 1e-6); // a cylinder's side normals are radial
  }
}

// Every side normal is a unit vector perpendicular to the slant (the rim point to the top point
// above it) and to the rim's tangent, pointing away from the axis: cylinders, frusta narrowing and
// widening, pointed cones (their fan and its apex included), full and cut sweeps.
TEST(ConeDrawing, SideNormalsArePerpendicularToTheSlant)
{
  for (float ratio : {1.0f, 0.5f, 0.0f, 2.0f}) {
    for (float sweep : {float(2 * kPi), float(kPi / 2)}) {
      cRecordingTrap trap;
      cModeScope scope(kModeLit, trap, ClipForScreenSize(1));
      cAtomCone3D cone;
      cone.m_kr2 = ratio;
      cone.m_u1 = sweep;
      cone.m_flags = cAtomCone3D::kFlagNoTop | cAtomCone3D::kFlagNoBottom;
      cone.Draw(0);
      ASSERT_FALSE(trap.primitives.empty());
      const RecordedPrimitive &side = trap.primitives.front();
      ASSERT_EQ(side.kind, ratio > 0 ? "QuadStrip" : "TriangleFan");
      int checked = 0;
      for (const RecordedVertex &v : side.vertices) {
        ASSERT_TRUE(v.hasNormal) << ratio;
        // The rim point (z = 0) below this vertex, or the apex's first rim entry (1, 0, 0).
        double rx = v.x, ry = v.y;
        if (v.z == 1) {
          if (ratio == 0) {
            rx = 1, ry = 0;
          } else {
            rx /= ratio, ry /= ratio;
          }
        }
        const double slant[3] = {(ratio - 1) * rx, (ratio - 1) * ry, 1};
        const double tangent[3] = {-ry, rx, 0};
        const float *n = v.n;
        SCOPED_TRACE(::testing::Message() << "ratio " << ratio << " sweep " << sweep << " at " << rx << ", " << ry);
        EXPECT_NEAR(Length(n), 1.0, 1e-6);
        EXPECT_NEAR(n[0] * slant[0] + n[1] * slant[1] + n[2] * slant[2], 0, 2e-6);
        EXPECT_NEAR(n[0] * tangent[0] + n[1] * tangent[1], 0, 2e-6);
        EXPECT_GT(n[0] * rx + n[1] * ry, 0); // outward
        // The closed form: (cos a, sin a, 1 - ratio) normalised.
        const double k = 1 / std::sqrt(1 + (1 - ratio) * (1 - ratio));
        EXPECT_NEAR(n[2], (1 - ratio) * k, 2e-6);
        ++checked;
      }
      EXPECT_GT(checked, 4);
    }
  }
}

TEST(ConeDrawing, PointedConeAndFaceFlags)
{
  cRecordingTrap trap;
  cModeScope scope(kModeLit, trap, ClipForScreenSize(1));
  cAtomCone3D cone;
  cone.m_kr2 = 0;
  cone.Draw(0);
  ASSERT_EQ(trap.primitives.size(), 2u); // no top face
  EXPECT_EQ(trap.primitives[1].kind, "TriangleFan");
  EXPECT_EQ(trap.primitives[1].vertices.front().z, 1); // the apex
  EXPECT_EQ(trap.primitives[1].vertices.size(), 1u + 33);
  trap.Clear();
  cone.m_kr2 = 0.5f;
  cone.m_flags = cAtomCone3D::kFlagNoTop | cAtomCone3D::kFlagNoBottom;
  cone.Draw(0);
  ASSERT_EQ(trap.primitives.size(), 1u);
  EXPECT_EQ(trap.primitives[0].kind, "QuadStrip");
}

TEST(ConeDrawing, CutSweepsGetPlanarCutFaces)
{
  cRecordingTrap trap;
  cModeScope scope(kModeLit, trap, ClipForScreenSize(1));
  cAtomCone3D cone;
  cone.m_u1 = float(kPi);
  cone.Draw(0);
  ASSERT_EQ(trap.primitives.back().kind, "Quads");
  // A segment: one face from the end rim (-1, 0) back to the start (1, 0), in the plane y = 0.
  ASSERT_EQ(trap.primitives.back().vertices.size(), 4u);
  for (const auto &v : trap.primitives.back().vertices) {
    EXPECT_NEAR(v.y, 0, 1e-6);
    EXPECT_NEAR(std::fabs(v.n[1]), 1, 1e-6);
  }
  trap.Clear();
  cone.m_u1 = float(kPi / 2);
  cone.m_flags = cAtomCone3D::kFlagConeSector;
  cone.Draw(0);
  // A sector: end to axis (plane x = 0) and axis to start (plane y = 0).
  const auto &cut = trap.primitives.back().vertices;
  ASSERT_EQ(cut.size(), 8u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(cut[i].x, 0, 1e-6);
    EXPECT_NEAR(cut[4 + i].y, 0, 1e-6);
  }
}

TEST(ConeDrawing, FullConeIgnoresTheSectorBitAndCaptureDrawsOutlines)
{
  cRecordingTrap plain, withBit;
  cModeScope scope(kModeLit, plain, ClipForScreenSize(1));
  cAtomCone3D cone;
  cone.Draw(0);
  CurrentTrap = &withBit;
  cone.m_flags = cAtomCone3D::kFlagConeSector;
  cone.Draw(0);
  ASSERT_EQ(plain.VertexTotal(), withBit.VertexTotal());
  for (size_t p = 0; p < plain.primitives.size(); ++p)
    for (size_t i = 0; i < plain.primitives[p].vertices.size(); ++i)
      EXPECT_EQ(plain.primitives[p].vertices[i].x, withBit.primitives[p].vertices[i].x);
  cRecordingTrap capture;
  cModeScope captureScope(kModePrimitiveCapture, capture);
  cone.m_flags = 0;
  cone.Draw(0);
  EXPECT_EQ(capture.Count("Contour"), 2);
  EXPECT_EQ(capture.Count("QuadStrip"), 1);
  EXPECT_EQ(capture.primitives[0].vertices.size(), 32u); // mode 12: 32 whatever the size
  EXPECT_EQ(capture.normals, 0);
}

// ---- torus ------------------------------------------------------------------------------------------------------

TEST(TorusDrawing, CaptureUses16TubeSegmentsAnd32StripsOnTheTorusSurface)
{
  cRecordingTrap trap;
  cAtomTorus3D torus;
  torus.m_tubeRadius = 0.25f;
  cModeScope scope(kModePrimitiveCapture, trap, ClipForScreenSize(0.001));
  torus.Draw(0);
  ASSERT_EQ(trap.Count("TriangleStrip"), 32);
  for (const auto &strip : trap.primitives) {
    ASSERT_EQ(strip.vertices.size(), 34u);
    for (const auto &v : strip.vertices) {
      const double ring = std::sqrt(v.x * v.x + v.y * v.y) - 1.0;
      EXPECT_NEAR(ring * ring + v.z * v.z, 0.0625, 1e-6);
      EXPECT_NEAR(Length(v.n), 1.0, 1e-6);
      // The normal points from the tube's centre circle to the vertex.
      const double scale = 1.0 / std::sqrt(v.x * v.x + v.y * v.y);
      EXPECT_NEAR(v.n[2], v.z / 0.25, 1e-5);
      EXPECT_NEAR(v.n[0], (v.x - v.x * scale) / 0.25, 1e-5);
    }
  }
  trap.Clear();
  torus.Draw(kDrawFlagOutlineCapture);
  EXPECT_EQ(trap.Count("QuadStrip"), 32);
}

TEST(TorusDrawing, CountsDropInBoundsModeAndFollowScreenSize)
{
  cRecordingTrap trap;
  cAtomTorus3D torus;
  {
    cModeScope scope(kModeBounds, trap, ClipForScreenSize(10));
    torus.Draw(0);
    EXPECT_EQ(trap.Count("QuadStrip"), 16);
    EXPECT_EQ(trap.primitives[0].vertices.size(), 18u);
  }
  {
    // ScreenSize 0.011 x (1 + 0.1) x 100 = 1.2: three tube segments, six strips.
    cModeScope scope(kModeLit, trap, ClipForScreenSize(0.01 * 1.1));
    trap.Clear();
    torus.Draw(0);
    EXPECT_EQ(trap.Count("TriangleStrip"), 6);
  }
  {
    // 0.05 x 1.1 x 100 = 5.5: five tube segments, ten strips.
    cModeScope scope(kModeLit, trap, ClipForScreenSize(0.05));
    trap.Clear();
    torus.Draw(0);
    EXPECT_EQ(trap.Count("TriangleStrip"), 10);
  }
}
