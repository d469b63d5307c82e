// The picking, bounds, snapping and window-selection modes and occlusion-query visibility, in a headless context.
#include "OglTestSupport.h"
#include "TrapTestElements.h"

#include "PickContext.h"
#include "PickHost.h"
#include "QueryVisibility.h"
#include "cAtomList.h"
#include "cGlTrapSelect.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <string>

namespace {

using Box = cBoundBox3D;

Box MakeBox(float x0, float y0, float z0, float x1, float y1, float z1) { return {x0, y0, z0, x1, y1, z1, false}; }

void ExpectBox(const Box &b, float x0, float y0, float z0, float x1, float y1, float z1)
{
  EXPECT_FALSE(b.empty);
  EXPECT_FLOAT_EQ(b.minX, x0);
  EXPECT_FLOAT_EQ(b.minY, y0);
  EXPECT_FLOAT_EQ(b.minZ, z0);
  EXPECT_FLOAT_EQ(b.maxX, x1);
  EXPECT_FLOAT_EQ(b.maxY, y1);
  EXPECT_FLOAT_EQ(b.maxZ, z1);
}

// ---- MergeExtentBox ------------------------------------------------------------------------------

struct MergeCase {
  const char *name;
  Box caller, drawn, expected;
};

class MergeExtentBoxTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeExtentBoxTest, MergesEachAxisIndependently)
{
  const MergeCase &c = GetParam();
  DrawnBox = c.drawn;
  Box box = c.caller;
  MergeExtentBox(box);
  EXPECT_EQ(box.empty, c.expected.empty);
  if (!c.expected.empty)
    ExpectBox(box, c.expected.minX, c.expected.minY, c.expected.minZ, c.expected.maxX, c.expected.maxY,
              c.expected.maxZ);
  DrawnBox = {};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeExtentBoxTest,
    ::testing::Values(
        MergeCase{"DrawnEnclosesCaller", MakeBox(0, 0, 0, 1, 1, 1), MakeBox(-1, -1, -1, 2, 2, 2), MakeBox(-1, -1, -1, 2, 2, 2)},
        MergeCase{"EmptyCallerTakesCopy", Box{}, MakeBox(3, 4, 5, 6, 7, 8), MakeBox(3, 4, 5, 6, 7, 8)},
        MergeCase{"AxesIndependent", MakeBox(0, 0, 0, 1, 1, 1), MakeBox(-1, 0.5f, 0.2f, 0.5f, 3, 0.3f), MakeBox(-1, 0, 0, 1, 3, 1)},
        // An empty drawn box (nothing was drawn) must not pull a caller's box to the origin.
        MergeCase{"EmptyDrawnLeavesCaller", MakeBox(5, 5, 5, 6, 6, 6), Box{}, MakeBox(5, 5, 5, 6, 6, 6)},
        MergeCase{"BothEmpty", Box{}, Box{}, Box{}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- bounds --------------------------------------------------------------------------------------------

class BoundsModeTest : public cDrawModeFixture {};

TEST_F(BoundsModeTest, GrowsTheBoxInModelViewSpaceWithoutDrawing)
{
  cTestPolygon a({Rect(10, 20, 30, 40, 5)});
  cTestPolygon b({Rect(-5, 0, 0, 1, -2)});
  b.offset = {100, 0, 0}; // drawn under a translation through the mode
  glMatrixMode(GL_MODELVIEW);
  glScaled(2, 1, 1); // the view's matrix: the box is in model-view space

  const std::vector<float> fb = Feedback([&] {
    ASSERT_TRUE(SetDrawMode(2));
    a.Draw(0);
    b.Draw(0);
  });
  EXPECT_TRUE(fb.empty()) << "the bounds mode must not draw";
  ExpectBox(DrawnBox, 2 * 10, 0, -2, 2 * (100 + 0), 40, 5);
  // The translation was popped: a vertex after the element is not moved.
  CurrentTrap->Vertex3d(300, 0, 0, false);
  EXPECT_FLOAT_EQ(DrawnBox.maxX, 600);

  // The box survives the end of the mode and is emptied by the next begin.
  SetDrawMode(0);
  EXPECT_FLOAT_EQ(DrawnBox.maxX, 600);
  SetDrawMode(2);
  EXPECT_TRUE(DrawnBox.empty);
}

TEST_F(BoundsModeTest, NoVertexLeavesAnEmptyZeroBoxAndOneVertexIsMinAndMax)
{
  DrawnBox = MakeBox(1, 2, 3, 4, 5, 6);
  ASSERT_TRUE(SetDrawMode(2));
  cTestPolygon nothing;
  nothing.Draw(0);
  EXPECT_TRUE(DrawnBox.empty);
  for (float v : {DrawnBox.minX, DrawnBox.minY, DrawnBox.minZ, DrawnBox.maxX, DrawnBox.maxY, DrawnBox.maxZ})
    EXPECT_EQ(v, 0.0f);

  CurrentTrap->BeginPoints();
  CurrentTrap->Vertex3d(7, -8, 9, false);
  CurrentTrap->End();
  ExpectBox(DrawnBox, 7, -8, 9, 7, -8, 9);
}

TEST_F(BoundsModeTest, VertexArraysGiveTheirPositionsAndSkipRecordsOutsideTheArray)
{
  // s, t, normal, position
  const float records[3][8] = {{0, 0, 0, 0, 1, 1, 2, 3}, {0, 0, 0, 0, 1, -4, 5, 6}, {0, 0, 0, 0, 1, 7, -8, 9}};
  ASSERT_TRUE(SetDrawMode(2));
  CurrentTrap->SetVertexArray({&records[0][0], 3});
  const uint32_t indices[] = {0, 1, 99}; // 99 lies outside the array: ignored, not read
  CurrentTrap->DrawElements(GL_TRIANGLES, 3, indices);
  ExpectBox(DrawnBox, -4, 2, 3, 1, 5, 6);
  CurrentTrap->DrawArrays(GL_POINTS, 2, 5); // records 2 to 6: only 2 exists
  ExpectBox(DrawnBox, -4, -8, 3, 7, 5, 9);
}

// ---- geometry-only modes ----------------------------------------------------------------------------

TEST_F(BoundsModeTest, SelectionAndLineModesPassGeometryButNotColours)
{
  for (int32_t mode : {1, 4}) {
    SCOPED_TRACE(mode);
    glColor3f(1, 0, 0);
    ASSERT_TRUE(SetDrawMode(mode));
    cColor3D green;
    green.r = 0, green.g = 255, green.b = 0;
    cTestPolygon quad({Rect(10, 10, 20, 20)});
    quad.material = green;
    const cFeedbackLines lines = ParseFeedbackLines(Feedback([&] {
      CurrentTrap->Color(0, 0, 1);
      CurrentTrap->LineWidth(7);
      quad.Draw(0);
    }));
    EXPECT_EQ(lines.segments.size(), 4u * 4u) << "the outline reaches OpenGL as a line loop";
    float colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 1);
    EXPECT_FLOAT_EQ(colour[1], 0);
    EXPECT_FLOAT_EQ(colour[2], 0);
    float width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_FLOAT_EQ(width, 1);
  }
}

// A highlight in the selection drawing (a walls segment, a cut's tool, a module's child) shows in
// its colour: set on OpenGL itself there, which the selection trap's own Color never reaches.
// In the other modes the trap hears it as any colour.
TEST_F(BoundsModeTest, SelectionHighlightColourReachesOpenGLInTheSelectionDrawing)
{
  glColor3f(1, 0, 0);
  ASSERT_TRUE(SetDrawMode(4));
  SelectionHighlightColour(0.25, 0.5, 0.75);
  float colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_FLOAT_EQ(colour[0], 0.25f);
  EXPECT_FLOAT_EQ(colour[1], 0.5f);
  EXPECT_FLOAT_EQ(colour[2], 0.75f);
  glColor3f(1, 0, 0);
  ASSERT_TRUE(SetDrawMode(1)); // the line mode keeps colours away, the highlight too
  SelectionHighlightColour(0.25, 0.5, 0.75);
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_FLOAT_EQ(colour[0], 1);
  SetDrawMode(0);
  SelectionHighlightColour(0, 1, 0); // the plain mode sets it as its Color does
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_FLOAT_EQ(colour[1], 1);
}

// ---- snapping -------------------------------------------------------------------------------------------

class SnapModeTest : public cDrawModeFixture {
protected:
  // Draws the elements in mode 3 the way a view enumerates them.
  void Snap(std::initializer_list<cTestPolygon *> elements)
  {
    ASSERT_TRUE(SetDrawMode(3));
    for (cTestPolygon *e : elements) {
      SetPickElement(e);
      e->Draw(0);
    }
    SetDrawMode(0);
  }
};

struct ClickCase {
  const char *name;
  float x, y;
  int expectedElement; // index into the elements, -1 none
  float px, py;        // expected snapped point
};

class SnapClickTest : public SnapModeTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(SnapClickTest, FindsTheNearestVertexOfAnyElement)
{
  const ClickCase &c = GetParam();
  cTestPolygon a({Rect(10, 10, 50, 50)});
  cTestPolygon b({Rect(100, 10, 140, 50)});       // right of a: its corner 100 lies as far from x 75 as a's 50
  cTestPolygon t({{{200, 200, 0}, {220, 200, 0}, {210, 230, 0}}}, cTestPolygon::kTriangles);
  t.offset = {0, -100, 0}; // drawn translated: snapping sees the translated vertices
  cTestPolygon *elements[] = {&a, &b, &t};
  {
    cPickScope pick(c.x, c.y, NearestPointCallback);
    ASSERT_TRUE(pick.Open());
    Snap({&a, &b, &t});
    PickContext *context = pick.Context();
    if (c.expectedElement < 0) {
      EXPECT_EQ(context->bestElement, nullptr);
    } else {
      EXPECT_EQ(context->bestElement, elements[c.expectedElement]);
      EXPECT_FLOAT_EQ(context->bestPoint[0], c.px);
      EXPECT_FLOAT_EQ(context->bestPoint[1], c.py);
    }
  }
  EXPECT_EQ(PickDepth, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SnapClickTest,
                         ::testing::Values(ClickCase{"NearCorner", 12, 48, 0, 10, 50},
                                           ClickCase{"SecondElement", 139, 12, 1, 140, 10},
                                           // Equidistant from a's (50, 10) and b's (100, 10): the element
                                           // enumerated first keeps the pick.
                                           ClickCase{"TieKeepsFirst", 75, 10, 0, 50, 10},
                                           ClickCase{"TranslatedElement", 211, 128, 2, 210, 130}),
                         [](const auto &info) { return std::string(info.param.name); });

// Under a real camera: snapping used to hand on eye-space points, which the nearest-point
// callback then carried through the camera a second time, so a click on a vertex missed it by the
// camera. Both paths (drawing in mode 3 and the element's own point enumeration) give world points.
TEST_F(SnapModeTest, UnderACameraAClickOnAVertexFindsItAtDistanceZero)
{
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(50, double(gl->Width()) / gl->Height(), 1, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(8, -6, 10, 0.5, 0.2, 0, 0, 0, 1);
  double camera[16], projection[16];
  GLint viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, camera);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);

  // The element's own placement: a rotation of 30 degrees about z, then a translation.
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  const double placement[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 1, 2, 0.5, 1};
  const double vertices[3][3] = {{0, 0, 0}, {3, 0, 1}, {0, 2, -1}};
  auto drawElement = [&] {
    CurrentTrap->PushMatrix();
    CurrentTrap->MultMatrix(placement);
    CurrentTrap->BeginTriangles();
    for (const auto &v : vertices)
      CurrentTrap->Vertex3d(v[0], v[1], v[2], false);
    CurrentTrap->End();
    CurrentTrap->PopMatrix();
  };
  for (const auto &v : vertices) {
    const double world[3] = {placement[0] * v[0] + placement[4] * v[1] + placement[8] * v[2] + placement[12],
                             placement[1] * v[0] + placement[5] * v[1] + placement[9] * v[2] + placement[13],
                             placement[2] * v[0] + placement[6] * v[1] + placement[10] * v[2] + placement[14]};
    double wx = 0, wy = 0, wz = 0;
    ASSERT_TRUE(gluProject(world[0], world[1], world[2], camera, projection, viewport, &wx, &wy, &wz));
    {
      cPickScope pick(float(wx), float(wy), NearestPointCallback);
      ASSERT_TRUE(SetDrawMode(3));
      drawElement();
      SetDrawMode(0);
      const PickContext *context = pick.Context();
      EXPECT_NEAR(context->bestValue, 0, 1e-6);
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(context->bestPoint[k], world[k], 1e-5) << k;
    }
    {
      // The same click through the element's point enumeration (world points).
      cPickScope pick(float(wx), float(wy), NearestPointCallback);
      for (const auto &u : vertices) {
        const float p[3] = {float(placement[0] * u[0] + placement[4] * u[1] + placement[8] * u[2] + placement[12]),
                            float(placement[1] * u[0] + placement[5] * u[1] + placement[9] * u[2] + placement[13]),
                            float(placement[2] * u[0] + placement[6] * u[1] + placement[10] * u[2] + placement[14])};
        EmitPickPoint(p[0], p[1], p[2]);
      }
      EXPECT_NEAR(pick.Context()->bestValue, 0, 1e-6);
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(pick.Context()->bestPoint[k], world[k], 1e-5) << k;
    }
  }
}

TEST_F(SnapModeTest, WithoutAContextPointsGoNowhereAndTheBoxIsLeftAlone)
{
  cTestPolygon a({Rect(10, 10, 50, 50)});
  ASSERT_EQ(PickDepth, 0);
  ASSERT_TRUE(SetDrawMode(3));
  DrawnBox = MakeBox(1, 1, 1, 2, 2, 2);
  a.Draw(0);
  ExpectBox(DrawnBox, 1, 1, 1, 2, 2, 2);
  DrawnBox = {};
}

TEST_F(SnapModeTest, NestedContextsWorkOnTheInnermostThroughTheOutermostCallback)
{
  cTestPolygon a({{{0, 0, 0}, {1, 0, 0}, {0, 2, 0}}}, cTestPolygon::kPoints);
  cPickScope outer(5, 5, SpreadPointCallback);
  {
    cPickScope inner(0, 0, NearestPointCallback);
    ASSERT_TRUE(inner.Open());
    Snap({&a});
    // The spread callback of the outer context summed the inner one's points: 1 + 4.
    EXPECT_DOUBLE_EQ(inner.Context()->bestValue, 5.0);
    EXPECT_EQ(inner.Context()->bestElement, &a);
  }
  EXPECT_EQ(outer.Context()->bestValue, kNoPickValue) << "the outer context saw no point";
}

TEST_F(SnapModeTest, ARefusedFourthContextNeitherReceivesPointsNorClosesAnOuterOne)
{
  cTestPolygon a({Rect(10, 10, 50, 50)});
  cPickScope first(0, 0, NearestPointCallback);
  cPickScope second(0, 0, NearestPointCallback);
  cPickScope third(48, 12, NearestPointCallback);
  {
    cPickScope refused(12, 48, NearestPointCallback);
    EXPECT_FALSE(refused.Open());
    Snap({&a});
  }
  EXPECT_EQ(PickDepth, 3) << "closing the refused context must not close the third";
  EXPECT_FLOAT_EQ(third.Context()->bestPoint[0], 50);
  EXPECT_FLOAT_EQ(third.Context()->bestPoint[1], 10);
  EXPECT_EQ(second.Context()->bestElement, nullptr);
}

// ---- window selection ------------------------------------------------------------------------------------

TEST_F(BoundsModeTest, FrameRectIsNormalisedAndResetsTheVerdict)
{
  ASSERT_TRUE(SetDrawMode(5));
  const float rect[] = {100, 80, 20, 10};
  CurrentTrap->SetFrameRect(rect);
  const cGlFrameSelect &f = FrameSelectTrap();
  EXPECT_EQ(f.x0, 20);
  EXPECT_EQ(f.x1, 100);
  EXPECT_EQ(f.y0, 10);
  EXPECT_EQ(f.y1, 80);
  EXPECT_TRUE(CurrentTrap->GetFrameResult());
  CurrentTrap->Vertex3d(0, 0, 0, false);
  EXPECT_FALSE(CurrentTrap->GetFrameResult());
  CurrentTrap->SetFrameRect(nullptr);
  EXPECT_TRUE(CurrentTrap->GetFrameResult());
  EXPECT_EQ(f.x0, 20) << "a null rectangle keeps the rectangle";

  ASSERT_TRUE(SetDrawMode(18));
  CurrentTrap->SetFrameRect(nullptr);
  EXPECT_FALSE(CurrentTrap->GetFrameResult());
}

struct FrameCase {
  const char *name;
  std::vector<cVector3D> vertices;
  bool whollyInside; // mode 5
  bool touching;     // mode 18
};

class WindowSelectionTest : public cDrawModeFixture, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(WindowSelectionTest, JudgesElementsAgainstTheRectangle)
{
  const FrameCase &c = GetParam();
  cTestPolygon element({c.vertices}, cTestPolygon::kPoints);
  const float rect[] = {50, 50, 10, 10}; // given the wrong way round, as a drag may give it
  for (int32_t mode : {5, 18}) {
    SCOPED_TRACE(mode);
    ASSERT_TRUE(SetDrawMode(mode));
    CurrentTrap->SetFrameRect(rect);
    CurrentTrap->SetFrameRect(nullptr);
    element.Draw(0);
    EXPECT_EQ(CurrentTrap->GetFrameResult(), mode == 5 ? c.whollyInside : c.touching);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowSelectionTest,
    ::testing::Values(FrameCase{"Inside", {{20, 20, 0}, {40, 45, 0}}, true, true},
                      FrameCase{"Straddling", {{20, 20, 0}, {60, 20, 0}}, false, true},
                      FrameCase{"Outside", {{0, 0, 0}, {60, 60, 0}}, false, false},
                      // The rectangle's edges are outside, on all four sides.
                      FrameCase{"OnLeftEdge", {{10, 20, 0}, {20, 20, 0}}, false, true},
                      FrameCase{"OnRightEdge", {{50, 20, 0}}, false, false},
                      FrameCase{"OnBottomEdge", {{20, 10, 0}}, false, false},
                      FrameCase{"OnTopEdge", {{20, 50, 0}}, false, false},
                      FrameCase{"JustInsideCorners", {{10.01f, 10.01f, 0}, {49.99f, 49.99f, 0}}, true, true},
                      // No vertex: mode 5 keeps true (selected), mode 18 keeps false.
                      FrameCase{"NoVertex", {}, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoundsModeTest, UnprojectableVerticesRejectInMode5AndAreIgnoredInMode18)
{
  // Perspective: a vertex in the eye plane (z 0) has w 0 and cannot be projected.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -1, 1, 1, 10);
  glMatrixMode(GL_MODELVIEW);
  const float rect[] = {0, 0, float(gl->Width()), float(gl->Height())};
  cTestPolygon inside({{{0, 0, -5}}}, cTestPolygon::kPoints);
  cTestPolygon withEyePlane({{{0, 0, -5}, {0.5f, 0, 0}}}, cTestPolygon::kPoints);
  cTestPolygon onlyEyePlane({{{0.5f, 0, 0}}}, cTestPolygon::kPoints);
  struct {
    cTestPolygon *element;
    bool mode5, mode18;
  } cases[] = {{&inside, true, true}, {&withEyePlane, false, true}, {&onlyEyePlane, false, false}};
  for (int32_t mode : {5, 18}) {
    ASSERT_TRUE(SetDrawMode(mode));
    CurrentTrap->SetFrameRect(rect);
    for (const auto &c : cases) {
      CurrentTrap->SetFrameRect(nullptr);
      c.element->Draw(0);
      EXPECT_EQ(CurrentTrap->GetFrameResult(), mode == 5 ? c.mode5 : c.mode18) << mode;
    }
  }
}

TEST_F(BoundsModeTest, WindowSelectionFollowsMatrixChangesOfTheElements)
{
  cTestPolygon moved({Rect(20, 20, 30, 30)});
  const float rect[] = {10, 10, 50, 50};
  ASSERT_TRUE(SetDrawMode(5));
  CurrentTrap->SetFrameRect(rect);
  CurrentTrap->SetFrameRect(nullptr);
  moved.Draw(0);
  EXPECT_TRUE(CurrentTrap->GetFrameResult());
  // The same element drawn under a translation that takes it out of the rectangle.
  moved.offset = {100, 0, 0};
  CurrentTrap->SetFrameRect(nullptr);
  moved.Draw(0);
  EXPECT_FALSE(CurrentTrap->GetFrameResult());
  // After the element's pop the matrix is the view's again.
  moved.offset = {};
  CurrentTrap->SetFrameRect(nullptr);
  moved.Draw(0);
  EXPECT_TRUE(CurrentTrap->GetFrameResult());
}

// ---- occlusion-query visibility -----------------------------------------------------------------------

class QueryVisibilityTest : public cDrawModeFixture {
protected:
  void SetUp() override
  {
    cDrawModeFixture::SetUp();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL); // an element queried again at its own depth still passes
    ASSERT_TRUE(SetDrawMode(6));
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  }
  void TearDown() override
  {
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    cDrawModeFixture::TearDown();
  }
};

TEST_F(QueryVisibilityTest, MarksOneBitPerLayerAndLaterDrawsOnlyVisibleElements)
{
  cTestPolygon occluder({Rect(0, 0, 100, 100, 50)}); // nearer the eye
  cTestPolygon hidden({Rect(10, 10, 20, 20, -50)});
  cTestPolygon shown({Rect(150, 150, 160, 160, -50)});
  occluder.Draw(0);
  for (int32_t layer : {0, 31}) {
    SCOPED_TRACE(layer);
    hidden.visibilityMask = 1u << layer; // stale bit: the query must clear it
    shown.visibilityMask = 0;
    CurrentTrap->DrawQueryVisibility(&hidden, 0, layer, true);
    CurrentTrap->DrawQueryVisibility(&shown, 0, layer, true);
    EXPECT_EQ(hidden.visibilityMask, 0u);
    EXPECT_EQ(shown.visibilityMask, 1u << layer);
  }
  hidden.draws = shown.draws = 0;
  CurrentTrap->DrawQueryVisibility(&hidden, 0, 31, false);
  CurrentTrap->DrawQueryVisibility(&shown, 0, 31, false);
  EXPECT_EQ(hidden.draws, 0);
  EXPECT_EQ(shown.draws, 1);
  // Another layer's bit is not this one's.
  CurrentTrap->DrawQueryVisibility(&shown, 0, 5, false);
  EXPECT_EQ(shown.draws, 1);
}

TEST_F(QueryVisibilityTest, LayersOutsideTheMaskAreTracedAndDrawn)
{
  cTestPolygon element({Rect(10, 10, 20, 20)});
  cTraceCapture trace;
  for (int32_t layer : {32, 1000, -1}) {
    element.draws = 0;
    CurrentTrap->DrawQueryVisibility(&element, 0, layer, true);
    EXPECT_EQ(element.draws, 1) << layer;
    EXPECT_EQ(trace.Count("DrawQueryVisibility - layer overflow (" + std::to_string(layer) + ")"), 1) << trace.Text();
  }
  EXPECT_EQ(element.visibilityMask, 0u);
}

TEST_F(QueryVisibilityTest, AGroupMarksEachChildAndNeverItself)
{
  cTestPolygon occluder({Rect(0, 0, 100, 100, 50)});
  occluder.Draw(0);
  cAtomList group;
  auto *hidden = new cTestPolygon({Rect(10, 10, 20, 20, -50)});
  auto *shown = new cTestPolygon({Rect(150, 150, 160, 160, -50)});
  group.Append(hidden);
  group.Append(shown);
  group.visibilityMask = 0xF0F0;
  CurrentTrap->DrawQueryVisibility(&group, 0, 3, true);
  EXPECT_EQ(hidden->visibilityMask, 0u);
  EXPECT_EQ(shown->visibilityMask, 8u);
  EXPECT_EQ(group.visibilityMask, 0xF0F0u);
  // The picking modes keep the same visibility operation.
  ASSERT_TRUE(SetDrawMode(4));
  hidden->draws = shown->draws = 0;
  CurrentTrap->DrawQueryVisibility(&group, 0, 3, false);
  EXPECT_EQ(hidden->draws, 0);
  EXPECT_EQ(shown->draws, 1);
}

} // namespace
