// The software matrix stack of the capture modes: exact composition, stack limits, normals, texture planes.
#include "OglTestSupport.h"

#include "GlTestFixture.h"
#include "cGlMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A capture mode reduced to what the tests look at: every vertex transformed into a record.
class cCaptureRecorder : public cGlMatrix {
public:
  void Vertex3d(double x, double y, double z, bool newContour) override
  {
    TrapVertex v;
    TransformVertex(x, y, z, newContour ? kTrapVertexContourStart : 0, v);
    records.push_back(v);
  }
  void End() override { ++ends; }
  std::vector<TrapVertex> records;
  int ends = 0;
};

// The same operations given to the software stack and to OpenGL.
template <typename Trap> void ApplySequence(Trap &&trap)
{
  const double shear[16] = {1, 0.25, 0, 0, 0.5, 2, 0, 0, 0, 0, 3, 0, 1, 2, 3, 1};
  trap.LoadIdentity();
  trap.Translate(1.5, -2, 0.25);
  trap.PushMatrix();
  trap.Scale(2, 3, -0.5);
  trap.MultMatrix(shear);
  trap.PushMatrix();
  trap.Translate(100, 0, 0);
  trap.PopMatrix();
  trap.Translate(-0.125, 4, 8);
}

class cGlMatrixGlTest : public mdlt::testing::GlTestFixture {};

TEST_F(cGlMatrixGlTest, ComposesExactlyAsTheOpenGlMatrixStack)
{
  cCaptureRecorder soft;
  ApplySequence(soft);
  glMatrixMode(GL_MODELVIEW);
  ApplySequence(PlainTrap());
  double reference[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, reference);
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(soft.Matrix().m[i], reference[i], 1e-12) << "element " << i;

  // ResetMatrix can start a capture in the space of the current OpenGL model-view.
  cCaptureRecorder capture;
  capture.ResetMatrix(true);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(capture.Matrix().m[i], reference[i]);
  EXPECT_EQ(capture.StackDepth(), 0);
}

TEST(cGlMatrix, KeepsSixteenMatricesAndIgnoresPushesAndPopsBeyond)
{
  cCaptureRecorder trap;
  for (int i = 0; i < 17; ++i) {
    trap.LoadIdentity();
    trap.Translate(i, 0, 0);
    trap.PushMatrix();
  }
  EXPECT_EQ(trap.StackDepth(), 16);
  trap.LoadIdentity();
  for (int i = 15; i >= 0; --i) {
    trap.PopMatrix();
    EXPECT_EQ(trap.Matrix().m[12], i);
  }
  trap.PopMatrix(); // empty: nothing changes
  EXPECT_EQ(trap.Matrix().m[12], 0);
  EXPECT_EQ(trap.StackDepth(), 0);
}

TEST(cGlMatrix, SingularMatrixIsTracedOncePerChangeAndStillTransforms)
{
  cTraceCapture trace;
  cCaptureRecorder trap;
  trap.Scale(2, 0, 1); // determinant 0
  const float n[3] = {0, 0, 1};
  trap.Normal(n);
  trap.Vertex3d(1, 5, 2, false);
  trap.Normal(n);
  trap.Vertex3d(1, 1, 1, false);
  EXPECT_EQ(trace.Count("CheckMatrix - singular matrix"), 1);
  ASSERT_EQ(trap.records.size(), 2u);
  EXPECT_EQ(trap.records[0].x, 2);
  EXPECT_EQ(trap.records[0].y, 0);
  EXPECT_EQ(trap.records[0].z, 2);
  trap.Translate(1, 0, 0); // a new change of a still singular matrix traces again
  trap.Normal(n);
  EXPECT_EQ(trace.Count("CheckMatrix - singular matrix"), 2);
  // With N = transpose(M) the normal stays finite.
  EXPECT_TRUE(std::isfinite(trap.normal[0]) && std::isfinite(trap.normal[1]) && std::isfinite(trap.normal[2]));
}

// Vertices alone check a change of the matrix for singularity without the normal matrix: a
// singular change is traced once, whether a vertex or a normal meets it first, and a regular one
// not at all; the normal matrix made later is the one made at once.
TEST(cGlMatrix, VerticesTraceASingularChangeOnceAndTheNormalMatrixComesWhenNeeded)
{
  cTraceCapture trace;
  cCaptureRecorder trap;
  const float n[3] = {0.6f, 0, 0.8f};
  trap.Scale(1, 0, 3); // singular
  trap.Vertex3d(1, 1, 1, false);
  trap.Vertex3d(2, 1, 1, false);
  EXPECT_EQ(trace.Count("CheckMatrix - singular matrix"), 1);
  trap.Normal(n);
  trap.Vertex3d(3, 1, 1, false);
  EXPECT_EQ(trace.Count("CheckMatrix - singular matrix"), 1);
  cCaptureRecorder eager;
  eager.Scale(1, 0, 3);
  eager.Normal(n);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(trap.NormalMatrix().m[i], eager.NormalMatrix().m[i]) << i;
  EXPECT_EQ(trap.normal[0], eager.normal[0]);
  EXPECT_EQ(trap.normal[2], eager.normal[2]);
  EXPECT_EQ(trace.Count("CheckMatrix - singular matrix"), 2); // the eager one's too

  trap.LoadIdentity();
  trap.Scale(2, 4, 0.5); // regular: no trace, and the normal matrix follows the new matrix
  trap.Vertex3d(1, 1, 1, false);
  trap.Normal(n);
  EXPECT_EQ(trace.Count("CheckMatrix - singular matrix"), 2);
  EXPECT_EQ(trap.NormalMatrix().m[0], 0.5);
  EXPECT_EQ(trap.NormalMatrix().m[5], 0.25);
  EXPECT_EQ(trap.NormalMatrix().m[10], 2);
  trap.PopMatrix(); // nothing stacked: no change
  trap.Scale(1, 1, 0);
  trap.Normal(n); // a normal first, then vertices: still once
  trap.Vertex3d(1, 1, 1, false);
  EXPECT_EQ(trace.Count("CheckMatrix - singular matrix"), 3);
  ASSERT_EQ(trap.records.size(), 5u);
  EXPECT_EQ(trap.records[0].y, 0);
  EXPECT_EQ(trap.records[0].z, 3);
}

// Every way of changing the matrix arms the singular-matrix trace again for the vertices that
// follow: a singular matrix put in place by each is traced once, its regular predecessor not, and a
// reset to the identity between two singular ones adds nothing.
TEST(cGlMatrix, EveryMatrixChangeArmsTheSingularTraceForTheVertices)
{
  static constexpr double singular[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  struct Case {
    const char *name;
    void (*change)(cCaptureRecorder &);
  } const cases[] = {
      {"load", [](cCaptureRecorder &t) { t.LoadMatrix(singular); }},
      {"multiply", [](cCaptureRecorder &t) { t.MultMatrix(singular); }},
      {"translate after a singular load", [](cCaptureRecorder &t) {
         t.LoadMatrix(singular);
         t.Vertex3d(0, 0, 0, false); // traced here: the translation is a change of its own
         t.Translate(1, 2, 3);
       }},
      {"pop", [](cCaptureRecorder &t) {
         t.Scale(1, 0, 1);
         t.PushMatrix();
         t.LoadIdentity();
         t.Vertex3d(0, 0, 0, false); // the identity: nothing traced
         t.PopMatrix();
       }},
      {"a reset between two singular scales", [](cCaptureRecorder &t) {
         t.Scale(0, 1, 1);
         t.Vertex3d(0, 0, 0, false);
         t.ResetMatrix(false); // the identity again: nothing more traced
         t.Scale(1, 1, 0);
       }},
  };
  const int expected[] = {1, 1, 2, 1, 2};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    cTraceCapture trace;
    cCaptureRecorder trap;
    trap.Vertex3d(1, 1, 1, false); // the identity, checked
    cases[i].change(trap);
    trap.Vertex3d(1, 1, 1, false);
    trap.Vertex3d(2, 1, 1, false);
    EXPECT_EQ(trace.Count("CheckMatrix - singular matrix"), expected[i]);
  }
}

TEST(cGlMatrix, NormalsStayPerpendicularUnderNonUniformScale)
{
  cCaptureRecorder trap;
  trap.Scale(4, 1, 1);
  trap.Translate(3, 3, 3);
  // The plane x + y = 0 has tangent (1, -1, 0) and normal (1, 1, 0)/sqrt 2.
  const float n[3] = {0.70710678f, 0.70710678f, 0};
  trap.Normal(n);
  const double tangent[3] = {4, -1, 0}; // (1, -1, 0) under the scale
  EXPECT_NEAR(trap.normal[0] * tangent[0] + trap.normal[1] * tangent[1], 0, 1e-6);
  EXPECT_NEAR(std::hypot(trap.normal[0], trap.normal[1], trap.normal[2]), 1, 1e-6);
}

// The normal matrix of an element scaled far from 1 holds the inverse scales: a box 10^8 long
// gave its side faces the fallback diagonal (the transformed normal, 10^-8 long, was taken for a
// zero direction), and a tiny one gave zero or not-a-number normals (the float length
// overflowed), which the triangle capture packed through an undefined conversion and the OBJ
// export left out with their faces. The direction does not depend on the scale.
TEST(cGlMatrix, NormalsKeepTheirDirectionWhateverTheScale)
{
  struct Case {
    double sx, sy, sz;
    float n[3];
    float expected[3];
  } const cases[] = {
      {1e8, 1, 1, {1, 0, 0}, {1, 0, 0}},
      {1e8, 1e8, 1e8, {0.6f, 0.8f, 0}, {0.6f, 0.8f, 0}},
      {1e-8, 1e-8, 1e-8, {0, 0.6f, 0.8f}, {0, 0.6f, 0.8f}},
      {1e-25, 1e-25, 1e-25, {0.6f, 0.8f, 0}, {0.6f, 0.8f, 0}},
      {1e-40, 1e-40, 1e-40, {0, 0, 1}, {0, 0, 1}},
      {1e30, 1e-30, 1, {0.6f, 0.8f, 0}, {0, 1, 0}},
      {4, 1, 1, {0.70710678f, 0.70710678f, 0}, {0.24253563f, 0.97014250f, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.sx << " " << c.sy << " " << c.sz);
    cCaptureRecorder trap;
    trap.Scale(c.sx, c.sy, c.sz);
    trap.Normal(c.n);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(trap.normal[i], c.expected[i], 1e-6) << i;
  }
  // Zero directions stay the fallback: a zero normal, and one along an axis the matrix flattens.
  const float zero[3] = {0, 0, 0}, up[3] = {0, 0, 1};
  cCaptureRecorder trap;
  trap.Normal(zero);
  EXPECT_FLOAT_EQ(trap.normal[0], 0.57735f);
  cTraceCapture trace;
  trap.Scale(1, 1, 0);
  trap.Normal(up);
  EXPECT_FLOAT_EQ(trap.normal[2], 0.57735f);
}

TEST(cGlMatrix, GeneratedCoordinatesFollowThePlanesThroughTheMatrix)
{
  cCaptureRecorder trap;
  trap.Translate(10, -3, 2);
  trap.Scale(2, 2, 2);
  const float sPlane[4] = {1, 0, 0, 0.5f}, tPlane[4] = {0, 0.5f, 0.25f, 0};
  trap.SetTexGenPlanes(sPlane, tPlane);
  ASSERT_TRUE(trap.texGen);
  trap.Vertex3d(1, 2, 4, false);
  trap.Translate(1, 1, 1); // the planes are carried again after a change
  trap.Vertex3d(1, 2, 4, false);
  ASSERT_EQ(trap.records.size(), 2u);
  // Generation is object-linear: the planes applied to the point as the element gave it,
  // whatever matrix places the element.
  for (const TrapVertex &v : trap.records) {
    EXPECT_NEAR(v.s, 1 + 0.5, 1e-5);
    EXPECT_NEAR(v.t, 0.5 * 2 + 0.25 * 4, 1e-5);
  }
  EXPECT_NE(trap.records[0].x, trap.records[1].x);

  // One missing plane switches generation off; explicit coordinates come back.
  trap.SetTexGenPlanes(sPlane, nullptr);
  EXPECT_FALSE(trap.texGen);
  trap.TexCoord(0.25, 0.75);
  trap.Vertex3d(0, 0, 0, false);
  EXPECT_EQ(trap.records.back().s, 0.25f);
  EXPECT_EQ(trap.records.back().t, 0.75f);
}

TEST(cGlMatrix, ArraysAreDrawnThroughTheTransformingOperations)
{
  cCaptureRecorder trap;
  trap.Translate(0, 0, 10);
  const float records[2][8] = {{0.5f, 0.5f, 0, 0, 1, 1, 2, 3}, {0, 1, 1, 0, 0, 4, 5, 6}};
  trap.SetVertexArray({&records[0][0], 2});
  const uint32_t indices[] = {1, 0};
  trap.DrawElements(GL_LINES, 2, indices);
  ASSERT_EQ(trap.records.size(), 2u);
  EXPECT_EQ(trap.records[0].z, 16);
  EXPECT_EQ(trap.records[0].nx, 1);
  EXPECT_EQ(trap.records[1].s, 0.5f);
  EXPECT_EQ(trap.ends, 1);
}

} // namespace
