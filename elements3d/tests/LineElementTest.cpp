// The polyline LINE3D: what it sends per drawing mode (strokes, curved and Bezier spans), its
// shared vertex-list operations and its builder.
#include "PointElementTestSupport.h"

#include "MaterialPresets.h"
#include "cAtomMat3D.h"
#include "cVIEW_PARAM3D.h"

using namespace pointtest;

namespace {

// Each test draws a line into the trap and compares the logged calls as one string. The clip
// matrix is a global that other tests share, so SetUp saves it and TearDown puts it back.
class LineElement : public ::testing::Test {
protected:
  void SetUp() override
  {
    EnsureRegistered();
    oldClip = CurrentViewMatrices.clip;
    CurrentViewMatrices.clip = cMatrix3D{}; // unit coordinates span the view: curve spans get 32 steps
  }
  void TearDown() override { CurrentViewMatrices.clip = oldClip; }

  // Builds a line, draws it once in the given mode and returns the log. The trap keeps its
  // primitives afterwards, so a test can still look at single vertices.
  std::string Drawn(const std::vector<cVertex3D> &vertices, int mode)
  {
    std::unique_ptr<cAtomLine3D> line(cAtomLine3D::Create(int32_t(vertices.size()), vertices.data()));
    EXPECT_TRUE(line);
    // Without this, a second call in the same test would also return the log of the first.
    trap.Clear();
    cModeScope scope(mode, trap);
    line->Draw(0);
    return trap.Sequence();
  }

  cSequenceTrap trap;
  cMatrix3D oldClip;
};

struct StrokeCase {
  const char *name;
  // Needs four entries, because the test body indexes it once per vertex.
  std::vector<uint16_t> flags; // of the vertices (0,0,0), (1,0,0), (1,1,0), (0,1,0)
  int mode;
  const char *expected;
};

class LineStrokes : public LineElement, public ::testing::WithParamInterface<StrokeCase> {};

} // namespace

TEST_P(LineStrokes, BreaksStrokesWhereTheModeSays)
{
  const StrokeCase &c = GetParam();
  std::vector<cVertex3D> v = {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0)};
  for (size_t i = 0; i < v.size(); ++i)
    v[i].flags = c.flags[i];
  EXPECT_EQ(Drawn(v, c.mode), c.expected);
}

// 0x8000 ends the strip and its vertex opens the next one, in the picking modes too: set on vertex
// 1 it gives V1, then V3. On the last vertex it breaks nothing. 0x4000 splits as well when lit,
// with its vertex logged as VE, but picking mode 4 ignores it. The name function's results become
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineStrokes,
    ::testing::Values(
        StrokeCase{"plain_lit", {0, 0, 0, 0}, kModeLit, "Element Material LineStrip V4 End"},
        StrokeCase{
            "contour_break_lit", {0, 0, 0x4000, 0}, kModeLit, "Element Material LineStrip V2 End LineStrip VE V1 End"},
        StrokeCase{"pen_up_lit", {0, 0x8000, 0, 0}, kModeLit, "Element Material LineStrip V1 End LineStrip V3 End"},
        StrokeCase{"last_pen_up_lit", {0, 0, 0, 0x8000}, kModeLit, "Element Material LineStrip V4 End"},
        StrokeCase{"first_contour_flag_lit", {0x4000, 0, 0, 0}, kModeLit, "Element Material LineStrip VE V3 End"},
        StrokeCase{"contour_flag_ignored_when_picking", {0, 0, 0x4000, 0}, 4, "Element LineStrip V4 End"},
        StrokeCase{"pen_up_breaks_when_picking", {0, 0, 0x8000, 0}, 3, "Element LineStrip V2 End LineStrip V2 End"},
        StrokeCase{"last_pen_up_when_bounding", {0, 0, 0, 0x8000}, 2, "Element LineStrip V4 End"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LineElement, BezierSpanExpandsToItsStepsAndEndsOnItsLastControlPoint)
{
  const std::vector<cVertex3D> v = {V(0, 0, 0, 0x2000), V(0, 1, 0), V(1, 1, 0), V(1, 0, 0), V(2, 0, 0)};
  // 34 = 32 curve points from t = 0 to 31/32, then the last control point, then the plain vertex
  // (2,0,0).
  EXPECT_EQ(Drawn(v, kModeLit), "Element Material LineStrip V34 End");
  const auto &p = trap.primitives.back().vertices;
  EXPECT_DOUBLE_EQ(p[0].x, 0);
  EXPECT_DOUBLE_EQ(p[32].x, 1); // the span's end point is walked as a vertex
  EXPECT_DOUBLE_EQ(p[32].y, 0);
  EXPECT_DOUBLE_EQ(p[33].x, 2);
  // Midpoint of the cubic: (P0 + 3 P1 + 3 P2 + P3) / 8 = (0.5, 0.75).
  EXPECT_NEAR(p[16].x, 0.5, 1e-5);
  EXPECT_NEAR(p[16].y, 0.75, 1e-5);
  // In the picking modes the control points go out as they are.
  EXPECT_EQ(Drawn(v, 4), "Element LineStrip V5 End");
}

// A curved vertex needs a neighbour on both sides. In the middle it gives 1 + 32 + 1 = 34
// vertices; on the first or last vertex the flag changes nothing and three go out.
TEST_F(LineElement, CurvedVertexBecomesASpanToItsSuccessorButNotAtTheEnds)
{
  const std::vector<cVertex3D> inner = {V(0, 0, 0), V(1, 0, 0, 0x1000), V(2, 1, 0)};
  EXPECT_EQ(Drawn(inner, kModeLit), "Element Material LineStrip V34 End");
  const std::vector<cVertex3D> atEnds = {V(0, 0, 0, 0x1000), V(1, 0, 0), V(2, 1, 0, 0x1000)};
  EXPECT_EQ(Drawn(atEnds, kModeLit), "Element Material LineStrip V3 End");
}

TEST_F(LineElement, DrawsWithTheBlackPresetWhateverItsOwnMaterial)
{
  const std::vector<cVertex3D> v = {V(0, 0, 0), V(1, 0, 0)};
  std::unique_ptr<cAtomLine3D> line(cAtomLine3D::Create(2, v.data()));
  line->material.r = 255;
  cModeScope scope(kModeLit, trap);
  line->Draw(0);
  int found = 0;
  // Compares addresses, so the preset object itself must be sent, not an equal copy.
  EXPECT_EQ(trap.lastMaterial, &FindMaterialPreset("black", found));
  EXPECT_EQ(found, 1);
  // The line's own colour is not used for drawing, yet it has to survive Draw and be cloned.
  std::unique_ptr<cAtom> copy(line->Clone());
  EXPECT_EQ(copy->GetColor()->r, 255);
  EXPECT_EQ(trap.Sequence(), "Element Material LineStrip V2 End");
}

TEST_F(LineElement, BuilderNeedsTwoVerticesAndVertexAccessIgnoresOutsideIndexes)
{
  const cVertex3D one = V(1, 2, 3);
  EXPECT_EQ(cAtomLine3D::Create(1, &one), nullptr);
  const std::vector<cVertex3D> v = {V(0, 0, 0, 0x1005, 7), V(1, 0, 0, 0, 9)};
  std::unique_ptr<cAtomLine3D> line(cAtomLine3D::Create(2, v.data()));
  cVertex3D out = V(5, 5, 5, 0, 42);
  EXPECT_EQ(line->GetVertex(-1, &out), 0);
  EXPECT_EQ(line->GetVertex(2, &out), 0);
  // A refused index leaves the caller's vertex unwritten.
  EXPECT_EQ(out.id, 42);
  EXPECT_EQ(line->GetVertex(0, &out), 7);
  EXPECT_EQ(out.flags, 0x1005);
  line->SetVertexId(1, 0x12345);
  // Ids keep their low 16 bits, so 0x12345 becomes 0x2345. The output pointer may be null when
  // just the id is wanted.
  EXPECT_EQ(line->GetVertex(1, nullptr), 0x2345);
  // An outside index must not grow the list.
  line->SetVertexId(5, 1);
  EXPECT_EQ(line->VertexCount(), 2);
}

TEST_F(LineElement, MovesEveryVertexWithinHalfAThousandthOnEachAxis)
{
  // Vertex 1 lies about 0.00064 from the origin, beyond 0.0005, but no single axis differs by more
  // than 0.0004. It moves because the tolerance is applied per axis, not to the distance.
  const std::vector<cVertex3D> v = {V(0, 0, 0), V(0.0004f, -0.0004f, 0.0003f), V(1, 0, 0)};
  std::unique_ptr<cAtomLine3D> line(cAtomLine3D::Create(3, v.data()));
  auto near = Points({V(0, 0, 0)});
  EXPECT_TRUE(line->MovePoints(near.get(), {1, 2, 3}));
  EXPECT_FLOAT_EQ(line->vertices[0].x, 1);
  EXPECT_FLOAT_EQ(line->vertices[1].y, 2 - 0.0004f);
  EXPECT_FLOAT_EQ(line->vertices[2].x, 1);
  EXPECT_FLOAT_EQ(line->vertices[2].y, 0);
  // Vertex 0 is now at (1,2,3), so y misses by 0.0006 and nothing may move.
  auto off = Points({V(1, 2.0006f, 3)});
  const std::vector<cVertex3D> before = line->vertices;
  EXPECT_FALSE(line->MovePoints(off.get(), {1, 1, 1}));
  EXPECT_EQ(line->vertices[0].y, before[0].y);
}

TEST_F(LineElement, TransformMovesPointsAndTurnsRotationAboutY)
{
  const std::vector<cVertex3D> v = {V(1, 0, 0, 0x1000, 3), V(0, 0, 1)};
  std::unique_ptr<cAtomLine3D> line(cAtomLine3D::Create(2, v.data()));
  cMatrix3D M;
  Matrix3DRotateY(M, 0.5);
  Matrix3DTranslate(M, 0, 5, 0);
  line->Transform3D(M);
  EXPECT_NEAR(line->roty, Matrix3DAngleY(M), 1e-12);
  EXPECT_NEAR(line->vertices[0].y, 5, 1e-6);
  // The turn is about y and the shift along y, so the distance from the y axis stays 1.
  EXPECT_NEAR(std::hypot(line->vertices[0].x, line->vertices[0].z), 1, 1e-6);
  EXPECT_EQ(line->vertices[0].flags, 0x1000);
  EXPECT_EQ(line->vertices[0].id, 3);
}
