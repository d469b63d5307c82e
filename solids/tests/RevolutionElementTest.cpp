// The solid of revolution: creation from a profile and its axis (the frame keeps the drawn
// profile in place), strips and texture coordinates, the faceted volume, closure of full turns,
// points, extent, inversion, records (hostile and older ones) and edit.
#include "AtomStream.h"
#include "ElementRecording.h"
#include "RecordBytes.h"
#include "SolidsServices.h"
#include "cAtomRota3D1.h"
#include "UserMessages.h"
#include "cMemArc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace tubetest;

const double kPi = 3.14159265358979323846;

cVertex3D V(float x, float y, float z, uint16_t flags = 0)
{
  return cVertex3D{x, y, z, flags, 0};
}

std::unique_ptr<cAtomRota3D1> Make(const std::vector<cVertex3D> &points, int32_t faces, double angle)
{
  return std::unique_ptr<cAtomRota3D1>(
      cAtomRota3D1::CreateFromProfile(int32_t(points.size()), points.data(), faces, angle));
}

// A vase profile in the XY plane right of the vertical axis, its ends on the axis, then the axis.
std::vector<cVertex3D> Vase()
{
  return {V(0, 0, 0), V(2, 0, 0), V(3, 2, 0), V(1.5f, 4, 0), V(2, 6, 0), V(0, 6, 0), V(0, 0, 0), V(0, 1, 0)};
}

// Area and centroid distance from the Y axis of the closed polygon of the profile points (x, y).
void AreaAndCentroid(const std::vector<cVertex2D> &p, double &area, double &cx)
{
  double a = 0, sx = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const cVertex2D &u = p[i], &v = p[(i + 1) % p.size()];
    const double cross = double(u.x) * v.y - double(v.x) * u.y;
    a += cross;
    sx += (double(u.x) + v.x) * cross;
  }
  area = std::fabs(a / 2);
  cx = std::fabs(sx / (3 * a));
}

P3 Of(const cVertex3D &v)
{
  return {v.x, v.y, v.z};
}

// Distance of p from the line through a along the unit direction d, and its position along it.
void AxisCoordinates(P3 p, P3 a, P3 d, double &radius, double &along)
{
  const P3 q = Sub(p, a);
  along = Dot(q, d);
  radius = Len(Sub(q, {along * d[0], along * d[1], along * d[2]}));
}

// ---- creation ------------------------------------------------------------------------------------

TEST(RevolutionElement, CreationChecksCountsFacesAngleAndFlatness)
{
  std::vector<cVertex3D> band{V(1, 0, 0), V(1, 2, 0), V(0, 0, 0), V(0, 1, 0)};
  auto solid = Make(band, 18, kPi);
  ASSERT_NE(solid, nullptr) << "2 profile points and the axis: the smallest solid";
  EXPECT_EQ(solid->profile.size(), 2u);
  EXPECT_EQ(Make({V(1, 0, 0), V(0, 0, 0), V(0, 1, 0)}, 18, kPi), nullptr);
  EXPECT_EQ(Make(band, 2, kPi), nullptr);
  EXPECT_EQ(Make(band, 18, 1e-8), nullptr);
  EXPECT_EQ(Make(band, 18, std::nan("")), nullptr);
  EXPECT_EQ(Make(band, 18, 10.0)->sweep, 6.2831855f);

  auto zigzag = [](int n) {
    std::vector<cVertex3D> p;
    for (int i = 0; i < n - 2; ++i)
      p.push_back(V(1.0f + (i % 2), float(i) * 0.01f, 0));
    p.push_back(V(0, 0, 0));
    p.push_back(V(0, 1, 0));
    return p;
  };
  EXPECT_NE(Make(zigzag(512), 18, kPi), nullptr);
  EXPECT_EQ(Make(zigzag(513), 18, kPi), nullptr);

  // A point off the plane: 0.2 accepted, 0.21 refused on either side. Its neighbours share their
  // x and y, so the lifted point leaves the fitted plane at z = 0.
  for (float off : {0.2f, -0.2f, 0.21f, -0.21f}) {
    const std::vector<cVertex3D> p{V(1, 0, 0), V(2, 1, off), V(1, 0, 0), V(1, 3, 0), V(0, 0, 0), V(0, 1, 0)};
    EXPECT_EQ(Make(p, 18, kPi) != nullptr, std::fabs(off) <= 0.2f) << off;
  }
}

TEST(RevolutionElement, ProfileKeepsItsDrawnPlaceInAnyVerticalOrFloorPlane)
{
  const double c = std::sqrt(0.5);
  struct Case {
    const char *what;
    std::vector<cVertex3D> points; // profile then axis
  } cases[] = {
      {"XY plane, vertical axis", {V(2, 0, 0), V(3, 2, 0), V(1, 4, 0), V(0, 0, 0), V(0, 5, 0)}},
      {"YZ plane, vertical axis", {V(0, 0, 2), V(0, 2, 3), V(0, 4, 1), V(0, 0, 0), V(0, 5, 0)}},
      {"vertical plane at 45°",
       {V(float(2 * c), 0, float(2 * c)), V(float(3 * c), 2, float(3 * c)), V(float(c), 4, float(c)), V(0, 0, 0),
        V(0, 5, 0)}},
      {"floor, axis along X", {V(0, 0, 2), V(2, 0, 3), V(4, 0, 1), V(0, 0, 0), V(5, 0, 0)}},
      {"tilted axis off the origin", {V(5, 1, 1), V(6, 3, 1), V(4, 5, 1), V(3, 1, 1), V(4, 4, 1)}},
  };
  for (const Case &k : cases) {
    const size_t n = k.points.size() - 2;
    auto solid = Make(k.points, 12, 2 * kPi);
    ASSERT_NE(solid, nullptr) << k.what;
    ASSERT_EQ(solid->profile.size(), n) << k.what;
    for (size_t i = 0; i < n; ++i) {
      cVertex3D v;
      solid->GetVertex(int32_t(i), &v);
      EXPECT_NEAR(Len(Sub(Of(v), Of(k.points[i]))), 0, 1e-5) << k.what << ", point " << i;
    }
    // Every drawn vertex keeps its profile point's distance from the axis and place along it.
    const P3 a = Of(k.points[n]), b = Of(k.points[n + 1]);
    P3 d = Sub(b, a);
    const double l = Len(d);
    d = {d[0] / l, d[1] / l, d[2] / l};
    std::vector<std::pair<double, double>> expected;
    for (size_t i = 0; i < n; ++i) {
      double r, s;
      AxisCoordinates(Of(k.points[i]), a, d, r, s);
      expected.push_back({r, s});
    }
    Recording rec;
    solid->Draw(0);
    ASSERT_EQ(rec.trap.Count(Kind::kQuadStrip), 12) << k.what;
    for (const P3 &p : rec.trap.Vertices()) {
      double r, s;
      AxisCoordinates(p, a, d, r, s);
      bool found = false;
      for (const auto &[er, es] : expected)
        found |= std::fabs(er - r) < 1e-4 && std::fabs(es - s) < 1e-4;
      EXPECT_TRUE(found) << k.what << ": a vertex at radius " << r << ", along " << s;
    }
  }
}

// ---- drawing --------------------------------------------------------------------------------------

TEST(RevolutionElement, StripsPerFacesAndSweepWithTheLastSpanningAtMostOneAndAHalfSteps)
{
  std::vector<cVertex3D> band{V(1, 0, 0), V(1, 2, 0), V(0, 0, 0), V(0, 1, 0)};
  struct Case {
    int32_t faces;
    double degrees;
    int strips;
  } cases[] = {{36, 360, 36}, {3, 100, 1}, {3, 360, 3}, {4, 300, 3}, {8, 200, 4}, {72, 45, 9}};
  for (const Case &c : cases) {
    auto solid = Make(band, c.faces, c.degrees * kPi / 180);
    Recording r(7);
    solid->material.SetTextureId(2);
    solid->Draw(0);
    ASSERT_EQ(r.trap.Count(Kind::kQuadStrip), c.strips) << c.faces << " faces, " << c.degrees << "°";
    // The last ring lies at the sweep; u runs 100·t/2π without a jump between strips.
    const Primitive &last = r.trap.primitives.back();
    const P3 end = last.vertices[1];
    EXPECT_NEAR(std::atan2(-end[2], end[0]), std::remainder(double(solid->sweep), 2 * kPi), 1e-5);
    double u = 0;
    for (const Primitive &p : r.trap.primitives) {
      EXPECT_NEAR(p.tex[0][0], u, 1e-4);
      u = p.tex[1][0];
    }
    EXPECT_NEAR(u, 100 * solid->sweep / (2 * kPi), 1e-4);
  }
}

TEST(RevolutionElement, FacetedVolumeAndClosedFullTurns)
{
  const std::vector<cVertex3D> vase = Vase();
  for (int32_t faces : {3, 7, 36}) {
    auto solid = Make(vase, faces, 2 * kPi);
    ASSERT_NE(solid, nullptr);
    double area, cx;
    AreaAndCentroid(solid->profile, area, cx);
    Recording r;
    solid->Draw(0);
    const std::vector<Triangle> t = r.trap.Triangles();
    const double expected = faces * std::sin(2 * kPi / faces) * area * cx;
    EXPECT_NEAR(std::fabs(Volume(t)), expected, 1e-4 * expected) << faces;
    // Each profile edge sweeps N isosceles trapezoids: parallel chords 2r·sin(π/N) at its two
    // radii, as far apart as the edge is long with its radial part shortened by cos(π/N).
    double lateral = 0;
    const double half = kPi / faces;
    for (size_t i = 0; i + 1 < solid->profile.size(); ++i) {
      const cVertex2D &a = solid->profile[i], &b = solid->profile[i + 1];
      const double dr = double(b.x) - a.x, dy = double(b.y) - a.y;
      lateral += faces * (double(a.x) + b.x) * std::sin(half) * std::sqrt(dr * dr * std::cos(half) * std::cos(half) + dy * dy);
    }
    EXPECT_NEAR(SurfaceArea(t), lateral, 1e-4 * lateral) << faces;
    EXPECT_EQ(OpenEdges(t, 1e-5), 0) << faces << " faces: a full turn with the profile ends on the axis is closed";
  }
  // A partial sweep: sin Δ·A·x̄ per strip (the end faces through the axis add nothing).
  auto part = Make(vase, 8, kPi * 200 / 180);
  double area, cx;
  AreaAndCentroid(part->profile, area, cx);
  const double c = 2 * kPi / 8;
  const double expected = (3 * std::sin(c) + std::sin(part->sweep - 3 * c)) * area * cx;
  part->m_matrix = cMatrix3D{}; // the axis through the origin
  Recording r;
  part->Draw(0);
  EXPECT_NEAR(std::fabs(Volume(r.trap.Triangles())), expected, 1e-4 * expected);
}

TEST(RevolutionElement, SmoothPointsAverageTheirNormalAndDrawNoCrease)
{
  std::vector<cVertex3D> p{V(1, 0, 0), V(2, 1, 0, cAtomRota3D1::kSmooth), V(1, 2, 0), V(0, 0, 0), V(0, 1, 0)};
  auto smooth = Make(p, 4, 2 * kPi);
  p[1].flags = 0;
  auto creased = Make(p, 4, 2 * kPi);
  Recording r;
  smooth->Draw(0);
  creased->Draw(0);
  ASSERT_EQ(r.trap.primitives.size(), 8u);
  EXPECT_EQ(r.trap.primitives[0].vertices.size(), 6u);
  EXPECT_EQ(r.trap.primitives[4].vertices.size(), 8u) << "the crease doubles the middle point";
  const std::vector<cVector3D> n = smooth->ProfileNormals();
  // In the profile frame: the segments' normals (dy, −dx) averaged at the smooth point.
  EXPECT_NEAR(n[1].x, 1, 1e-6);
  EXPECT_NEAR(n[1].y, 0, 1e-6);
  EXPECT_NEAR(n[0].x, n[0].y * -1, 1e-6);
  // The first point is never averaged, even flagged.
  std::vector<cVertex2D> first = smooth->profile;
  smooth->profile[0].flags = cAtomRota3D1::kSmooth;
  EXPECT_EQ(smooth->ProfileNormals()[0], n[0]);
}

TEST(RevolutionElement, PointsExtentTransformAndInversion)
{
  auto full = Make(Vase(), 12, 2 * kPi);
  auto part = Make(Vase(), 12, kPi / 2);
  EXPECT_EQ(full->VertexCount(), 6);
  // Extent holds every drawn vertex.
  for (cAtomRota3D1 *s : {full.get(), part.get()}) {
    cBoundBox3D box;
    s->ExtentPoints(nullptr, box);
    Recording r;
    s->Draw(0);
    for (const P3 &p : r.trap.Vertices()) {
      EXPECT_GE(p[0], box.minX - 1e-5);
      EXPECT_LE(p[0], box.maxX + 1e-5);
      EXPECT_GE(p[2], box.minZ - 1e-5);
      EXPECT_LE(p[2], box.maxZ + 1e-5);
    }
  }
  // A transform moves the placement, never the profile.
  const std::vector<cVertex2D> profile = full->profile;
  cMatrix3D move;
  Matrix3DRotateZ(move, kPi / 2);
  Matrix3DTranslate(move, 10, 0, 0);
  full->Transform3D(move);
  EXPECT_EQ(full->profile.size(), profile.size());
  cVertex3D v;
  full->GetVertex(1, &v); // (2, 0, 0) turned to (0, 2, 0), then moved
  EXPECT_NEAR(v.x, 10, 1e-5);
  EXPECT_NEAR(v.y, 2, 1e-5);

  // Inside out: a full turn keeps its vertices, its volume changes sign.
  auto solid = Make(Vase(), 12, 2 * kPi);
  Recording before;
  solid->Draw(0);
  const double volume = Volume(before.trap.Triangles());
  const std::vector<P3> vertices = before.trap.Vertices();
  solid->InvertNormals();
  Recording after;
  solid->Draw(0);
  EXPECT_NEAR(Volume(after.trap.Triangles()), -volume, 1e-6 * std::fabs(volume));
  for (const P3 &p : after.trap.Vertices()) {
    double best = 1e9;
    for (const P3 &q : vertices)
      best = std::min(best, Len(Sub(p, q)));
    EXPECT_LT(best, 1e-5);
  }
  for (bool cw : after.trap.frontFaceCW)
    EXPECT_FALSE(cw) << "the faces are wound counter-clockwise: no clockwise front face is asked";
}

// ---- records --------------------------------------------------------------------------------------

TEST(RevolutionElement, RecordReadsBackAndDamagedOnesAreRefused)
{
  auto solid = Make(Vase(), 24, kPi);
  solid->profile[2].id = 5;
  const std::vector<uint8_t> good = Saved(*solid);
  std::unique_ptr<cAtom> copy(solid->Clone());
  EXPECT_EQ(Saved(*copy), good);
  auto read = Read(good);
  ASSERT_NE(read, nullptr);
  auto &r = static_cast<cAtomRota3D1 &>(*read);
  EXPECT_EQ(r.profile[2].id, 0) << "ids are reset when read";
  EXPECT_EQ(r.faces, 24);
  EXPECT_EQ(r.m_matrix, solid->m_matrix);

  const size_t n = solid->profile.size();
  const size_t profileAt = good.size() - 12 * n, sweepAt = profileAt - 129 - 4, facesAt = sweepAt - 4,
               countAt = facesAt - 4;
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char *what;
    size_t at;
    int32_t asInt;
    float asFloat;
    bool isFloat;
  } refused[] = {
      {"faces −1", facesAt, -1, 0, false},
      {"faces 2", facesAt, 2, 0, false},
      {"faces 4097", facesAt, 4097, 0, false},
      {"faces 2^31 − 1", facesAt, 0x7FFFFFFF, 0, false},
      {"NaN sweep", sweepAt, 0, nan, true},
      {"infinite sweep", sweepAt, 0, inf, true},
      {"sweep of 10 turns", sweepAt, 0, 62.8f, true},
      {"negative count", countAt, -1, 0, false},
      {"count beyond the record", countAt, 1 << 28, 0, false},
      {"NaN profile", profileAt + 4, 0, nan, true},
  };
  for (const Case &c : refused) {
    std::vector<uint8_t> bytes = good;
    if (c.isFloat)
      Put(bytes, c.at, c.asFloat);
    else
      Put(bytes, c.at, c.asInt);
    EXPECT_EQ(Read(bytes), nullptr) << c.what;
  }
  for (size_t cut = countAt; cut < good.size(); cut += 7)
    EXPECT_EQ(Read(std::vector<uint8_t>(good.begin(), good.begin() + long(cut))), nullptr) << "cut at " << cut;
  // Faces 4096 and a count of 0 read (the latter draws nothing).
  std::vector<uint8_t> many = good;
  Put(many, facesAt, int32_t(4096));
  EXPECT_NE(Read(many), nullptr);
  std::vector<uint8_t> empty(good.begin(), good.begin() + long(profileAt));
  Put(empty, countAt, int32_t(0));
  auto none = Read(empty);
  ASSERT_NE(none, nullptr);
  Recording rec;
  none->Draw(0);
  EXPECT_TRUE(rec.trap.Vertices().empty());
}

TEST(RevolutionElement, OlderRecordsBuildTheirFrameFromTheStoredPoints)
{
  auto solid = Make(Vase(), 12, 2 * kPi);
  const std::vector<uint8_t> current = Saved(*solid);
  const size_t n = solid->profile.size();
  const size_t tagAt = current.size() - 12 * n - 129 - 16;
  // The older form: tag 0, count, faces, sweep, then the 3D points with the axis, no matrix.
  auto older = [&](const std::vector<cVertex3D> &points) {
    std::vector<uint8_t> bytes(current.begin(), current.begin() + long(tagAt));
    auto add = [&bytes](const void *p, size_t size) {
      bytes.insert(bytes.end(), static_cast<const uint8_t *>(p), static_cast<const uint8_t *>(p) + size);
    };
    const int32_t tag = 0, count = int32_t(points.size()), faces = 12;
    const float sweep = 6.2831855f;
    add(&tag, 4);
    add(&count, 4);
    add(&faces, 4);
    add(&sweep, 4);
    add(points.data(), points.size() * sizeof(cVertex3D));
    return bytes;
  };
  // A profile standing in a vertical plane at 45°: it stays where it was drawn.
  const float c = float(std::sqrt(0.5));
  const std::vector<cVertex3D> leaning{V(2 * c, 0, 2 * c, 0x2000), V(3 * c, 2, 3 * c), V(c, 4, c), V(0, 0, 0),
                                       V(0, 5, 0)};
  auto read = Read(older(leaning));
  ASSERT_NE(read, nullptr);
  auto &r = static_cast<cAtomRota3D1 &>(*read);
  ASSERT_EQ(r.VertexCount(), 3);
  for (int i = 0; i < 3; ++i) {
    cVertex3D v;
    r.GetVertex(i, &v);
    EXPECT_NEAR(Len(Sub(Of(v), Of(leaning[size_t(i)]))), 0, 1e-5) << i;
  }
  EXPECT_EQ(r.profile[0].flags, 0x2000);
  // Three points or a degenerate axis build no frame.
  EXPECT_EQ(Read(older({V(1, 0, 0), V(0, 0, 0), V(0, 1, 0)})), nullptr);
  EXPECT_EQ(Read(older({V(1, 0, 0), V(2, 1, 0), V(0, 1, 0), V(0, 1, 0)})), nullptr);
}

TEST(RevolutionElement, EditTakesAngleFacesAndInversion)
{
  auto solid = Make(Vase(), 12, kPi);
  EXPECT_EQ(solid->Edit(nullptr, nullptr), 0);
  float shown = 0;
  int32_t shownFaces = 0;
  RotationFormFn old = SetRotationForm([&](float &degrees, int32_t &faces, bool &invert) {
    shown = degrees;
    shownFaces = faces;
    degrees = 90;
    faces = 5;
    invert = true;
    return true;
  });
  const std::vector<cVertex2D> profile = solid->profile;
  EXPECT_EQ(solid->Edit(nullptr, nullptr), 1);
  EXPECT_NEAR(shown, 180, 1e-4);
  EXPECT_EQ(shownFaces, 12);
  EXPECT_EQ(solid->faces, 5);
  EXPECT_NEAR(solid->sweep, kPi / 2, 1e-6);
  EXPECT_EQ(solid->profile[1].x, -profile[1].x) << "inverted";
  SetRotationForm(std::move(old));
}

} // namespace
